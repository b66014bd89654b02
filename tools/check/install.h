// quenmarl-check --install: why the plug-in works in a game folder, or why nothing happens.
// Read-only: it lists the game's folder, reads the executables (within the build check's
// bound), the plug-in's copies, the ModModels pairs and the tail of the log, and follows no link
// out of the folder. Each check gives findings; the first one to fix is the verdict.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tools/check/install_core.h"

namespace qelcheck {

// The checks on a game folder or executable. Returns false (with `error` set) when `given` cannot
// be read at all: missing, not a file or a folder, or a folder that cannot be listed.
[[nodiscard]] bool CheckInstall(const std::string& given, const InstallOptions& opt, std::vector<Finding>& findings,
                                std::string& error);

// The path as the game's GetModuleFileNameW gives it, in UTF-16 units: on Windows the full path;
// elsewhere the form Wine gives a program it runs (C:\... inside a prefix's drive_c, Z:\...
// otherwise). `path` is absolute.
[[nodiscard]] std::u16string WindowsPathOf(const std::filesystem::path& path);

// The installation check of `path` with its lines on `out`; returns the exit status (0 ready,
// 0 ready with warnings or 1 with --strict, 1 something to fix, 2 unreadable PATH).
[[nodiscard]] int RunInstall(const std::string& path, const InstallOptions& opt, std::ostream& out, std::ostream& err);

// The same for the folder the .exe stands in, when a player started it without an argument: a
// folder that holds no game says so in the player's words.
[[nodiscard]] int RunInstallHere(const std::string& folder, std::ostream& out, std::ostream& err);

#ifdef _WIN32
// The path in the form that lifts the 260-unit limit of Windows' file functions: absolute, with
// backslashes, after "\\?\" (or "\\?\UNC\" for a share); a path in that form stays as it is.
[[nodiscard]] std::wstring LongPathForm(const std::filesystem::path& path);
#endif

// When the arguments hold --install, runs it and sets `status` (0 ready or ready with warnings,
// 1 something to fix or a warning with --strict, 2 usage error or unreadable PATH); returns false
// otherwise.
[[nodiscard]] bool RunInstallCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                                     int& status);

}  // namespace qelcheck
