#pragma once

#include <string>

namespace sandboxtest {
extern std::wstring gPlugin;   // Quenmarl.asi
extern std::wstring gSamples;  // the sample ModModels folder
}  // namespace sandboxtest
