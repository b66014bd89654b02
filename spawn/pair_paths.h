// The two paths of a model pair, formed from the ModModels folder and a listed entry's name.
#pragma once

#include <windows.h>

#include "plugin/state.h"

// Writes `folder`\`name` into `mdlPath`, and the same with its last four characters replaced by
// ".tex" into `texPath`. `name` ends in a four-character extension. False when the MDL path
// does not fit in MAX_PATH characters with its terminator; `texPath` is then untouched.
QUENMARL_PRIVATE bool FormPairPaths(const wchar_t* folder, const wchar_t* name, wchar_t (&mdlPath)[MAX_PATH],
                                    wchar_t (&texPath)[MAX_PATH]);
