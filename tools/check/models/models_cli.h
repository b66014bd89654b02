// The command-line side of the file checks: model files, archives and ModModels folders.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tools/check/core/format.h"

namespace qelcheck {

// Checks each of `paths` in turn; returns the highest exit status: 0 all acceptable, 1 something
// rejected (a warning too with --strict), 2 something cannot be found, listed or read.
[[nodiscard]] int RunModelChecks(const std::vector<std::string>& paths, const Options& opt, std::ostream& out,
                                 std::ostream& err);

}  // namespace qelcheck
