#include "tools/check/install_core.h"

#include <algorithm>

#include "plugin/words.h"
#include "tools/check/codepage.h"
#include "tools/check/format.h"
#include "tools/check/game.h"
#include "tools/check/install_search.h"
#include "tools/check/names.h"
#include "tools/check/pairs.h"
#include "tools/check/pe.h"
#include "tools/check/plugin_words.h"
#include "tools/check/read_status.h"
#include "tools/common/text.h"

namespace qelcheck {
namespace {

// What the plug-in's entry and listing can hold: paths of at most 259 UTF-16 units.
constexpr std::size_t kMaxPath = 259;
// Appended to the folder (up to its last backslash): "ModModels", then "\*.mdl" for the search,
// "\..\Quenmarl.log" for the log.
constexpr std::size_t kModModelsUnits = 9;
constexpr std::size_t kPatternUnits = 6;
constexpr std::size_t kLogUnits = 16;
// The log's tail read for its last lines, and how many are shown.
constexpr std::uintmax_t kLogTail = 64 * 1024;
constexpr std::size_t kLogLinesShown = 10;
// The sub-folders of the game's folder where loaders commonly look for plug-ins.
constexpr const char* kPluginFolders[] = {"scripts", "plugins"};
constexpr char kPluginName[] = "Quenmarl.asi";

// DLL names that Windows maps from its own folder whatever lies beside a program (the
// KnownDLLs list of current Windows versions, lower case).
constexpr const char* kKnownDlls[] = {
    "advapi32.dll", "clbcatq.dll",  "combase.dll",  "comdlg32.dll", "coml2.dll",      "difxapi.dll", "gdi32.dll",
    "gdiplus.dll",  "imagehlp.dll", "imm32.dll",    "kernel32.dll", "kernelbase.dll", "msctf.dll",   "msvcrt.dll",
    "normaliz.dll", "nsi.dll",      "ntdll.dll",    "ole32.dll",    "oleaut32.dll",   "psapi.dll",   "rpcrt4.dll",
    "sechost.dll",  "setupapi.dll", "shcore.dll",   "shell32.dll",  "shlwapi.dll",    "user32.dll",  "wldap32.dll",
    "wow64.dll",    "wow64cpu.dll", "wow64win.dll", "ws2_32.dll"};

std::string Lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

bool IsKnownDll(const std::string& name) {
    const std::string lower = Lower(name);
    return std::any_of(std::begin(kKnownDlls), std::end(kKnownDlls), [&](const char* k) { return lower == k; });
}

// UTF-8 to UTF-16; a byte that is not part of valid UTF-8 becomes U+FFFD, which no ANSI code
// page holds.
std::u16string Utf16Of(std::string_view s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        const std::size_t n = qeltext::Utf8Sequence(s, i, cp);
        if (n == 0) {
            out.push_back(u'\xFFFD');
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += n;
    }
    return out;
}

std::string Utf8OfUnits(const std::u16string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | cp >> 6));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | cp >> 12));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | cp >> 18));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::string Units(std::size_t n) { return std::to_string(n) + (n == 1 ? " unit" : " units"); }

// The entry named `wanted` ignoring ASCII case (an exact match first), of the kind asked for.
const InstallEntry* Find(const std::vector<InstallEntry>& entries, const std::string& wanted, bool folder) {
    const InstallEntry* best = nullptr;
    for (const InstallEntry& e : entries) {
        if ((folder ? e.folder : e.regular) && EqualIgnoringAsciiCase(e.name, wanted)) {
            if (e.name == wanted) return &e;
            if (best == nullptr) best = &e;
        }
    }
    return best;
}

std::string JsonMember(const char* key, const std::string& text) {
    return std::string(",\"") + key + "\":" + JsonString(text);
}

std::string JsonMember(const char* key, std::size_t n) { return std::string(",\"") + key + "\":" + std::to_string(n); }

// A member of the folder at `rel`.
std::string Join(const std::string& rel, const std::string& name) { return rel.empty() ? name : rel + "/" + name; }

// A relative path with the system's separator, for display.
std::string Native(std::string rel) {
#ifdef _WIN32
    std::replace(rel.begin(), rel.end(), '/', '\\');
#endif
    return rel;
}

std::string Parent(const std::string& rel) {
    const std::size_t slash = rel.rfind('/');
    return slash == std::string::npos ? std::string() : rel.substr(0, slash);
}

struct Context {
    Context(InstallSource& s, const InstallOptions& o, std::vector<Finding>& f, std::string shownDir)
        : src(s), opt(o), out(f), given(std::move(shownDir)) {}
    InstallSource& src;
    const InstallOptions& opt;
    std::vector<Finding>& out;
    std::string given;     // the folder as the user wrote it (or the executable's folder)
    bool haveExe = false;  // an executable to judge the rest by
    std::string exeName;
    std::vector<std::uint8_t> exeBytes;
    std::u16string exeWindows;          // the executable's path as the game sees it
    std::size_t lastSlash = 0;          // its index in exeWindows
    bool pathsOk = false;               // the plug-in gets as far as the listing
    std::vector<InstallEntry> entries;  // of the game's folder
    bool haveWindows = false;           // exeWindows is known
    bool foreign = false;               // exeBytes are not the supported build
    // How far the plug-in gets at the executable's path: not known (no path), not started, started
    // with a search pattern too long to list anything, started and listing.
    enum class Reach { Unknown, Silent, NoListing, Lists } reach = Reach::Unknown;
    std::vector<std::string> pluginFolders;  // where copies of the plug-in were found
    SearchResult search;                     // the bounded search below the game's folder

    void Add(const char* check, Level level, std::string text, std::string fix = {}, std::string json = {}) {
        out.push_back({check, level, std::move(text), std::move(fix), std::move(json), level == Level::Warn ? 1 : 0});
    }
    std::string Shown(const std::string& rel) const { return TextName(JoinForDisplay(given, Native(rel))); }
};

std::string VersionText(const PeInfo& info) {
    return std::to_string(info.version[0]) + "." + std::to_string(info.version[1]) + "." +
           std::to_string(info.version[2]) + "." + std::to_string(info.version[3]);
}

// The project's own programs and plug-in carry its version resource.
bool IsProjectProgram(const PeInfo& info) { return info.isPe && !info.dll && info.product == QUENMARL_PRODUCT; }

bool IsProjectPlugin(const PeInfo& info) {
    return info.isPe && info.dll && info.machine == 0x14C && info.magic == 0x10B && info.product == QUENMARL_PRODUCT &&
           std::find(info.exports.begin(), info.exports.end(), "InitializeASI") != info.exports.end();
}

std::string Listed(const std::vector<std::string>& items) {
    std::string all;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) all += i + 1 == items.size() ? " and " : ", ";
        all += items[i];
    }
    return all;
}

// 1. Every executable directly in the folder through the build check, but the project's own.
void CheckGames(Context& c, bool givenFile, const std::string& givenName) {
    std::vector<std::string> names;
    if (givenFile) {
        names.push_back(givenName);
    } else {
        for (const InstallEntry& e : c.entries) {
            if (e.regular && IsExecutableName(e.name)) names.push_back(e.name);
        }
    }
    bool supported = false;
    bool judged = false;
    std::string firstRead;
    std::vector<std::uint8_t> firstBytes;
    std::vector<std::string> own;
    for (const std::string& name : names) {
        std::vector<std::uint8_t> bytes;
        const ReadStatus read = c.src.Read(name, kMaxGameFileSize, bytes);
        if (read == ReadStatus::Ok) {
            const PeInfo info = ReadPe(bytes.data(), bytes.size());
            if (IsProjectProgram(info)) {
                own.push_back(TextName(name));
                continue;
            }
        }
        judged = true;
        if (read != ReadStatus::Ok) {
            c.Add("game", Level::Info,
                  c.Shown(name) + ": cannot be read (" + ReadStatusText(read) + "), so it was not checked", {},
                  JsonMember("file", name) + JsonMember("read", ReadStatusKey(read)));
            continue;
        }
        const GameReport r = CheckGameImage(bytes.data(), bytes.size());
        char sentence[kGameTextMax];
        FormatGameReport(r, sentence, sizeof sentence);
        const bool ok = r.failed == GameCheck::None;
        const std::string json = JsonMember("file", name) + ",\"supported\":" + (ok ? "true" : "false") +
                                 JsonMember("build", std::string(sentence));
        if (ok) {
            c.Add("game", supported ? Level::Info : Level::Ok,
                  c.Shown(name) + ": supported build" +
                      (supported ? " (another copy; the checks below use the first)" : ": the plug-in can start here"),
                  {}, json);
            if (!supported) {
                supported = true;
                c.haveExe = true;
                c.exeName = name;
                c.exeBytes = std::move(bytes);
            }
        } else {
            // The sentence says what the file is instead ("not the supported build: ...", "not a Windows
            // executable: ...", "the file differs from the supported build ...").
            c.Add("game", Level::Info, c.Shown(name) + ": " + sentence, {}, json);
            if (firstRead.empty()) {
                firstRead = name;
                firstBytes = std::move(bytes);
            }
        }
    }
    if (!own.empty()) {
        c.Add("game", Level::Info,
              Listed(own) + (own.size() == 1 ? ": this project's own program" : ": this project's own programs") +
                  " (by the version resource), not the game: skipped");
    }
    if (!judged) {
        if (c.opt.here) {
            c.Add("game", Level::Fix,
                  "quenmarl-check.exe stands in " + TextName(c.given) +
                      ", which holds no game executable: it checks the folder it stands in only when that is the "
                      "game's folder",
                  "Put quenmarl-check.exe in the game's folder (beside the game's .exe) and start it again, or drag "
                  "the game's folder onto quenmarl-check.exe.");
        } else {
            c.Add("game", Level::Fix,
                  "no " + std::string(own.empty() ? "" : "game ") + ".exe file directly in " + TextName(c.given) +
                      ": this is not the game's folder",
                  "Give the game's folder (the one that holds its .exe) or the game's .exe itself.");
        }
        return;
    }
    if (!supported) {
        c.foreign = true;
        c.Add("game", Level::Fix,
              "none of the executables is the build the plug-in supports: on any other build it stays inactive "
              "and silent (no menu, no log)",
              "Use the supported build of the game; the plug-in does nothing on any other (see the game lines).");
        if (!firstRead.empty()) {
            c.haveExe = true;
            c.exeName = firstRead;
            c.exeBytes = std::move(firstBytes);
        }
    }
}

// 2. The lengths that decide whether the plug-in starts, lists and logs.
void CheckPaths(Context& c) {
    if (!c.haveExe) {
        c.Add("paths", Level::Info, "not checked: no executable to measure");
        return;
    }
    if (!c.src.WindowsPath(c.exeName, c.exeWindows)) {
        c.Add("paths", Level::Info,
              "skipped: this page sees no absolute path, so the lengths the plug-in needs (the executable's path, "
              "ModModels, its search pattern, the log and each pair's path) and the code page of the paths are "
              "not checked; quenmarl-check --install checks them");
        return;
    }
    c.haveWindows = true;
    std::string shown = TextName(Utf8OfUnits(c.exeWindows));
#ifndef _WIN32
    // In the Windows form a backslash is the separator, not a character to show escaped.
    for (std::size_t at = shown.find("\\\\"); at != std::string::npos; at = shown.find("\\\\", at + 1)) {
        shown.erase(at, 1);
    }
#endif
    const std::size_t n = c.exeWindows.size();
    const std::size_t slash = c.exeWindows.rfind(u'\\');
    c.lastSlash = slash == std::u16string::npos ? 0 : slash;
    const std::size_t p = c.lastSlash;
#ifdef _WIN32
    const std::string as = "as the game sees it";
#else
    const std::string as = "as the game sees it under Wine";
#endif
    const std::string exeJson = JsonMember("windowsPath", Utf8OfUnits(c.exeWindows)) + JsonMember("units", n);
    if (n > kMaxPath) {
        c.Add("paths", Level::Fix,
              "executable path " + shown + " (" + as + "): " + Units(n) +
                  ", over the 259 the plug-in takes: it "
                  "stays inactive and silent",
              "Move the game to a folder with a shorter path: its executable's path is " + Units(n) +
                  " long and must be at most 259.",
              exeJson + JsonMember("limit", kMaxPath));
        c.reach = Context::Reach::Silent;
        return;
    }
    c.Add("paths", Level::Ok, "executable path " + shown + " (" + as + "): " + Units(n) + " of at most 259", {},
          exeJson + JsonMember("limit", kMaxPath));
    const std::size_t dir = p + 1 + kModModelsUnits;
    const std::string dirJson = JsonMember("units", dir) + JsonMember("limit", kMaxPath);
    if (dir > kMaxPath) {
        c.Add("paths", Level::Fix,
              "ModModels folder path: " + Units(dir) + " (the folder's " + Units(p + 1) +
                  " and \"ModModels\"), over 259: the plug-in stays inactive and silent",
              "Move the game to a folder with a shorter path: the game's folder is " + Units(p) +
                  " long and must be at most 249.",
              dirJson);
        c.reach = Context::Reach::Silent;
        return;
    }
    c.Add("paths", Level::Ok, "ModModels folder path: " + Units(dir) + " of at most 259", {}, dirJson);
    const std::size_t pattern = dir + kPatternUnits;
    const std::string patternJson = JsonMember("units", pattern) + JsonMember("limit", kMaxPath);
    if (pattern > kMaxPath) {
        c.Add("paths", Level::Fix,
              "ModModels search pattern: " + Units(pattern) +
                  " (the folder and \"\\*.mdl\"), over 259: the menu "
                  "opens but never lists any model",
              "Move the game to a folder with a shorter path: the game's folder is " + Units(p) +
                  " long; for the menu to list models it must be at most 243.",
              patternJson);
        c.reach = Context::Reach::NoListing;
    } else {
        c.Add("paths", Level::Ok, "ModModels search pattern: " + Units(pattern) + " of at most 259", {}, patternJson);
        c.pathsOk = true;
        c.reach = Context::Reach::Lists;
    }
    // The folder's part of every pair's path goes to the game in the ANSI code page too.
    const unsigned cp = EffectiveCodePage(c.opt.codePage);
    const std::u16string modModels = c.exeWindows.substr(0, p + 1) + u"ModModels\\";
    std::size_t ansi = 0;
    if (!AnsiLength(modModels, c.opt.codePage, ansi)) {
        c.Add("paths", Level::Fix,
              "ModModels folder path in code page " + std::to_string(cp) +
                  ": it has a character that this code "
                  "page cannot hold exactly: every pair gets \"" +
                  kUnencodablePathMessage + "\"",
              "Move the game to a folder whose path has only characters of the game's Windows language (code "
              "page " +
                  std::to_string(cp) + "), such as plain letters and digits.",
              JsonMember("codePage", cp));
    } else {
        c.Add("paths", Level::Ok,
              "ModModels folder path in code page " + std::to_string(cp) + ": " + std::to_string(ansi) +
                  " bytes with its backslash, each character held exactly",
              {}, JsonMember("codePage", cp) + JsonMember("bytes", ansi));
    }
    const std::size_t log = dir + kLogUnits;
    const std::string logJson = JsonMember("units", log) + JsonMember("limit", kMaxPath);
    if (log > kMaxPath) {
        c.Add("paths", Level::Warn,
              "log path: " + Units(log) +
                  " (the ModModels folder and \"\\..\\Quenmarl.log\"), over 259: the menu "
                  "works, but nothing is written to Quenmarl.log",
              {}, logJson);
    } else {
        c.Add("paths", Level::Ok, "log path: " + Units(log) + " of at most 259", {}, logJson);
    }
}

// 3. DLLs beside the game under the names of DLLs it imports.
void CheckLoader(Context& c) {
    if (!c.haveExe) {
        c.Add("loader", Level::Info, "not checked: no executable whose imports could be read");
        return;
    }
    const PeInfo info = ReadPe(c.exeBytes.data(), c.exeBytes.size());
    int usable = 0;
    int found = 0;
    for (const std::string& import : info.imports) {
        const InstallEntry* e = Find(c.entries, import, false);
        if (e == nullptr) continue;
        ++found;
        const std::string json = JsonMember("file", e->name) + JsonMember("imported", import);
        if (IsKnownDll(import)) {
            c.Add("loader", Level::Warn,
                  c.Shown(e->name) + ": beside the game under the name of a DLL it imports, but " + Lower(import) +
                      " is on the system's KnownDLLs list: Windows always takes its own copy, never this one",
                  {}, json + ",\"knownDll\":true");
            continue;
        }
        ++usable;
        c.Add("loader", Level::Ok,
              c.Shown(e->name) + ": beside the game under the name of a DLL it imports (" + import +
                  "): the usual way a plug-in loader is loaded" +
                  (c.src.ForWine()
                       ? "; under Wine it is used only when that DLL is set to native (winecfg, or WINEDLLOVERRIDES)"
                       : ""),
              {}, json + ",\"knownDll\":false");
    }
    if (c.foreign) {
        // A loader loads the plug-in into any executable; the plug-in then checks the build.
        c.Add("loader", Level::Info,
              c.Shown(c.exeName) +
                  " is not the supported build: a plug-in loader still loads Quenmarl.asi into it, but the plug-in "
                  "then stays inactive and silent (no menu, no log)");
    }
    if (usable > 0) {
        c.Add("loader", Level::Info,
              "whether it loads .asi modules, this check cannot tell; a loader can also come in other ways "
              "(a launcher, another DLL loaded later) that it cannot see");
        return;
    }
    if (!info.importsRead) {
        c.Add("loader", c.foreign ? Level::Info : Level::Fix,
              "not known: the import table of " + c.Shown(c.exeName) +
                  " could not be read, so the DLLs a loader could stand in for are not known",
              "Use an unchanged executable of the supported build: its import table could not be read.");
        return;
    }
    const std::string seen = info.imports.empty()
                                 ? std::string("its import table names no DLL")
                                 : "no DLL beside it is named like one of its " + std::to_string(info.imports.size()) +
                                       " imported DLL" + (info.imports.size() == 1 ? "" : "s") + " outside KnownDLLs";
    c.Add("loader", Level::Fix,
          std::string(found > 0 ? "no usable plug-in loader found beside the game"
                                : "no plug-in loader found beside the game") +
              " (" + seen +
              "): the game does not load .asi modules by itself, so Quenmarl.asi is never "
              "loaded; a loader brought in another way would not show here",
          "Install a plug-in loader for the game: it does not load Quenmarl.asi by itself, and no loader was "
          "found beside its executable.",
          JsonMember("imports", info.imports.size()));
}

// 4. The plug-in's copies: beside the game and in the folders loaders search, and anywhere else
// the bounded search finds one by its name or its content.
struct Copy {
    Copy(std::string r, std::string d, bool l) : rel(std::move(r)), dir(std::move(d)), loaded(l) {}
    std::string rel;
    std::string dir;
    bool loaded = false;  // where a loader loads it: an .asi module beside the game or in scripts, plugins
    bool usable = false;
    PeInfo info;
};

// The game's folder, or its scripts or plugins folder (in any case).
bool LoaderFolder(const std::string& dir) {
    return dir.empty() || std::any_of(std::begin(kPluginFolders), std::end(kPluginFolders),
                                      [&](const char* f) { return EqualIgnoringAsciiCase(dir, f); });
}

bool AsiName(const std::string& rel) {
    return rel.size() > 4 && EqualIgnoringAsciiCase(rel.substr(rel.size() - 4), ".asi");
}

std::string BaseName(const std::string& rel) {
    const std::size_t slash = rel.rfind('/');
    return slash == std::string::npos ? rel : rel.substr(slash + 1);
}

// Reads and judges one copy; its finding says what it is and, for a copy no loader loads, where it
// must go. `anyLoaded` tells whether some copy is where a loader loads it.
void JudgeCopy(Context& c, Copy& copy, bool anyLoaded) {
    std::vector<std::uint8_t> bytes;
    const ReadStatus read = c.src.Read(copy.rel, kMaxGameFileSize, bytes);
    const std::string shown = c.Shown(copy.rel);
    const std::string json = JsonMember("file", Native(copy.rel)) + ",\"loaded\":" + (copy.loaded ? "true" : "false");
    const std::string must = JoinForDisplay(c.given, kPluginName);
    const Level misplaced = anyLoaded ? Level::Info : Level::Fix;
    if (read != ReadStatus::Ok) {
        c.Add("plug-in", copy.loaded ? Level::Fix : misplaced,
              shown + ": cannot be read (" + std::string(ReadStatusText(read)) + ")",
              "Copy Quenmarl.asi again from the release zip: " + Native(copy.rel) + " cannot be read.",
              json + JsonMember("read", ReadStatusKey(read)));
        return;
    }
    copy.info = ReadPe(bytes.data(), bytes.size());
    const PeInfo& info = copy.info;
    const std::string version = info.haveVersion ? "version " + VersionText(info) : "no version resource";
    std::string wrong;
    if (!info.isPe) {
        wrong = "not a Windows module at all";
    } else if (info.machine != 0x14C || info.magic != 0x10B) {
        wrong = "not a 32-bit module (the game is 32-bit)";
    } else if (info.cutShort) {
        wrong = "cut short: the file ends after " + std::to_string(bytes.size()) +
                " bytes, before the data its "
                "header declares";
    } else if (!info.dll) {
        wrong = "not a DLL";
    } else if (std::find(info.exports.begin(), info.exports.end(), "InitializeASI") == info.exports.end()) {
        wrong = "it does not export InitializeASI, so a loader has nothing to call";
    }
    copy.usable = wrong.empty();
    const std::string full = json + JsonMember("version", info.haveVersion ? VersionText(info) : std::string()) +
                             ",\"usable\":" + (wrong.empty() ? "true" : "false");
    if (!wrong.empty()) {
        c.Add("plug-in", copy.loaded ? Level::Fix : misplaced,
              shown + ": " + version + "; " + wrong + ": a damaged or wrong download",
              "Download the release again and copy its Quenmarl.asi: " + Native(copy.rel) +
                  " is damaged or not "
                  "the plug-in.",
              full);
        return;
    }
    const std::string name = BaseName(copy.rel);
    if (copy.loaded) {
        const bool renamed = !EqualIgnoringAsciiCase(name, kPluginName);
        c.Add("plug-in", renamed ? Level::Warn : Level::Ok,
              shown + ": " + version + ", a 32-bit DLL that exports InitializeASI" +
                  (renamed ? ", named " + TextName(name) +
                                 ": a loader that loads every .asi module loads it, one that looks for Quenmarl.asi "
                                 "does not; rename it Quenmarl.asi"
                           : std::string()),
              {}, full);
        return;
    }
    // The plug-in, but where no loader loads it.
    const std::string where = !LoaderFolder(copy.dir)
                                  ? "in a folder no loader looks in (loaders look beside the game's executable, some "
                                    "in its scripts or plugins folder)"
                                  : "named " + TextName(name) + ", which no loader loads (loaders load .asi modules)";
    c.Add("plug-in", misplaced,
          shown + ": " + version + ", the plug-in, but " + where +
              (anyLoaded ? ": another copy, never loaded; delete it to keep one" : ": it must go to " + TextName(must)),
          (LoaderFolder(copy.dir) ? "Rename " : "Move ") + Native(copy.rel) + " to " + must +
              " (beside the game's executable, or where your plug-in loader looks for plug-ins).",
          full + JsonMember("expected", must));
}

void CheckPlugin(Context& c) {
    std::vector<Copy> copies;
    if (const InstallEntry* e = Find(c.entries, kPluginName, false)) {
        copies.emplace_back(e->name, std::string(), true);
    }
    for (const char* sub : kPluginFolders) {
        const InstallEntry* dir = Find(c.entries, sub, true);
        if (dir == nullptr) continue;
        std::vector<InstallEntry> inner;
        if (!c.src.List(dir->name, inner)) {
            c.Add("plug-in", Level::Info, c.Shown(dir->name) + ": cannot list the folder, so it was not searched");
            continue;
        }
        if (const InstallEntry* e = Find(inner, kPluginName, false))
            copies.emplace_back(Join(dir->name, e->name), dir->name, true);
    }
    // Copies elsewhere or under other names: by name, then among the other modules by content.
    c.search = SearchGameFolder(c.src);
    const auto known = [&](const std::string& rel) {
        return std::any_of(copies.begin(), copies.end(), [&](const Copy& k) { return k.rel == rel; });
    };
    const auto place = [](const std::string& rel) {
        Copy copy(rel, Parent(rel), false);
        copy.loaded = LoaderFolder(copy.dir) && AsiName(rel);
        return copy;
    };
    for (const std::string& rel : c.search.named) {
        if (!known(rel)) copies.push_back(place(rel));
    }
    for (const std::string& rel : c.search.modules) {
        std::vector<std::uint8_t> bytes;
        if (c.src.Read(rel, kMaxGameFileSize, bytes) != ReadStatus::Ok) continue;
        if (IsProjectPlugin(ReadPe(bytes.data(), bytes.size()))) copies.push_back(place(rel));
    }
    const bool anyLoaded = std::any_of(copies.begin(), copies.end(), [](const Copy& k) { return k.loaded; });
    // The copies a loader loads first, then the others.
    std::stable_sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) { return a.loaded && !b.loaded; });
    if (copies.empty()) {
        c.Add("plug-in", Level::Fix,
              "no Quenmarl.asi beside the game nor in its scripts or plugins folder, nor anywhere the search "
              "below reached: nothing can load it",
              "Copy Quenmarl.asi beside the game's executable (or where your plug-in loader looks for plug-ins).");
    }
    for (Copy& copy : copies) {
        c.pluginFolders.push_back(copy.dir);
        JudgeCopy(c, copy, anyLoaded);
    }
    const SearchResult& r = c.search;
    if (!r.notSearched.empty()) {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < r.notSearched.size() && i < 3; ++i)
            names.push_back(TextName(Native(r.notSearched[i])));
        if (r.notSearched.size() > 3) names.push_back(std::to_string(r.notSearched.size() - 3) + " more");
        c.Add("plug-in", Level::Info,
              "the search below the game's folder stopped after " + std::to_string(r.entries) +
                  " entries (it reads at most 10000): not searched: " + Listed(names),
              {}, JsonMember("entries", r.entries) + JsonMember("notSearched", r.notSearched.size()));
    }
    if (r.deeper > 0) {
        c.Add("plug-in", Level::Info,
              "the search does not enter folders more than three levels below the game's folder: " +
                  std::to_string(r.deeper) + (r.deeper == 1 ? " folder was" : " folders were") + " not searched",
              {}, JsonMember("deeper", r.deeper));
    }
    if (r.modulesCut) {
        c.Add("plug-in", Level::Info,
              "more than 200 .asi and .dll files below the game's folder: only the first 200 were looked at for "
              "the plug-in under another name");
    }
    std::vector<const Copy*> loaded;
    for (const Copy& copy : copies) {
        if (copy.loaded) loaded.push_back(&copy);
    }
    if (loaded.size() < 2) return;
    // Two copies that a loader loads: the first one installs; the second finds the frame call
    // already redirected and stays silent.
    const auto older = [](const Copy* a, const Copy* b) {
        return std::lexicographical_compare(a->info.version, a->info.version + 4, b->info.version, b->info.version + 4);
    };
    std::vector<const Copy*> versioned;
    for (const Copy* copy : loaded) {
        if (copy->usable && copy->info.haveVersion) versioned.push_back(copy);
    }
    std::string text = std::to_string(loaded.size()) + " copies of Quenmarl.asi";
    if (versioned.size() >= 2) {
        const Copy* oldest = *std::min_element(versioned.begin(), versioned.end(), older);
        const Copy* newest = *std::max_element(versioned.begin(), versioned.end(), older);
        if (older(oldest, newest)) {
            std::string hook = kUnsupportedHookMessage;
            if (!hook.empty() && hook.back() == '\n') hook.pop_back();
            text += " of different versions: " + TextName(Native(oldest->rel)) + " is the older (" +
                    VersionText(oldest->info) + "), " + TextName(Native(newest->rel)) + " the newer (" +
                    VersionText(newest->info) +
                    "); whichever copy is loaded first installs, the other finds the frame call already "
                    "redirected, sends \"" +
                    hook +
                    "\" to the debugger and stays silent; this check cannot know a loader's order: keep one copy, "
                    "the newer";
            c.Add("plug-in", Level::Warn, text, {},
                  JsonMember("copies", loaded.size()) + JsonMember("older", Native(oldest->rel)) +
                      JsonMember("newer", Native(newest->rel)));
            return;
        }
    }
    c.Add("plug-in", Level::Warn,
          text +
              ": a loader may load more than one (the first installs, the others stay silent); keep "
              "only the one beside the game (or where your loader looks)",
          {}, JsonMember("copies", loaded.size()));
}

// The ModModels folders under the game's folder that the search found, when none is beside the
// executable: beside a copy of the plug-in first, then the others in the search's order.
std::vector<std::string> FindElsewhere(Context& c) {
    std::vector<std::string> found;
    for (const std::string& rel : c.search.modModels) {
        if (rel.find('/') != std::string::npos) found.push_back(rel);
    }
    std::stable_sort(found.begin(), found.end(), [&](const std::string& a, const std::string& b) {
        const auto besidePlugin = [&](const std::string& p) {
            return std::find(c.pluginFolders.begin(), c.pluginFolders.end(), Parent(p)) != c.pluginFolders.end();
        };
        return besidePlugin(a) && !besidePlugin(b);
    });
    return found;
}

// A pair's paths as the plug-in forms them before it reads anything: the model path in 260
// wide characters, then both paths in the ANSI code page within 260 bytes. Null when they pass.
const char* PathRefusal(const Context& c, const std::string& mdlName, std::string& why) {
    std::u16string dir = c.exeWindows.substr(0, c.lastSlash + 1) + u"ModModels\\";
    const std::u16string mdl = dir + Utf16Of(mdlName);
    if (mdl.size() > kMaxPath) {
        why = "the model path is " + Units(mdl.size()) + ", over 259";
        return kModelPathTooLongMessage;
    }
    std::u16string tex = mdl;
    const std::u16string* paths[] = {&mdl, &tex};
    tex.replace(tex.size() - 4, 4, u".tex");
    const unsigned cp = EffectiveCodePage(c.opt.codePage);
    for (const std::u16string* path : paths) {
        std::size_t bytes = 0;
        const char* which = path == &mdl ? "model" : "texture";
        if (!AnsiLength(*path, c.opt.codePage, bytes)) {
            why = std::string("the ") + which + " path has a character that code page " + std::to_string(cp) +
                  " cannot hold exactly";
            return kUnencodablePathMessage;
        }
        if (bytes > kMaxPath) {
            why = std::string("the ") + which + " path is " + std::to_string(bytes) + " bytes in code page " +
                  std::to_string(cp) + ", over 259";
            return kUnencodablePathMessage;
        }
    }
    return nullptr;
}

// The sub-folders of a ModModels folder that hold MDL files: the models one level too deep.
void FindTooDeep(Context& c, const std::string& dir, const std::string& shownDir,
                 const std::vector<DirEntry>& entries) {
    std::size_t looked = 0;
    for (const DirEntry& e : entries) {
        if (!e.isFolder || ++looked > 100) continue;
        std::vector<InstallEntry> inner;
        if (!c.src.List(Join(dir, e.name), inner)) continue;
        std::vector<DirEntry> deeper;
        for (const InstallEntry& k : inner) deeper.push_back({k.name, k.regular, k.folder});
        SortEntries(deeper);
        const std::vector<PairNames> pairs = PlanPairs(deeper);
        if (pairs.empty()) continue;
        const std::size_t complete = static_cast<std::size_t>(
            std::count_if(pairs.begin(), pairs.end(), [](const PairNames& p) { return p.havePartner; }));
        const std::string shown = JoinForDisplay(shownDir, e.name);
        c.Add("ModModels", Level::Fix,
              TextName(shown) + ": " + std::to_string(pairs.size()) + " MDL / " + std::to_string(TexCount(deeper)) +
                  " TEX files (" + std::to_string(complete) + (complete == 1 ? " pair" : " pairs") +
                  ") one level too deep: the plug-in lists only the files directly in " + TextName(shownDir),
              "Move the model pairs from " + TextName(shown) + " up into " + TextName(shownDir) + ".",
              JsonMember("found", shown) + JsonMember("mdl", pairs.size()) + JsonMember("pairs", complete));
    }
}

void ListModels(Context& c, const std::string& dir, const std::string& shownDir, bool beside) {
    if (beside && c.reach == Context::Reach::Silent) {
        c.Add("menu", Level::Info, "none: the plug-in does not start at this path (see the paths lines)");
        return;
    }
    std::vector<DirEntry> entries;
    {
        std::vector<InstallEntry> listed;
        if (!c.src.List(dir, listed)) {
            c.Add("ModModels", Level::Fix, TextName(shownDir) + ": cannot list the folder",
                  "Make the ModModels folder readable.");
            return;
        }
        for (const InstallEntry& e : listed) entries.push_back({e.name, e.regular, e.folder});
        SortEntries(entries);
    }
    std::vector<PairNames> pairs = PlanPairs(entries);
    if (beside && c.reach == Context::Reach::NoListing) {
        // The search pattern does not fit: the plug-in's listing finds nothing.
        const std::string counts = CountsLine(0, 0, 0);
        c.Add("menu", Level::Info, "\"" + counts + "\"", {}, JsonMember("counts", counts));
        c.Add("menu", Level::Info,
              "the folder holds " + std::to_string(pairs.size()) + " MDL / " + std::to_string(TexCount(entries)) +
                  " TEX files, which the menu cannot list at this path",
              {}, JsonMember("mdl", pairs.size()) + JsonMember("tex", TexCount(entries)));
        return;
    }
    const auto listed = static_cast<std::uint32_t>(std::min<std::size_t>(pairs.size(), kMaxEntries));
    const std::string counts = CountsLine(static_cast<std::uint32_t>(pairs.size()), TexCount(entries), listed);
    c.Add("menu", Level::Info, "\"" + counts + "\"", {}, JsonMember("counts", counts));
    for (std::size_t i = 0; i < listed; ++i) {
        c.Add("menu", Level::Info, "entry " + std::to_string(i + 1) + ": \"" + MenuLabel(pairs[i].mdlName) + "\"", {},
              JsonMember("label", MenuLabel(pairs[i].mdlName)));
    }
    if (pairs.empty()) {
        const std::size_t before = c.out.size();
        FindTooDeep(c, dir, shownDir, entries);
        if (c.out.size() == before) {
            c.Add("ModModels", Level::Fix, TextName(shownDir) + ": no MDL files, so the menu lists nothing to spawn",
                  "Put model pairs (NAME.mdl and NAME.tex) directly in the ModModels folder beside the game.");
        }
        return;
    }
    const unsigned cp = EffectiveCodePage(c.opt.codePage);
    if (c.pathsOk) {
#ifdef _WIN32
        const std::string source = c.opt.codePage == 0 ? "the system's ANSI code page" : "named with --codepage";
#else
        const std::string source =
            c.opt.codePage == 0 ? "the default; name the player's with --codepage" : "named with --codepage";
#endif
        c.Add("ModModels", Level::Info,
              "each pair's paths are measured in UTF-16 units and converted as the game converts them, with code "
              "page " +
                  std::to_string(cp) + " (" + source + ")",
              {}, JsonMember("codePage", cp));
    }
    // Each listed pair's findings, weighed once all are known: a refused pair is a warning while
    // another listed pair can spawn, and something to fix when none can.
    std::vector<Finding> pairFindings;
    std::vector<bool> refused;
    bool anySpawns = false;
    const Options opt{c.opt.json, false};
    for (std::size_t i = 0; i < listed; ++i) {
        PairNames& names = pairs[i];
        std::string why;
        if (const char* message = c.pathsOk ? PathRefusal(c, names.mdlName, why) : nullptr) {
            const std::string shown = JoinForDisplay(shownDir, names.mdlName);
            pairFindings.push_back({"pair", Level::Fix, TextName(shown) + ": rejected: " + message + " (" + why + ")",
                                    "Rename " + names.mdlName +
                                        " (or move the game to a shorter folder): the game would answer \"" + message +
                                        "\"",
                                    JsonMember("path", shown) + ",\"pairOk\":false" + JsonMember("message", message) +
                                        JsonMember("codePage", cp),
                                    1});
            refused.push_back(true);
            continue;
        }
        std::vector<std::uint8_t> mdlBytes;
        std::vector<std::uint8_t> texBytes;
        FileBytes mdl;
        FileBytes tex;
        mdl.read = c.src.ReadPair(Join(dir, names.mdlName), mdlBytes);
        tex.read = names.havePartner ? c.src.ReadPair(Join(dir, names.texName), texBytes) : ReadStatus::Missing;
        mdl.data = mdlBytes.data();
        mdl.size = mdlBytes.size();
        tex.data = texBytes.data();
        tex.size = texBytes.size();
        const PairOutcome pair = JudgePair(shownDir, names, mdl, tex, false);
        std::string lines;
        std::string ignored;
        const Status status = FormatPair(pair, opt, lines, ignored);
        const bool ok = status == kAcceptable;
        anySpawns = anySpawns || ok;
        const int caseWarnings = ok && pair.caseOnly ? 1 : 0;
        const int texWarnings = ok ? PairWarnings(pair) - caseWarnings : 0;
        const std::string fix = pair.message == nullptr
                                    ? std::string()
                                    : "Mend the pair " + names.mdlName + ": the game would answer \"" + pair.message +
                                          "\" (quenmarl-check --why on the ModModels folder "
                                          "names the reason).";
        // The folder check's own lines, one finding each: in text the pair's line and then its
        // warnings; in JSON the model's object (with the case warning) and the archive's.
        std::size_t start = 0;
        for (int index = 0; start < lines.size(); ++index) {
            std::size_t end = lines.find('\n', start);
            if (end == std::string::npos) end = lines.size();
            const std::string line = lines.substr(start, end - start);
            start = end + 1;
            int warnings = 0;
            if (c.opt.json) {
                warnings = index == 0 ? caseWarnings : texWarnings;
            } else if (index > 0) {
                warnings = 1;
            }
            const Level level = !ok ? Level::Fix : warnings > 0 ? Level::Warn : Level::Ok;
            pairFindings.push_back({"pair", level, c.opt.json ? std::string() : line, fix,
                                    c.opt.json ? ",\"result\":" + line : std::string(),
                                    ok           ? warnings
                                    : index == 0 ? 1
                                                 : 0});
            refused.push_back(!ok);
        }
    }
    for (std::size_t i = 0; i < pairFindings.size(); ++i) {
        if (refused[i] && anySpawns) pairFindings[i].level = Level::Warn;
        if (refused[i] && !anySpawns) pairFindings[i].warnings = 0;
        c.out.push_back(std::move(pairFindings[i]));
    }
    if (!anySpawns && listed > 0) {
        c.Add("ModModels", Level::Fix,
              "no listed pair can spawn: the menu lists " + std::to_string(listed) +
                  (listed == 1 ? " pair, and it is refused" : " pairs, and each is refused"),
              "Mend the pairs in ModModels: every pair the menu lists is refused (the pair lines say why).");
    }
    if (pairs.size() > kMaxEntries) {
        c.Add("ModModels", Level::Warn,
              std::to_string(pairs.size()) + " MDL files: the menu lists only the first " +
                  std::to_string(kMaxEntries) + " that the system returns");
    }
}

// 5. The ModModels folder beside the executable, its listing and each pair's verdict.
void CheckModModels(Context& c) {
    const InstallEntry* beside = Find(c.entries, "ModModels", true);
    if (beside != nullptr) {
        const std::string shown = JoinForDisplay(c.given, beside->name);
        c.Add("ModModels", Level::Ok, TextName(shown) + ": beside the game, where the plug-in looks for it");
        ListModels(c, beside->name, shown, true);
        return;
    }
    if (const InstallEntry* file = Find(c.entries, "ModModels", false)) {
        c.Add("ModModels", Level::Fix,
              c.Shown(file->name) + ": a file, not a folder: the plug-in lists nothing from it",
              "Replace the file " + file->name +
                  " beside the game by a folder named ModModels with the model "
                  "pairs in it.");
        return;
    }
    const std::vector<std::string> elsewhere = FindElsewhere(c);
    if (elsewhere.empty()) {
        c.Add("ModModels", Level::Fix, "no ModModels folder beside the game: the menu opens but lists no model",
              "Make a folder named ModModels beside the game's executable and put model pairs in it.");
        return;
    }
    const std::string at = Native(elsewhere.front());
    const std::string must = JoinForDisplay(c.given, "ModModels");
    c.Add("ModModels", Level::Fix,
          TextName(JoinForDisplay(c.given, at)) +
              ": a ModModels folder, but not beside the game: the plug-in looks "
              "only in " +
              TextName(must) + ", so the menu lists nothing; the listing below is what it shows once moved",
          "Move the ModModels folder from " + at + " to beside the game's executable (" + must + ").",
          JsonMember("found", at) + JsonMember("expected", must));
    ListModels(c, elsewhere.front(), JoinForDisplay(c.given, at), false);
}

void ShowLog(Context& c, std::uint64_t size, const std::string& tail, const std::string& shown) {
    const std::uint64_t from = size > tail.size() ? size - tail.size() : 0;
    std::vector<std::string> lines;
    std::size_t start = 0;
    if (from > 0) {  // the first piece is part of a line
        const std::size_t nl = tail.find('\n');
        start = nl == std::string::npos ? tail.size() : nl + 1;
    }
    while (start < tail.size()) {
        std::size_t end = tail.find('\n', start);
        const bool whole = end != std::string::npos;
        if (!whole) end = tail.size();
        std::string line = tail.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    if (lines.empty()) {
        c.Add("log", Level::Info, TextName(shown) + ": empty", {}, JsonMember("file", shown) + JsonMember("bytes", 0));
        return;
    }
    c.Add("log", Level::Info,
          TextName(shown) + ": " + std::to_string(size) + " bytes; the plug-in has run a spawn here" +
              (lines.size() > kLogLinesShown ? "; its last " + std::to_string(kLogLinesShown) + " lines:"
                                             : "; its lines:"),
          {}, JsonMember("file", shown) + JsonMember("bytes", static_cast<std::size_t>(size)));
    const std::size_t first = lines.size() > kLogLinesShown ? lines.size() - kLogLinesShown : 0;
    for (std::size_t i = first; i < lines.size(); ++i) {
        const char* means = LogLineMeaning(lines[i]);
        c.Add("log", Level::Info,
              "\"" + TextName(lines[i]) + "\": " + (means != nullptr ? means : "not a message of this plug-in"), {},
              JsonMember("line", lines[i]) + JsonMember("means", means != nullptr ? means : ""));
    }
}

// 6. Quenmarl.log beside the executable, and its copy in the VirtualStore folder.
void CheckLog(Context& c) {
    bool any = false;
    if (const InstallEntry* e = Find(c.entries, "Quenmarl.log", false)) {
        std::uint64_t size = 0;
        std::string tail;
        if (c.src.Tail(e->name, kLogTail, size, tail)) {
            ShowLog(c, size, tail, JoinForDisplay(c.given, e->name));
        } else {
            c.Add("log", Level::Info, c.Shown(e->name) + ": cannot be read");
        }
        any = true;
    }
    const std::string windows = Utf8OfUnits(c.exeWindows);
    const bool programFiles = windows.size() > 3 && (Lower(windows.substr(2, 15)) == "\\program files\\" ||
                                                     Lower(windows.substr(2, 21)) == "\\program files (x86)\\");
    if (programFiles && c.lastSlash > 3) {
        // Windows keeps a program's writes under Program Files in the user's VirtualStore.
        std::string shown;
        std::uint64_t size = 0;
        std::string tail;
        switch (c.src.VirtualStoreLog(windows.substr(3, c.lastSlash - 3), kLogTail, shown, size, tail)) {
            case 2:
                ShowLog(c, size, tail, shown);
                any = true;
                break;
            case 1:
                c.Add("log", Level::Info, "no copy in the VirtualStore folder (" + TextName(shown) + ")");
                break;
            default:
                c.Add("log", Level::Info,
                      "the game is under Program Files: on Windows its log may be in the user's VirtualStore "
                      "folder, which this check sees only as quenmarl-check.exe on Windows");
                break;
        }
    }
    if (!any) {
        c.Add("log", Level::Info,
              "no Quenmarl.log beside the game: the plug-in writes it only when a spawn is tried (Enter on a model "
              "in the F6 menu)");
    }
}

const char* LevelKey(Level level) {
    switch (level) {
        case Level::Ok:
            return "ok";
        case Level::Info:
            return "info";
        case Level::Warn:
            return "warning";
        case Level::Fix:
            return "fix";
    }
    return "info";
}

}  // namespace

bool CheckInstallFolder(InstallSource& source, const std::string& given, const std::string& exeGiven,
                        const InstallOptions& opt, std::vector<Finding>& findings) {
    findings.clear();
    Context c(source, opt, findings, given);
    if (!source.List(std::string(), c.entries)) return false;
    CheckGames(c, !exeGiven.empty(), exeGiven);
    CheckPaths(c);
    CheckLoader(c);
    CheckPlugin(c);
    CheckModModels(c);
    CheckLog(c);
    return true;
}

std::u16string Utf16OfUtf8(std::string_view utf8) { return Utf16Of(utf8); }

std::string FormatInstall(const std::vector<Finding>& findings, const InstallOptions& opt, int& status) {
    std::string out;
    const Finding* first = nullptr;
    int fixes = 0;
    int warnings = 0;
    for (const Finding& f : findings) {
        if (f.level == Level::Fix) {
            if (first == nullptr) first = &f;
            ++fixes;
        }
        warnings += f.warnings;
        if (opt.json) {
            out += "{\"check\":" + JsonString(f.check) + ",\"level\":\"" + LevelKey(f.level) + "\"";
            if (!f.text.empty()) out += ",\"text\":" + JsonString(f.text);
            out += f.json + "}\n";
        } else {
            out += f.check + ": " + (f.level == Level::Warn ? "warning: " : "") +
                   (f.level == Level::Fix ? "to fix: " : "") + f.text + "\n";
        }
    }
    // ready: the plug-in starts and the menu lists pairs that spawn; with warnings: some pair or
    // file is named with a warning; something to fix: it will not start, list or spawn.
    const char* level = first != nullptr ? "fix" : warnings > 0 ? "warnings" : "ready";
    const bool strictRefuses = opt.strict && first == nullptr && warnings > 0;
    const std::string warned = std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings");
    if (opt.json) {
        out += std::string("{\"check\":\"verdict\",\"level\":\"") + level +
               "\",\"ready\":" + (first == nullptr ? "true" : "false") + ",\"warnings\":" + std::to_string(warnings);
        if (first != nullptr) out += ",\"fix\":" + JsonString(first->fix) + ",\"from\":" + JsonString(first->check);
        if (strictRefuses) out += ",\"strict\":" + JsonString(StrictLine(warnings));
        out += "}\n";
    } else if (first != nullptr) {
        out += "verdict: something to fix: " + TextName(first->fix) +
               (fixes > 1 ? " (" + std::to_string(fixes - 1) + " more to fix above)" : std::string()) + "\n";
    } else if (warnings > 0) {
        out += "verdict: ready, with warnings: " + warned +
               " above; the plug-in starts and the menu lists pairs that spawn\n";
        if (strictRefuses) out += StrictLine(warnings) + "\n";
    } else {
        out += "verdict: ready\n";
    }
    status = first != nullptr || strictRefuses ? 1 : 0;
    return out;
}

}  // namespace qelcheck
