// The command-line side of the game-build check: the executable read and judged, its line written.
#pragma once

#include <ostream>
#include <string>

namespace qelcheck {

// Checks the executable `given`; returns the exit status: 0 supported, 1 not supported,
// 2 cannot be read.
[[nodiscard]] int RunGame(const std::string& given, bool json, std::ostream& out, std::ostream& err);

}  // namespace qelcheck
