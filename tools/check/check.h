// quenmarl-check: validates MDL and TEX files and ModModels folders the way the plug-in lists,
// reads and validates them (models/), checks a game's executable (game/) and a game's folder
// (install/), without the game. The judging and the wording shared with the web page, and the
// file-system side shared by every mode, live in core/.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tools/check/core/core.h"
#include "tools/check/core/files.h"

namespace qelcheck {

// Runs the tool on its arguments (without the program name); returns the exit status:
// 0 all acceptable, 1 something rejected, 2 usage or I/O error.
[[nodiscard]] int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace qelcheck
