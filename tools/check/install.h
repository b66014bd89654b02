// quenmarl-check --install: why the plug-in works in a game folder, or why nothing happens.
// Read-only: it lists the game's folder, reads the executables (within the build check's
// bound), the plug-in's copies, the ModModels pairs and the tail of the log, and follows no link
// out of the folder. Each check gives findings; the first one to fix is the verdict.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace qelcheck {

enum class Level { Ok, Info, Warn, Fix };

// One line of the report: the check it belongs to, how it weighs, and the sentence. `fix` is
// the verdict's words when this is the first finding to fix; `json` holds further members,
// each starting with a comma.
struct Finding {
    std::string check;  // "game", "paths", "loader", "plug-in", "ModModels", "menu", "pair", "log"
    Level level = Level::Info;
    std::string text;
    std::string fix;
    std::string json;
};

struct InstallOptions {
    bool json = false;
    unsigned codePage = 0;  // 0: the system's ANSI code page on Windows, 1252 elsewhere
};

// The checks on a game folder or executable. Returns false (with `error` set) when `given` cannot
// be read at all: missing, not a file or a folder, or a folder that cannot be listed.
[[nodiscard]] bool CheckInstall(const std::string& given, const InstallOptions& opt, std::vector<Finding>& findings,
                                std::string& error);

// The findings as lines (text or one JSON object each), ending with the verdict; returns the
// exit status: 0 ready, 1 something to fix.
int WriteInstall(const std::vector<Finding>& findings, const InstallOptions& opt, std::ostream& out);

// The path as the game's GetModuleFileNameW gives it, in UTF-16 units: on Windows the full path;
// elsewhere the form Wine gives a program it runs (C:\... inside a prefix's drive_c, Z:\...
// otherwise). `path` is absolute.
[[nodiscard]] std::u16string WindowsPathOf(const std::filesystem::path& path);

// When the arguments hold --install, runs it and sets `status` (0 ready, 1 something to fix,
// 2 usage error or unreadable PATH); returns false otherwise.
[[nodiscard]] bool RunInstallCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                                     int& status);

}  // namespace qelcheck
