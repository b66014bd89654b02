#pragma once

#include <string>

namespace sandboxtest {
extern std::wstring gPlugin;     // Quenmarl.asi
extern std::wstring gSamples;    // the sample ModModels folder
extern std::wstring gCaseTwins;  // WOLF.MDL, wolf.mdl and wolf.tex, made natively
extern std::wstring gLevels;     // sandbox/levels, the documented level files
}  // namespace sandboxtest
