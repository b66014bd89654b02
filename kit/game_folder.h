// Kit-made game folders, one for each install a player really makes: a ready one, the project's
// own programs beside the game, each misplaced copy of the plug-in, models one level too deep,
// folders at the path lengths where the plug-in stops listing or starting, a refused pair, two
// versions of the plug-in, a partner that differs only in case, a log holding a debugger line, a
// foreign build and a folder inside a Wine prefix. Each case carries the verdict the installation
// check must give, so the native program, the .exe and the web page are held to one table.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace qelkit {

struct GameFolderCase {
    const char* name;
    // When not 0, the game folder's length in UTF-16 units as the game sees its Windows path,
    // without a trailing backslash: the caller makes the folders that pad it to that length.
    std::size_t units;
    // When set, the game folder is this path below a Wine prefix's drive_c (the caller's base
    // stands for the prefix).
    const char* inPrefix;
    int status;         // the check's exit status
    const char* level;  // the verdict's level: "ready", "warnings" or "fix"
};

[[nodiscard]] const std::vector<GameFolderCase>& GameFolderCases();

// Writes the case's files into `folder` (made when missing); false when a write fails or the case
// is unknown.
[[nodiscard]] bool WriteGameFolder(const std::string& name, const std::filesystem::path& folder);

}  // namespace qelkit
