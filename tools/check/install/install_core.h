// The installation check's judging and wording: why the plug-in works in a game folder, or why
// nothing happens. It sees the folder only through an InstallSource, so the command line (the
// file system) and the web page (dropped files, no absolute path) make the same checks and print
// the same lines. No file system, no streams, no platform header.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/check/models/pairs.h"
#include "tools/check/core/read_status.h"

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
    int warnings = 0;  // the warnings it stands for (a warning line 1; an archive's object may hold 2)
};

struct InstallOptions {
    bool json = false;
    unsigned codePage = 0;  // 0: the system's ANSI code page on Windows, 1252 elsewhere
    bool why = false;       // a refused pair's reason in its lines, as --why gives it (for the web page)
    bool strict = false;    // warnings make exit status 1
    bool here = false;      // the folder is the one the .exe stands in, not one the player gave
};

// What the check may look at. `rel` is a path inside the game's folder, its parts joined by '/'
// ("" is the folder itself).
class InstallSource {
public:
    virtual ~InstallSource() = default;
    // The folder's direct entries in no particular order (a game's folder can hold a great many
    // that no check looks at, so the callers order only what they show); false when it cannot be
    // listed.
    virtual bool List(const std::string& rel, std::vector<DirEntry>& entries) = 0;
    // A whole file of at most `limit` bytes (an executable, the plug-in).
    virtual ReadStatus Read(const std::string& rel, std::uint64_t limit, std::vector<std::uint8_t>& bytes) = 0;
    // A pair's file, read as the plug-in's reader reads it.
    virtual ReadStatus ReadPair(const std::string& rel, std::vector<std::uint8_t>& bytes) = 0;
    // A file's size and its last `max` bytes; false when it cannot be read.
    virtual bool Tail(const std::string& rel, std::uint64_t max, std::uint64_t& size, std::string& tail) = 0;
    // The path of `rel` as the game's GetModuleFileNameW would give it; false when it cannot be
    // known (a web page sees no absolute path).
    virtual bool WindowsPath(const std::string& rel, std::u16string& path) = 0;
    // The log's copy in the user's VirtualStore folder for a game at `windowsFolder` (its path
    // after the drive, "Program Files\...\Game"): 0 when it cannot be seen here, 1 when there is
    // none (`shown` is where it would be), 2 found (`shown`, `size` and `tail` are set).
    virtual int VirtualStoreLog(const std::string& windowsFolder, std::uint64_t max, std::string& shown,
                                std::uint64_t& size, std::string& tail) = 0;
    // True when the game runs under Wine: its folder is inside a Wine prefix, or this check itself
    // runs under Wine. False where that cannot be known.
    virtual bool ForWine() { return false; }
};

// The checks on the game's folder (`given` is how the user wrote it); with `exeGiven`, only that
// executable (a direct entry) is judged. Fails only when the folder itself cannot be listed.
[[nodiscard]] bool CheckInstallFolder(InstallSource& source, const std::string& given, const std::string& exeGiven,
                                      const InstallOptions& opt, std::vector<Finding>& findings);

// The findings as lines (text or one JSON object each), ending with the verdict: ready, ready with
// warnings, or something to fix; returns the exit status: 0, 0 (1 with --strict), 1.
[[nodiscard]] std::string FormatInstall(const std::vector<Finding>& findings, const InstallOptions& opt, int& status);

// The one JSON line for a game folder or executable `given` that cannot be read at all; `error`
// is the words of its error line.
[[nodiscard]] std::string InstallReadJson(const std::string& given, ReadStatus read, const std::string& error);

}  // namespace qelcheck
