// The command-line side of the game-build check and the version text.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace qelcheck {

// "quenmarl-check VERSION" and a line that names what the tool is.
[[nodiscard]] std::string VersionText();

// When the arguments ask for the game check (--game) or the version (--version), runs that and
// sets `status` (0 supported, 1 not supported, 2 usage or I/O error); returns false otherwise.
[[nodiscard]] bool RunGameOrVersion(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                                    int& status);

}  // namespace qelcheck
