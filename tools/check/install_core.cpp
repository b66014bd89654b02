/*
 * Judges an installed copy of the game and its plug-in, turning what an InstallSource reports into
 * an ordered list of findings, then renders that list as text or JSON lines with a verdict.
 * CheckInstallFolder lists the game's folder once and runs six checks over a shared Context. Each
 * check appends findings and may leave facts for later ones: the executable and its bytes, its
 * Windows path, whether paths fit, where plug-in copies lie. The order of the checks therefore
 * matters twice, for those facts and because FormatInstall builds its verdict from the first
 * finding of level Fix.
 */
#include "tools/check/install_core.h"

#include <algorithm>

#include "plugin/words.h"
#include "tools/check/codepage.h"
#include "tools/check/format.h"
#include "tools/check/game.h"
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
// With the backslash and "ModModels" before it, this sets the longest game folder whose models can
// be listed: 259 - 6 - 9 - 1 = 243 units, the number CheckPaths quotes to the user.
constexpr std::size_t kPatternUnits = 6;
// Four units for "\..\" and twelve for "Quenmarl.log". The ".." is counted as written, not
// resolved, so the log's path is measured longer than the file's real place: a folder of 233 units
// is the longest that passes (233 + 1 + 9 + 16 = 259).
constexpr std::size_t kLogUnits = 16;
// The log's tail read for its last lines, and how many are shown.
constexpr std::uintmax_t kLogTail = 64 * 1024;
// Applies to whole lines after ShowLog has split the tail; a shorter log is shown entirely.
constexpr std::size_t kLogLinesShown = 10;
// The sub-folders of the game's folder where loaders commonly look for plug-ins.
constexpr const char* kPluginFolders[] = {"scripts", "plugins"};
// Looked up with Find, so a copy in another letter case counts as the plug-in, but one with extra
// characters, such as "Quenmarl (1).asi", does not.
constexpr char kPluginName[] = "Quenmarl.asi";

// DLL names that Windows maps from its own folder whatever lies beside a program (the
// KnownDLLs list of current Windows versions, lower case).
constexpr const char* kKnownDlls[] = {
    "advapi32.dll", "clbcatq.dll",  "combase.dll",  "comdlg32.dll", "coml2.dll",      "difxapi.dll", "gdi32.dll",
    "gdiplus.dll",  "imagehlp.dll", "imm32.dll",    "kernel32.dll", "kernelbase.dll", "msctf.dll",   "msvcrt.dll",
    "normaliz.dll", "nsi.dll",      "ntdll.dll",    "ole32.dll",    "oleaut32.dll",   "psapi.dll",   "rpcrt4.dll",
    "sechost.dll",  "setupapi.dll", "shcore.dll",   "shell32.dll",  "shlwapi.dll",    "user32.dll",  "wldap32.dll",
    "wow64.dll",    "wow64cpu.dll", "wow64win.dll", "ws2_32.dll"};

// Changes the 26 ASCII capitals and nothing else, without regard to the locale. Bytes of 0x80 and
// above pass through, so UTF-8 text stays intact.
std::string Lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// Compares the whole name, extension included, against a table that is lower case; a new entry
// with a capital in it would never match.
bool IsKnownDll(const std::string& name) {
    const std::string lower = Lower(name);
    return std::any_of(std::begin(kKnownDlls), std::end(kKnownDlls), [&](const char* k) { return lower == k; });
}

// UTF-8 to UTF-16; a byte that is not part of valid UTF-8 becomes U+FFFD, which no ANSI code
// page holds.
std::u16string Utf16Of(std::string_view s) {
    // A code point above U+FFFF becomes a surrogate pair, so the result's size counts UTF-16
    // units, as the path limits do. U+1F600 leaves 0xF600 after the subtraction: its upper ten
    // bits, 0x3D, give 0xD83D and its lower ten, 0x200, give 0xDE00, two units in all.
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        const std::size_t n = qeltext::Utf8Sequence(s, i, cp);
        if (n == 0) {
            // Advancing by a single byte lets decoding pick up again at the next valid sequence,
            // and gives one U+FFFD for each byte that could not be decoded. AnsiLength then has a
            // character to refuse, where a dropped byte would let a wrong path pass.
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
        // Joins a high surrogate with the low one after it: 0xD83D 0xDE00 gives 0x10000 + (0x3D <<
        // 10) + 0x200 = 0x1F600. The bound on i + 1 is tested before the next unit is read, so a
        // high surrogate at the very end is not joined to anything.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            // The shift binds tighter than the "or", so no parentheses are needed here. U+00E9
            // becomes 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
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
    // The result points into `entries`, so it holds only while that vector lives unchanged. Where
    // a folder has names that differ only in case, the exact spelling wins wherever it stands, and
    // otherwise the first match in listing order. An entry of the wrong kind is passed over, which
    // lets CheckModModels ask for a folder and then for a file of the same name.
    const InstallEntry* best = nullptr;
    for (const InstallEntry& e : entries) {
        if ((folder ? e.folder : e.regular) && EqualIgnoringAsciiCase(e.name, wanted)) {
            if (e.name == wanted) return &e;
            if (best == nullptr) best = &e;
        }
    }
    return best;
}

// The leading comma lets members be chained with + and appended after the "check" and "level"
// members that FormatInstall writes first. A string built this way is not a JSON object by itself.
std::string JsonMember(const char* key, const std::string& text) {
    return std::string(",\"") + key + "\":" + JsonString(text);
}

std::string JsonMember(const char* key, std::size_t n) { return std::string(",\"") + key + "\":" + std::to_string(n); }

// A member of the folder at `rel`.
std::string Join(const std::string& rel, const std::string& name) { return rel.empty() ? name : rel + "/" + name; }

// A relative path with the system's separator, for display.
std::string Native(std::string rel) {
#ifdef _WIN32
    // Relative paths are kept with '/' internally, which Join and Parent rely on; convert at the
    // point of display and do not feed the result back to them.
    std::replace(rel.begin(), rel.end(), '/', '\\');
#endif
    return rel;
}

// An entry directly in the game's folder has the empty string as its parent, the same value
// CheckPlugin records for a copy beside the game, so the two compare equal in FindElsewhere.
std::string Parent(const std::string& rel) {
    const std::size_t slash = rel.rfind('/');
    return slash == std::string::npos ? std::string() : rel.substr(0, slash);
}

// State of one run, passed from check to check. CheckGames fills the executable's fields,
// CheckPaths the Windows path, lastSlash and pathsOk, and CheckPlugin the plugin folders; a check
// moved ahead of the one that fills its input would see the defaults. The source, options and
// findings are held by reference and must outlive it.
struct Context {
    Context(InstallSource& s, const InstallOptions& o, std::vector<Finding>& f, std::string shownDir)
        : src(s), opt(o), out(f), given(std::move(shownDir)) {}
    InstallSource& src;
    const InstallOptions& opt;
    std::vector<Finding>& out;
    std::string given;     // the folder as the user wrote it (or the executable's folder)
    bool haveExe = false;  // an executable to judge the rest by
    std::string exeName;
    // The whole file, kept from CheckGames so that CheckLoader can read the imports without a
    // second read.
    std::vector<std::uint8_t> exeBytes;
    std::u16string exeWindows;               // the executable's path as the game sees it
    std::size_t lastSlash = 0;               // its index in exeWindows
    // Set once the executable, ModModels and search pattern lengths all fit. The code page and log
    // results do not change it. While it is false, ListModels skips the path test of each pair but
    // still reads and judges the pairs.
    bool pathsOk = false;                    // the plug-in gets as far as the listing
    std::vector<InstallEntry> entries;       // of the game's folder
    bool haveWindows = false;                // exeWindows is known
    // Relative to the game's folder, with the empty string for a copy beside the game.
    std::vector<std::string> pluginFolders;  // where copies of the plug-in were found

    void Add(const char* check, Level level, std::string text, std::string fix = {}, std::string json = {}) {
        // Appending keeps the findings in the order of the checks, which is the order printed and
        // the order in which the verdict looks for its fix.
        out.push_back({check, level, std::move(text), std::move(fix), std::move(json)});
    }
    std::string Shown(const std::string& rel) const { return TextName(JoinForDisplay(given, Native(rel))); }
};

// 1. Every executable directly in the folder through the build check.
void CheckGames(Context& c, bool givenFile, const std::string& givenName) {
    std::vector<std::string> names;
    // A named executable is taken without looking it up in the listing, so a name that cannot be
    // read shows up as a read status below.
    if (givenFile) {
        names.push_back(givenName);
    } else {
        for (const InstallEntry& e : c.entries) {
            if (e.regular && IsExecutableName(e.name)) names.push_back(e.name);
        }
    }
    if (names.empty()) {
        c.Add("game", Level::Fix, "no .exe file directly in " + TextName(c.given) + ": this is not the game's folder",
              "Give the game's folder (the one that holds its .exe) or the game's .exe itself.");
        return;
    }
    bool supported = false;
    std::string firstRead;
    std::vector<std::uint8_t> firstBytes;
    for (const std::string& name : names) {
        std::vector<std::uint8_t> bytes;
        const ReadStatus read = c.src.Read(name, kMaxGameFileSize, bytes);
        // An unreadable executable does not end the loop: another one may still be the supported
        // build. It is not remembered as a fallback either, so if none can be read haveExe stays
        // false and the path and loader checks report that they were not made.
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
        // The first supported executable in the order of `names` is the one the later checks use.
        // With two supported copies, the first gets Ok and the second Info, and the second does
        // not replace the stored name and bytes.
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
            // The first readable but unsupported file is set aside, not used at once, because a
            // supported one may follow in the list.
            if (firstRead.empty()) {
                firstRead = name;
                firstBytes = std::move(bytes);
            }
        }
    }
    if (!supported) {
        c.Add("game", Level::Fix,
              "none of the executables is the build the plug-in supports: on any other build it stays inactive "
              "and silent (no menu, no log)",
              "Use the supported build of the game; the plug-in does nothing on any other (see the game lines).");
        // Falling back to that file lets the path and loader checks still tell the user something
        // useful. The Fix finding above comes first, so the verdict stays about the wrong build
        // whatever those checks find.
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
    // Without an absolute path nothing can be measured. Returning here leaves pathsOk false, so
    // the pairs are later judged on their content without a path test.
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
    // Lengths are in UTF-16 units without a terminator. For C:\Games\Q\q.exe, n is 16 and the last
    // backslash has index 10. That index, p, is also the length of the folder without its
    // backslash, which is how the messages below use it.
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
    // From here a length that stops the plug-in altogether returns early, since the longer paths
    // it would form next no longer matter. Exactly 259 passes.
    if (n > kMaxPath) {
        c.Add("paths", Level::Fix,
              "executable path " + shown + " (" + as + "): " + Units(n) +
                  ", over the 259 the plug-in takes: it "
                  "stays inactive and silent",
              "Move the game to a folder with a shorter path: its executable's path is " + Units(n) +
                  " long and must be at most 259.",
              exeJson + JsonMember("limit", kMaxPath));
        return;
    }
    c.Add("paths", Level::Ok, "executable path " + shown + " (" + as + "): " + Units(n) + " of at most 259", {},
          exeJson + JsonMember("limit", kMaxPath));
    // The folder with its backslash takes p + 1 units. In the example above that is 11, so
    // ModModels ends at 20, the pattern at 26 and the log path at 36. The limit of 249 in the fix
    // text comes from 259 - 9 - 1; change it along with the constants.
    const std::size_t dir = p + 1 + kModModelsUnits;
    const std::string dirJson = JsonMember("units", dir) + JsonMember("limit", kMaxPath);
    if (dir > kMaxPath) {
        c.Add("paths", Level::Fix,
              "ModModels folder path: " + Units(dir) + " (the folder's " + Units(p + 1) +
                  " and \"ModModels\"), over 259: the plug-in stays inactive and silent",
              "Move the game to a folder with a shorter path: the game's folder is " + Units(p) +
                  " long and must be at most 249.",
              dirJson);
        return;
    }
    c.Add("paths", Level::Ok, "ModModels folder path: " + Units(dir) + " of at most 259", {}, dirJson);
    const std::size_t pattern = dir + kPatternUnits;
    const std::string patternJson = JsonMember("units", pattern) + JsonMember("limit", kMaxPath);
    // Unlike the two lengths above, this one does not return: the plug-in still runs, so the code
    // page and the log path are worth reporting too.
    if (pattern > kMaxPath) {
        c.Add("paths", Level::Fix,
              "ModModels search pattern: " + Units(pattern) +
                  " (the folder and \"\\*.mdl\"), over 259: the menu "
                  "opens but never lists any model",
              "Move the game to a folder with a shorter path: the game's folder is " + Units(p) +
                  " long; for the menu to list models it must be at most 243.",
              patternJson);
    } else {
        c.Add("paths", Level::Ok, "ModModels search pattern: " + Units(pattern) + " of at most 259", {}, patternJson);
        c.pathsOk = true;
    }
    // The folder's part of every pair's path goes to the game in the ANSI code page too.
    const unsigned cp = EffectiveCodePage(c.opt.codePage);
    const std::u16string modModels = c.exeWindows.substr(0, p + 1) + u"ModModels\\";
    std::size_t ansi = 0;
    // Measured with the trailing backslash, because this is the prefix every pair's path shares. A
    // character lost here spoils all pairs however they are named, so the advice is to move the
    // game, not to rename models.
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
    // A Warn, which leaves the verdict alone, since models still list and spawn. A game folder of
    // 234 to 243 units lands here with the pattern still fitting: at 240 the pattern takes 256
    // units and the log path 266.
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
    // `found` counts every DLL beside the game that bears an imported name, `usable` those among
    // them that Windows would really take from there. The difference picks the wording of the
    // final message: a lone copy of a KnownDLLs name gives "no usable plug-in loader", an empty
    // result "no plug-in loader".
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
                  "): the usual way a plug-in loader is loaded; under Wine it is used only when that DLL is set "
                  "to native (winecfg, or WINEDLLOVERRIDES)",
              {}, json + ",\"knownDll\":false");
    }
    // One usable candidate is enough to avoid a Fix, but its content is not examined, hence the
    // Info line that says what remains unknown.
    if (usable > 0) {
        c.Add("loader", Level::Info,
              "whether it loads .asi modules, this check cannot tell; a loader can also come in other ways "
              "(a launcher, another DLL loaded later) that it cannot see");
        return;
    }
    const std::string seen =
        std::to_string(info.imports.size()) + " imported DLL" + (info.imports.size() == 1 ? "" : "s");
    c.Add("loader", Level::Fix,
          std::string(found > 0 ? "no usable plug-in loader found beside the game"
                                : "no plug-in loader found beside the game") +
              " (no DLL beside it is named like one of its " + seen +
              " outside KnownDLLs): the game does not load .asi modules by itself, so Quenmarl.asi is never "
              "loaded; a loader brought in another way would not show here",
          "Install a plug-in loader for the game: it does not load Quenmarl.asi by itself, and no loader was "
          "found beside its executable.",
          JsonMember("imports", info.imports.size()));
}

// 4. The plug-in's copies beside the game and in the folders loaders search.
void CheckPlugin(Context& c) {
    // `rel` is the path to read, `dir` the folder it lies in, empty beside the game.
    struct Copy {
        std::string rel;
        std::string dir;
    };
    std::vector<Copy> copies;
    if (const InstallEntry* e = Find(c.entries, kPluginName, false)) {
        copies.push_back({e->name, std::string()});
    }
    for (const char* sub : kPluginFolders) {
        const InstallEntry* dir = Find(c.entries, sub, true);
        if (dir == nullptr) continue;
        std::vector<InstallEntry> inner;
        // dir->name is the spelling found on disk, not the one in kPluginFolders, so the path also
        // works where file names are case-sensitive. A folder that cannot be listed is reported
        // and skipped, and the other one is still searched.
        if (!c.src.List(dir->name, inner)) {
            c.Add("plug-in", Level::Info, c.Shown(dir->name) + ": cannot list the folder, so it was not searched");
            continue;
        }
        if (const InstallEntry* e = Find(inner, kPluginName, false))
            copies.push_back({Join(dir->name, e->name), dir->name});
    }
    if (copies.empty()) {
        c.Add("plug-in", Level::Fix,
              "no Quenmarl.asi beside the game nor in its scripts or plugins folder: nothing can load it",
              "Copy Quenmarl.asi beside the game's executable (or where your plug-in loader looks for plug-ins).");
        return;
    }
    for (const Copy& copy : copies) {
        // Recorded before the copy is read or judged, so a damaged plug-in still marks its folder
        // as the likely place of a misplaced ModModels folder.
        c.pluginFolders.push_back(copy.dir);
        std::vector<std::uint8_t> bytes;
        const ReadStatus read = c.src.Read(copy.rel, kMaxGameFileSize, bytes);
        const std::string shown = c.Shown(copy.rel);
        const std::string json = JsonMember("file", Native(copy.rel));
        if (read != ReadStatus::Ok) {
            c.Add("plug-in", Level::Fix, shown + ": cannot be read (" + std::string(ReadStatusText(read)) + ")",
                  "Copy Quenmarl.asi again from the release zip: " + Native(copy.rel) + " cannot be read.",
                  json + JsonMember("read", ReadStatusKey(read)));
            continue;
        }
        const PeInfo info = ReadPe(bytes.data(), bytes.size());
        std::string version = "no version resource";
        if (info.haveVersion) {
            version = "version " + std::to_string(info.version[0]) + "." + std::to_string(info.version[1]) + "." +
                      std::to_string(info.version[2]) + "." + std::to_string(info.version[3]);
        }
        // The first test that fails names the fault, and the order goes from general to specific:
        // a file that is no PE image has no meaningful machine or exports. 0x14C is the i386
        // machine type and 0x10B the PE32 optional header, so a 64-bit build is reported as such
        // before its exports are looked at.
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
        const std::string full = json + JsonMember("version", info.haveVersion ? version.substr(8) : std::string()) +
                                 ",\"usable\":" + (wrong.empty() ? "true" : "false");
        if (!wrong.empty()) {
            c.Add("plug-in", Level::Fix, shown + ": " + version + "; " + wrong + ": a damaged or wrong download",
                  "Download the release again and copy its Quenmarl.asi: " + Native(copy.rel) +
                      " is damaged or not "
                      "the plug-in.",
                  full);
        } else {
            c.Add("plug-in", Level::Ok, shown + ": " + version + ", a 32-bit DLL that exports InitializeASI", {}, full);
        }
    }
    // Counts damaged copies as well as usable ones, so a good copy in one place and a broken one
    // in another produce this warning beside the broken copy's Fix.
    if (copies.size() > 1) {
        c.Add("plug-in", Level::Warn,
              std::to_string(copies.size()) +
                  " copies of Quenmarl.asi: a loader may load more than one; keep "
                  "only the one beside the game (or where your loader looks)",
              {}, JsonMember("copies", copies.size()));
    }
}

// The ModModels folders under the game's folder, when none is beside the executable: beside a
// copy of the plug-in first, then anywhere else, without following links.
// Every folder below the game's folder, breadth first with a list of its own (no recursion, so
// a deep tree needs no deep stack); a ModModels folder is found, not entered.
void Walk(Context& c, std::vector<std::string>& found) {
    std::vector<std::string> pending{std::string()};
    // The list grows while it is being read, so the loop goes by index and `rel` is a copy: an
    // iterator or reference into `pending` could dangle after a push_back. The empty first path
    // stands for the game's folder itself.
    for (std::size_t next = 0; next < pending.size(); ++next) {
        const std::string rel = pending[next];
        std::vector<InstallEntry> entries;
        // A folder that cannot be listed is passed over without a finding; the rest of the tree is
        // still searched.
        if (!c.src.List(rel, entries)) continue;
        for (const InstallEntry& e : entries) {
            if (!e.folder) continue;
            if (EqualIgnoringAsciiCase(e.name, "ModModels")) {
                found.push_back(Join(rel, e.name));
            } else {
                pending.push_back(Join(rel, e.name));
            }
        }
    }
}

std::vector<std::string> FindElsewhere(Context& c) {
    std::vector<std::string> found;
    Walk(c, found);
    // Moves the folders that share a parent with a plug-in copy to the front, and stability keeps
    // the breadth-first order inside both groups. With a copy in "scripts", {"a/ModModels",
    // "scripts/ModModels"} becomes {"scripts/ModModels", "a/ModModels"}. CheckModModels uses the
    // front element.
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
    // Always the folder beside the executable, even when the models being listed were found
    // elsewhere: the verdict is on the path the game would use once the folder is in place. Needs
    // exeWindows and lastSlash, so call it only when pathsOk is true.
    std::u16string dir = c.exeWindows.substr(0, c.lastSlash + 1) + u"ModModels\\";
    const std::u16string mdl = dir + Utf16Of(mdlName);
    if (mdl.size() > kMaxPath) {
        why = "the model path is " + Units(mdl.size()) + ", over 259";
        return kModelPathTooLongMessage;
    }
    std::u16string tex = mdl;
    const std::u16string* paths[] = {&mdl, &tex};
    // Swaps the last four units whatever their letter case, so "tree.MDL" gives "tree.tex". The
    // name must end in a four-unit extension such as ".mdl". `paths` holds the addresses of the
    // two strings, so the loop sees the replaced text.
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
        // Not covered by the unit test above: in a double-byte code page one UTF-16 unit can take
        // two bytes, so a path of 200 units with 80 such characters needs 280 bytes. The refusal
        // carries the same message as an unencodable character, and `why` tells the two apart.
        if (bytes > kMaxPath) {
            why = std::string("the ") + which + " path is " + std::to_string(bytes) + " bytes in code page " +
                  std::to_string(cp) + ", over 259";
            return kUnencodablePathMessage;
        }
    }
    return nullptr;
}

// `dir` is the relative path used for reading, `shownDir` the form printed. They are separate
// parameters because a ModModels folder found elsewhere is read where it lies.
void ListModels(Context& c, const std::string& dir, const std::string& shownDir) {
    std::vector<DirEntry> entries;
    {
        std::vector<InstallEntry> listed;
        if (!c.src.List(dir, listed)) {
            c.Add("ModModels", Level::Fix, TextName(shownDir) + ": cannot list the folder",
                  "Make the ModModels folder readable.");
            return;
        }
        // Converted to the entry type that SortEntries, PlanPairs and TexCount work on. Sorting
        // comes before planning because the order of the pairs decides the menu numbers and which
        // pairs fall beyond kMaxEntries.
        for (const InstallEntry& e : listed) entries.push_back({e.name, e.regular, e.folder});
        SortEntries(entries);
    }
    std::vector<PairNames> pairs = PlanPairs(entries);
    // Pairs past kMaxEntries are counted in the menu's line but get neither a label nor a verdict,
    // since the menu would not offer them. The Warn at the end reports them.
    const auto listed = static_cast<std::uint32_t>(std::min<std::size_t>(pairs.size(), kMaxEntries));
    const std::string counts = CountsLine(static_cast<std::uint32_t>(pairs.size()), TexCount(entries), listed);
    c.Add("menu", Level::Info, "\"" + counts + "\"", {}, JsonMember("counts", counts));
    for (std::size_t i = 0; i < listed; ++i) {
        c.Add("menu", Level::Info, "entry " + std::to_string(i + 1) + ": \"" + MenuLabel(pairs[i].mdlName) + "\"", {},
              JsonMember("label", MenuLabel(pairs[i].mdlName)));
    }
    if (pairs.empty()) {
        c.Add("ModModels", Level::Fix, TextName(shownDir) + ": no MDL files, so the menu lists nothing to spawn",
              "Put model pairs (NAME.mdl and NAME.tex) directly in the ModModels folder beside the game.");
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
    const Options opt{c.opt.json, false};
    for (std::size_t i = 0; i < listed; ++i) {
        PairNames& names = pairs[i];
        std::string why;
        // The path is tested before any file is read, and a refused pair is not judged on content:
        // the game would stop at the same point. When pathsOk is false the test is skipped and the
        // content alone decides.
        if (const char* message = c.pathsOk ? PathRefusal(c, names.mdlName, why) : nullptr) {
            const std::string shown = JoinForDisplay(shownDir, names.mdlName);
            c.Add("pair", Level::Fix, TextName(shown) + ": rejected: " + message + " (" + why + ")",
                  "Rename " + names.mdlName + " (or move the game to a shorter folder): the game would answer \"" +
                      message + "\"",
                  JsonMember("path", shown) + ",\"pairOk\":false" + JsonMember("message", message) +
                      JsonMember("codePage", cp));
            continue;
        }
        std::vector<std::uint8_t> mdlBytes;
        std::vector<std::uint8_t> texBytes;
        FileBytes mdl;
        FileBytes tex;
        mdl.read = c.src.ReadPair(Join(dir, names.mdlName), mdlBytes);
        // A model without a partner needs no read; its missing texture goes to JudgePair as a
        // status like any other.
        tex.read = names.havePartner ? c.src.ReadPair(Join(dir, names.texName), texBytes) : ReadStatus::Missing;
        // Pointers are taken after both reads, because filling a vector may move its storage. They
        // borrow from mdlBytes and texBytes, which must stay alive and untouched until the pair
        // has been judged.
        mdl.data = mdlBytes.data();
        mdl.size = mdlBytes.size();
        tex.data = texBytes.data();
        tex.size = texBytes.size();
        const PairOutcome pair = JudgePair(shownDir, names, mdl, tex, false);
        std::string lines;
        std::string ignored;
        const Status status = FormatPair(pair, opt, lines, ignored);
        // The folder check's own lines, one finding each.
        std::size_t start = 0;
        // Each line of the formatted report becomes its own finding with the pair's level and fix.
        // A last line without a newline is kept, and a final newline adds no empty finding.
        while (start < lines.size()) {
            std::size_t end = lines.find('\n', start);
            if (end == std::string::npos) end = lines.size();
            const std::string line = lines.substr(start, end - start);
            start = end + 1;
            const Level level = status == kAcceptable ? Level::Ok : Level::Fix;
            const std::string fix = pair.message == nullptr ? std::string()
                                                            : "Mend the pair " + names.mdlName +
                                                                  ": the game would answer \"" + pair.message +
                                                                  "\" (quenmarl-check --why on the ModModels folder "
                                                                  "names the reason).";
            // In JSON mode the line is spliced in unquoted as the value of "result", so it must be
            // valid JSON already. The text is left empty, and FormatInstall then leaves out the
            // "text" member.
            if (c.opt.json) {
                c.Add("pair", level, {}, fix, ",\"result\":" + line);
            } else {
                c.Add("pair", level, line, fix);
            }
        }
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
        ListModels(c, beside->name, shown);
        return;
    }
    // Tested before the search elsewhere: as long as a plain file holds the name, a folder of that
    // name cannot be put beside the game, so replacing the file is the first thing to do.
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
    // The Fix above is already recorded when the pairs are listed, so the verdict tells the user
    // to move the folder before it mentions any bad pair.
    ListModels(c, elsewhere.front(), JoinForDisplay(c.given, at));
}

void ShowLog(Context& c, std::uint64_t size, const std::string& tail, const std::string& shown) {
    // Nonzero when the tail starts somewhere inside the log. A log of 70,000 bytes read with a
    // tail of 65,536 gives 4,464, and the text up to the first newline is then dropped so that
    // half a line is not taken for a message.
    const std::uint64_t from = size > tail.size() ? size - tail.size() : 0;
    std::vector<std::string> lines;
    std::size_t start = 0;
    if (from > 0) {  // the first piece is part of a line
        const std::size_t nl = tail.find('\n');
        start = nl == std::string::npos ? tail.size() : nl + 1;
    }
    // Splits on '\n' and strips one '\r', so both line endings work. A last line without a newline
    // counts, a final newline adds no empty line, and blank lines in between are kept and count
    // towards the ten.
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
    // With 25 lines this starts at index 15 and shows 15 to 24, oldest first.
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
        // Set even when the file could not be read: the log exists, so the closing line that says
        // there is none would be false.
        any = true;
    }
    const std::string windows = Utf8OfUnits(c.exeWindows);
    // The size is tested first because substr(2) throws on a shorter string, and the path is empty
    // when no executable was found. Position 2 is just after the drive and colon; 15 and 21 are
    // the lengths of the two folder names with both backslashes. The closing backslash keeps a
    // folder such as "\Program Files Old\" from matching.
    const bool programFiles = windows.size() > 3 && (Lower(windows.substr(2, 15)) == "\\program files\\" ||
                                                     Lower(windows.substr(2, 21)) == "\\program files (x86)\\");
    if (programFiles && c.lastSlash > 3) {
        // Windows keeps a program's writes under Program Files in the user's VirtualStore.
        std::string shown;
        std::uint64_t size = 0;
        std::string tail;
        // 2 means a log was read and goes through the same display as the one beside the game, 1
        // that the folder could be looked at but holds no copy, with `shown` naming the place.
        // Other values mean that it could not be looked at here.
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

// These words are part of the JSON output, so programs that read it depend on them. The return
// after the switch covers a value outside the four.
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

// Returns false, with `findings` emptied, when the game's folder itself cannot be listed; problems
// met later become findings and the result is still true. An empty `exeGiven` means that every
// executable in the folder is tried.
bool CheckInstallFolder(InstallSource& source, const std::string& given, const std::string& exeGiven,
                        const InstallOptions& opt, std::vector<Finding>& findings) {
    findings.clear();
    Context c(source, opt, findings, given);
    if (!source.List(std::string(), c.entries)) return false;
    // CheckGames must run first and CheckPaths second, as the others use the executable and its
    // path. CheckPlugin has to precede CheckModModels, which ranks misplaced folders by where
    // copies of the plug-in were found.
    CheckGames(c, !exeGiven.empty(), exeGiven);
    CheckPaths(c);
    CheckLoader(c);
    CheckPlugin(c);
    CheckModModels(c);
    CheckLog(c);
    return true;
}

std::u16string Utf16OfUtf8(std::string_view utf8) { return Utf16Of(utf8); }

// Writes one line for each finding and a verdict line last. The verdict depends on Fix findings
// alone: warnings leave it "ready" with status 0, while a single Fix gives status 1. Where there
// are several, the user is told the earliest one, since later problems often follow from it.
std::string FormatInstall(const std::vector<Finding>& findings, const InstallOptions& opt, int& status) {
    std::string out;
    const Finding* first = nullptr;
    for (const Finding& f : findings) {
        if (first == nullptr && f.level == Level::Fix) first = &f;
        if (opt.json) {
            // f.json is appended as it stands: it is either empty or starts with a comma, which is
            // why "check" and "level" are written first and the closing brace last. Each object
            // takes one line, so the output can be read line by line.
            out += "{\"check\":" + JsonString(f.check) + ",\"level\":\"" + LevelKey(f.level) + "\"";
            if (!f.text.empty()) out += ",\"text\":" + JsonString(f.text);
            out += f.json + "}\n";
        } else {
            out += f.check + ": " + (f.level == Level::Warn ? "warning: " : "") +
                   (f.level == Level::Fix ? "to fix: " : "") + f.text + "\n";
        }
    }
    if (opt.json) {
        out += std::string("{\"check\":\"verdict\",\"ready\":") + (first == nullptr ? "true" : "false");
        if (first != nullptr) out += ",\"fix\":" + JsonString(first->fix) + ",\"from\":" + JsonString(first->check);
        out += "}\n";
    } else if (first == nullptr) {
        out += "verdict: ready\n";
    } else {
        out += "verdict: fix this first: " + TextName(first->fix) + "\n";
    }
    status = first == nullptr ? 0 : 1;
    return out;
}

}  // namespace qelcheck
