// The two paths of a model pair, formed from the ModModels folder and a listed entry's name.
#pragma once

// Writes `folder`\`name` into `mdlPath`, and the same with its last four characters replaced by
// ".tex" into `texPath`. `name` ends in a four-character extension. False when the MDL path
// does not fit in 260 characters with its terminator; `texPath` is then untouched.
static bool FormPairPaths(const wchar_t* folder, const wchar_t* name, wchar_t (&mdlPath)[260], wchar_t (&texPath)[260]);
