// The installation check's second part: the lengths of the paths the plug-in builds from the
// executable's path, which decide whether it starts, lists and logs, and their ANSI form.
#include "tools/check/install/parts.h"

#include "tools/check/install/codepage.h"
#include "tools/check/core/names.h"
#include "tools/common/text.h"

namespace qelcheck::install {

// Builds the lengths on one another in UTF-16 units: the executable, then the folder, then the
// pattern and the log from the folder. An over-long executable or folder path returns at once with
// Reach::Silent, because a plug-in that stays inactive has no pattern or log to judge. An
// over-long pattern lowers the reach but goes on; the code page and log results leave reach and
// pathsOk as they are.
PathsFound CheckPaths(const Folder& f, const GameFound& game, Findings& out) {
    const std::string most = std::to_string(kMaxPath);
    const Appended& names = AppendedNames();
    PathsFound paths;
    if (!game.haveExe) {
        out.Add("paths", Level::Info, "not checked: no executable to measure");
        return paths;
    }
    // Having no absolute path is only Info, and the caller gets pathsOk and reach at their
    // defaults.
    if (!f.src.WindowsPath(game.exeName, paths.exeWindows)) {
        out.Add("paths", Level::Info,
                "skipped: this page sees no absolute path, so the lengths the plug-in needs (the executable's path, "
                "ModModels, its search pattern, the log and each pair's path) and the code page of the paths are "
                "not checked; quenmarl-check --install checks them");
        return paths;
    }
    std::string shown = TextName(qeltext::Utf8OfUtf16(paths.exeWindows));
#ifndef _WIN32
    // In the Windows form a backslash is the separator, not a character to show escaped.
    for (std::size_t at = shown.find("\\\\"); at != std::string::npos; at = shown.find("\\\\", at + 1)) {
        // Four backslashes must end as two. Erasing one leaves its partner at `at`, so the search
        // resumes one further on; resuming at `at` would pair that partner with the next and fold
        // the whole run into one backslash.
        shown.erase(at, 1);
    }
#endif
    const std::size_t n = paths.exeWindows.size();
    const std::size_t slash = paths.exeWindows.rfind(u'\\');
    // The index of the last backslash is also the length of the folder without it: 8 for
    // C:\Games\a.exe, while p + 1 = 9 counts the backslash too. A path with no backslash gives 0
    // instead of npos.
    paths.lastSlash = slash == std::u16string::npos ? 0 : slash;
    const std::size_t p = paths.lastSlash;
#ifdef _WIN32
    const std::string as = "as the game sees it";
#else
    const std::string as = "as the game sees it under Wine";
#endif
    const std::string exeJson =
        JsonMember("windowsPath", qeltext::Utf8OfUtf16(paths.exeWindows)) + JsonMember("units", n);
    // A path of exactly kMaxPath units passes, here and in the tests below.
    if (n > kMaxPath) {
        out.Add("paths", Level::Fix,
                "executable path " + shown + " (" + as + "): " + Units(n) + ", over the " + most +
                    " the plug-in takes: it "
                    "stays inactive and silent",
                "Move the game to a folder with a shorter path: its executable's path is " + Units(n) +
                    " long and must be at most " + most + ".",
                exeJson + JsonMember("limit", kMaxPath));
        paths.reach = PathsFound::Reach::Silent;
        return paths;
    }
    out.Add("paths", Level::Ok, "executable path " + shown + " (" + as + "): " + Units(n) + " of at most " + most, {},
            exeJson + JsonMember("limit", kMaxPath));
    // Folder, backslash and name: with p = 8 and a name of nine characters, 8 + 1 + 9 = 18. The
    // name's size is in bytes, which equals UTF-16 units only while the name is ASCII.
    const std::size_t dir = p + 1 + names.modModels.size();
    const std::string dirJson = JsonMember("units", dir) + JsonMember("limit", kMaxPath);
    if (dir > kMaxPath) {
        out.Add("paths", Level::Fix,
                "ModModels folder path: " + Units(dir) + " (the folder's " + Units(p + 1) + " and \"" +
                    names.modModels + "\"), over " + most + ": the plug-in stays inactive and silent",
                "Move the game to a folder with a shorter path: the game's folder is " + Units(p) +
                    " long and must be at most " + std::to_string(names.maxGameFolder) + ".",
                dirJson);
        paths.reach = PathsFound::Reach::Silent;
        return paths;
    }
    out.Add("paths", Level::Ok, "ModModels folder path: " + Units(dir) + " of at most " + most, {}, dirJson);
    // No separator is added to dir here or for the log, so names.pattern and names.log must each
    // bring their own.
    const std::size_t pattern = dir + names.pattern.size();
    const std::string patternJson = JsonMember("units", pattern) + JsonMember("limit", kMaxPath);
    if (pattern > kMaxPath) {
        out.Add("paths", Level::Fix,
                "ModModels search pattern: " + Units(pattern) + " (the folder and \"" + names.pattern + "\"), over " +
                    most +
                    ": the menu "
                    "opens but never lists any model",
                "Move the game to a folder with a shorter path: the game's folder is " + Units(p) +
                    " long; for the menu to list models it must be at most " + std::to_string(names.maxListingFolder) +
                    ".",
                patternJson);
        paths.reach = PathsFound::Reach::NoListing;
    } else {
        out.Add("paths", Level::Ok, "ModModels search pattern: " + Units(pattern) + " of at most " + most, {},
                patternJson);
        // Set only here, so true means that the executable, folder and pattern paths all fit.
        paths.pathsOk = true;
        paths.reach = PathsFound::Reach::Lists;
    }
    // The folder's part of every pair's path goes to the game in the ANSI code page too.
    const unsigned cp = EffectiveCodePage(f.opt.codePage);
    // The first p + 1 units keep the folder's own backslash; the one added at the end is counted
    // in the bytes reported below.
    const std::u16string modModels = paths.exeWindows.substr(0, p + 1) + qeltext::Utf16OfUtf8(names.modModels) + u"\\";
    std::size_t ansi = 0;
    // The byte count can differ from the units above, since a double-byte code page may use two
    // bytes for one character. It is reported but held to no limit here.
    if (!AnsiLength(modModels, f.opt.codePage, ansi)) {
        out.Add("paths", Level::Fix,
                "ModModels folder path in code page " + std::to_string(cp) +
                    ": it has a character that this code "
                    "page cannot hold exactly: every pair gets \"" +
                    kUnencodablePathMessage + "\"",
                "Move the game to a folder whose path has only characters of the game's Windows language (code "
                "page " +
                    std::to_string(cp) + "), such as plain letters and digits.",
                JsonMember("codePage", cp));
    } else {
        out.Add("paths", Level::Ok,
                "ModModels folder path in code page " + std::to_string(cp) + ": " + std::to_string(ansi) +
                    " bytes with its backslash, each character held exactly",
                {}, JsonMember("codePage", cp) + JsonMember("bytes", ansi));
    }
    const std::size_t log = dir + names.log.size();
    const std::string logJson = JsonMember("units", log) + JsonMember("limit", kMaxPath);
    if (log > kMaxPath) {
        out.Add("paths", Level::Warn,
                "log path: " + Units(log) + " (the ModModels folder and \"" + names.log + "\"), over " + most +
                    ": the menu "
                    "works, but nothing is written to Quenmarl.log",
                {}, logJson);
    } else {
        out.Add("paths", Level::Ok, "log path: " + Units(log) + " of at most " + most, {}, logJson);
    }
    return paths;
}

}  // namespace qelcheck::install
