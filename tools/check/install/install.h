// quenmarl-check --install: why the plug-in works in a game folder, or why nothing happens.
// Read-only: it lists the game's folder, reads the executables (within the build check's
// bound), the plug-in's copies, the ModModels pairs and the tail of the log, and follows no link
// out of the folder. Each check gives findings; the first one to fix is the verdict.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tools/check/install/install_core.h"

namespace qelcheck {

// The checks on a game folder or executable. Returns false when `given` cannot be read at all
// (missing, not a file or a folder, or a folder that cannot be listed), with `where` the name that
// failed, `error` the words and `read` the outcome.
[[nodiscard]] bool CheckInstall(const std::string& given, const InstallOptions& opt, std::vector<Finding>& findings,
                                std::string& where, std::string& error, ReadStatus& read);

// The path as the game's GetModuleFileNameW gives it, in UTF-16 units: on Windows the full path;
// elsewhere the form Wine gives a program it runs (C:\... inside a prefix's drive_c, Z:\...
// otherwise). `path` is absolute.
[[nodiscard]] std::u16string WindowsPathOf(const std::filesystem::path& path);

// Checks the game folder or executable `given` and writes the findings; returns the exit status:
// 0 ready or ready with warnings (1 with --strict), 1 something to fix, 2 `given` cannot be read.
[[nodiscard]] int RunInstall(const std::string& given, const InstallOptions& opt, std::ostream& out, std::ostream& err);

// The same for the folder the .exe stands in, when a player started it without an argument: a
// folder that holds no game says so in the player's words.
[[nodiscard]] int RunInstallHere(const std::string& folder, std::ostream& out, std::ostream& err);

}  // namespace qelcheck
