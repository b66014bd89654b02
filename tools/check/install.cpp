#include "install.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "check.h"
#include "codepage.h"
#include "core.h"
#include "game.h"
#include "json.h"
#include "pe.h"

namespace fs = std::filesystem;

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
constexpr std::size_t kLogLines = 10;
// The sub-folders of the game's folder where loaders commonly look for plug-ins.
constexpr const char* kPluginFolders[] = {"scripts", "plugins"};
constexpr char kPluginName[] = "Quenmarl.asi";

// DLL names that Windows maps from its own folder whatever lies beside a program (the
// KnownDLLs list of current Windows versions, lower case).
constexpr const char* kKnownDlls[] = {
    "advapi32.dll", "clbcatq.dll",  "combase.dll",  "comdlg32.dll", "coml2.dll",    "difxapi.dll",
    "gdi32.dll",    "gdiplus.dll",  "imagehlp.dll", "imm32.dll",    "kernel32.dll", "kernelbase.dll",
    "msctf.dll",    "msvcrt.dll",   "normaliz.dll", "nsi.dll",      "ntdll.dll",    "ole32.dll",
    "oleaut32.dll", "psapi.dll",    "rpcrt4.dll",   "sechost.dll",  "setupapi.dll", "shcore.dll",
    "shell32.dll",  "shlwapi.dll",  "user32.dll",   "wldap32.dll",  "wow64.dll",    "wow64cpu.dll",
    "wow64win.dll", "ws2_32.dll"};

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

std::string NameOf(const fs::path& p) {
    const auto u8 = p.filename().u8string();
    return std::string(u8.begin(), u8.end());
}

std::string Utf8Of(const fs::path& p) {
    const auto u8 = p.u8string();
    return std::string(u8.begin(), u8.end());
}

// UTF-8 to UTF-16; a byte that is not part of valid UTF-8 becomes U+FFFD, which no ANSI code
// page holds.
std::u16string Utf16Of(std::string_view s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        const std::size_t n = qeljson::Utf8Sequence(s, i, cp);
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

// The folder being checked and the rule that no link leads out of it.
class Tree {
public:
    explicit Tree(const fs::path& root) {
        std::error_code ec;
        root_ = fs::weakly_canonical(root, ec);
        if (ec) root_ = root;
    }

    // True when `p` (inside the folder by its name) stays inside it after its links are resolved.
    bool Inside(const fs::path& p) const {
        std::error_code ec;
        const fs::file_status link = fs::symlink_status(p, ec);
        if (ec) return false;
        if (!fs::is_symlink(link)) return true;
        const fs::path target = fs::canonical(p, ec);
        if (ec) return false;
        auto r = root_.begin();
        auto t = target.begin();
        for (; r != root_.end(); ++r, ++t) {
            if (t == target.end() || *r != *t) return false;
        }
        return true;
    }

    struct Entry {
        std::string name;
        bool regular = false;
        bool folder = false;
    };

    // The direct entries of `dir`, sorted by name bytes; a link that leads out counts as neither
    // a file nor a folder. False when the folder cannot be listed.
    bool List(const fs::path& dir, std::vector<Entry>& entries) const {
        entries.clear();
        std::error_code ec;
        fs::directory_iterator it(dir, ec);
        if (ec) return false;
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) return false;
            Entry e;
            e.name = NameOf(it->path());
            std::error_code typeEc;
            const bool link = it->is_symlink(typeEc);
            if (!link || Inside(it->path())) {
                e.regular = it->is_regular_file(typeEc) && !typeEc;
                e.folder = !e.regular && it->is_directory(typeEc) && !typeEc;
            }
            entries.push_back(std::move(e));
        }
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
        return !ec;
    }

private:
    fs::path root_;
};

// The entry named `wanted` ignoring ASCII case (an exact match first), of the kind asked for.
const Tree::Entry* Find(const std::vector<Tree::Entry>& entries, const std::string& wanted, bool folder) {
    const Tree::Entry* best = nullptr;
    for (const Tree::Entry& e : entries) {
        if ((folder ? e.folder : e.regular) && EqualIgnoringAsciiCase(e.name, wanted)) {
            if (e.name == wanted) return &e;
            if (best == nullptr) best = &e;
        }
    }
    return best;
}

// Reads a whole file of at most `limit` bytes, after the file-system checks of the checker.
ReadStatus ReadBounded(const Tree& tree, const fs::path& p, std::uintmax_t limit, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    if (!tree.Inside(p)) return ReadStatus::NotAFile;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(p, ec);
    if (ec) return ReadStatus::Failed;
    if (size > limit) return ReadStatus::TooLarge;
    if (size == 0) return ReadStatus::Empty;
    std::ifstream in(p, std::ios::binary);
    bytes.resize(static_cast<std::size_t>(size));
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)) ||
        static_cast<std::uintmax_t>(in.gcount()) != size) {
        bytes.clear();
        return ReadStatus::Failed;
    }
    return ReadStatus::Ok;
}

std::string JsonMember(const char* key, const std::string& text) {
    return std::string(",\"") + key + "\":" + JsonString(text);
}

std::string JsonMember(const char* key, std::size_t n) {
    return std::string(",\"") + key + "\":" + std::to_string(n);
}

struct Context {
    Context(const InstallOptions& o, std::vector<Finding>& f, const fs::path& dir, std::string shownDir)
        : opt(o), out(f), tree(dir), given(std::move(shownDir)), folder(dir) {}
    const InstallOptions& opt;
    std::vector<Finding>& out;
    Tree tree;
    std::string given;     // the folder as the user wrote it (or the executable's folder)
    fs::path folder;       // the game's folder
    bool haveExe = false;  // an executable to judge the rest by
    fs::path exe;
    std::string exeName;
    std::vector<std::uint8_t> exeBytes;
    std::u16string exeWindows;  // the executable's path as the game sees it
    std::size_t lastSlash = 0;  // its index in exeWindows
    bool pathsOk = false;       // the plug-in gets as far as the listing
    std::vector<Tree::Entry> entries;  // of the game's folder
    std::vector<fs::path> pluginFolders;  // where copies of the plug-in were found

    void Add(const char* check, Level level, std::string text, std::string fix = {}, std::string json = {}) {
        out.push_back({check, level, std::move(text), std::move(fix), std::move(json)});
    }
    std::string Shown(const std::string& name) const { return TextName(JoinForDisplay(given, name)); }
};

// 1. Every executable directly in the folder through the build check.
void CheckGames(Context& c, bool givenFile, const std::string& givenName) {
    std::vector<std::string> names;
    if (givenFile) {
        names.push_back(givenName);
    } else {
        for (const Tree::Entry& e : c.entries) {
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
        const fs::path p = c.folder / fs::u8path(name);
        std::vector<std::uint8_t> bytes;
        const ReadStatus read = ReadBounded(c.tree, p, kMaxGameFileSize, bytes);
        if (read != ReadStatus::Ok) {
            c.Add("game", Level::Info,
                  c.Shown(name) + ": cannot be read (" + ReadStatusText(read) + "), so it was not checked",
                  {}, JsonMember("file", name) + JsonMember("read", ReadStatusKey(read)));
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
                c.exe = p;
                c.exeName = name;
                c.exeBytes = std::move(bytes);
            }
        } else {
            c.Add("game", Level::Info, c.Shown(name) + ": not the supported build: " + sentence, {}, json);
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
        if (!firstRead.empty()) {
            c.haveExe = true;
            c.exe = c.folder / fs::u8path(firstRead);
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
    std::error_code ec;
    c.exeWindows = WindowsPathOf(fs::absolute(c.exe, ec));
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
              "executable path " + shown + " (" + as + "): " + Units(n) + ", over the 259 the plug-in takes: it "
              "stays inactive and silent",
              "Move the game to a folder with a shorter path: its executable's path is " + Units(n) +
                  " long and must be at most 259.",
              exeJson + JsonMember("limit", kMaxPath));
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
        return;
    }
    c.Add("paths", Level::Ok, "ModModels folder path: " + Units(dir) + " of at most 259", {}, dirJson);
    const std::size_t pattern = dir + kPatternUnits;
    const std::string patternJson = JsonMember("units", pattern) + JsonMember("limit", kMaxPath);
    if (pattern > kMaxPath) {
        c.Add("paths", Level::Fix,
              "ModModels search pattern: " + Units(pattern) + " (the folder and \"\\*.mdl\"), over 259: the menu "
              "opens but never lists any model",
              "Move the game to a folder with a shorter path: the game's folder is " + Units(p) +
                  " long; for the menu to list models it must be at most 243.",
              patternJson);
    } else {
        c.Add("paths", Level::Ok, "ModModels search pattern: " + Units(pattern) + " of at most 259", {},
              patternJson);
        c.pathsOk = true;
    }
    // The folder's part of every pair's path goes to the game in the ANSI code page too.
    const unsigned cp = EffectiveCodePage(c.opt.codePage);
    const std::u16string modModels = c.exeWindows.substr(0, p + 1) + u"ModModels\\";
    std::size_t ansi = 0;
    if (!AnsiLength(modModels, c.opt.codePage, ansi)) {
        c.Add("paths", Level::Fix,
              "ModModels folder path in code page " + std::to_string(cp) + ": it has a character that this code "
              "page cannot hold exactly: every pair gets \"File path is unsupported by the game's local "
              "encoding.\"",
              "Move the game to a folder whose path has only characters of the game's Windows language (code "
              "page " + std::to_string(cp) + "), such as plain letters and digits.",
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
              "log path: " + Units(log) + " (the ModModels folder and \"\\..\\Quenmarl.log\"), over 259: the menu "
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
        const Tree::Entry* e = Find(c.entries, import, false);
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
    if (usable > 0) {
        c.Add("loader", Level::Info,
              "whether it loads .asi modules, this check cannot tell; a loader can also come in other ways "
              "(a launcher, another DLL loaded later) that it cannot see");
        return;
    }
    const std::string seen = std::to_string(info.imports.size()) + " imported DLL" +
                             (info.imports.size() == 1 ? "" : "s");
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
    struct Copy {
        std::string shown;
        fs::path path;
        fs::path dir;
    };
    std::vector<Copy> copies;
    if (const Tree::Entry* e = Find(c.entries, kPluginName, false)) {
        copies.push_back({e->name, c.folder / fs::u8path(e->name), c.folder});
    }
    for (const char* sub : kPluginFolders) {
        const Tree::Entry* dir = Find(c.entries, sub, true);
        if (dir == nullptr) continue;
        std::vector<Tree::Entry> inner;
        const fs::path d = c.folder / fs::u8path(dir->name);
        if (!c.tree.List(d, inner)) {
            c.Add("plug-in", Level::Info, c.Shown(dir->name) + ": cannot list the folder, so it was not searched");
            continue;
        }
        if (const Tree::Entry* e = Find(inner, kPluginName, false)) {
#ifdef _WIN32
            const char* sep = "\\";
#else
            const char* sep = "/";
#endif
            copies.push_back({dir->name + sep + e->name, d / fs::u8path(e->name), d});
        }
    }
    if (copies.empty()) {
        c.Add("plug-in", Level::Fix,
              "no Quenmarl.asi beside the game nor in its scripts or plugins folder: nothing can load it",
              "Copy Quenmarl.asi beside the game's executable (or where your plug-in loader looks for plug-ins).");
        return;
    }
    for (const Copy& copy : copies) {
        c.pluginFolders.push_back(copy.dir);
        std::vector<std::uint8_t> bytes;
        const ReadStatus read = ReadBounded(c.tree, copy.path, kMaxGameFileSize, bytes);
        const std::string shown = c.Shown(copy.shown);
        const std::string json = JsonMember("file", copy.shown);
        if (read != ReadStatus::Ok) {
            c.Add("plug-in", Level::Fix, shown + ": cannot be read (" + std::string(ReadStatusText(read)) + ")",
                  "Copy Quenmarl.asi again from the release zip: " + copy.shown + " cannot be read.",
                  json + JsonMember("read", ReadStatusKey(read)));
            continue;
        }
        const PeInfo info = ReadPe(bytes.data(), bytes.size());
        std::string version = "no version resource";
        if (info.haveVersion) {
            version = "version " + std::to_string(info.version[0]) + "." + std::to_string(info.version[1]) + "." +
                      std::to_string(info.version[2]) + "." + std::to_string(info.version[3]);
        }
        std::string wrong;
        if (!info.isPe) {
            wrong = "not a Windows module at all";
        } else if (info.machine != 0x14C || info.magic != 0x10B) {
            wrong = "not a 32-bit module (the game is 32-bit)";
        } else if (info.cutShort) {
            wrong = "cut short: the file ends after " + std::to_string(bytes.size()) + " bytes, before the data its "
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
                  "Download the release again and copy its Quenmarl.asi: " + copy.shown + " is damaged or not "
                  "the plug-in.",
                  full);
        } else {
            c.Add("plug-in", Level::Ok, shown + ": " + version + ", a 32-bit DLL that exports InitializeASI", {},
                  full);
        }
    }
    if (copies.size() > 1) {
        c.Add("plug-in", Level::Warn,
              std::to_string(copies.size()) + " copies of Quenmarl.asi: a loader may load more than one; keep "
              "only the one beside the game (or where your loader looks)",
              {}, JsonMember("copies", copies.size()));
    }
}

// The ModModels folders under the game's folder, when none is beside the executable: beside a
// copy of the plug-in first, then anywhere else, without following links.
std::vector<fs::path> FindElsewhere(Context& c) {
    std::vector<fs::path> found;
    std::error_code ec;
    fs::recursive_directory_iterator it(c.folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code typeEc;
        if (it->is_symlink(typeEc)) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_directory(typeEc) && EqualIgnoringAsciiCase(NameOf(it->path()), "ModModels")) {
            found.push_back(it->path());
            it.disable_recursion_pending();
        }
    }
    std::stable_sort(found.begin(), found.end(), [&](const fs::path& a, const fs::path& b) {
        const auto besidePlugin = [&](const fs::path& p) {
            return std::find(c.pluginFolders.begin(), c.pluginFolders.end(), p.parent_path()) !=
                   c.pluginFolders.end();
        };
        return besidePlugin(a) && !besidePlugin(b);
    });
    return found;
}

std::string Relative(const Context& c, const fs::path& p) {
    std::error_code ec;
    const fs::path rel = fs::relative(p, c.folder, ec);
    fs::path shown = rel;
    return ec ? Utf8Of(p) : Utf8Of(shown.make_preferred());
}

// A pair's paths as the plug-in forms them before it reads anything: the model path in 260
// wide characters, then both paths in the ANSI code page within 260 bytes. Null when they pass.
const char* PathRefusal(const Context& c, const std::string& mdlName, std::string& why) {
    std::u16string dir = c.exeWindows.substr(0, c.lastSlash + 1) + u"ModModels\\";
    const std::u16string mdl = dir + Utf16Of(mdlName);
    if (mdl.size() > kMaxPath) {
        why = "the model path is " + Units(mdl.size()) + ", over 259";
        return "The model path is too long.";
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
            return "File path is unsupported by the game's local encoding.";
        }
        if (bytes > kMaxPath) {
            why = std::string("the ") + which + " path is " + std::to_string(bytes) + " bytes in code page " +
                  std::to_string(cp) + ", over 259";
            return "File path is unsupported by the game's local encoding.";
        }
    }
    return nullptr;
}

void ListModels(Context& c, const fs::path& dir, const std::string& shownDir) {
    std::vector<DirEntry> entries;
    {
        std::vector<Tree::Entry> listed;
        if (!c.tree.List(dir, listed)) {
            c.Add("ModModels", Level::Fix, TextName(shownDir) + ": cannot list the folder",
                  "Make the ModModels folder readable.");
            return;
        }
        for (const Tree::Entry& e : listed) entries.push_back({e.name, e.regular, e.folder});
        SortEntries(entries);
    }
    std::vector<PairNames> pairs = PlanPairs(entries);
    const auto listed = static_cast<std::uint32_t>(std::min(pairs.size(), kMaxEntries));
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
        const std::string source = c.opt.codePage == 0 ? "the default; name the player's with --codepage"
                                                       : "named with --codepage";
#endif
        c.Add("ModModels", Level::Info,
              "each pair's paths are measured in UTF-16 units and converted as the game converts them, with code "
              "page " + std::to_string(cp) + " (" + source + ")",
              {}, JsonMember("codePage", cp));
    }
    const Options opt{c.opt.json, false};
    for (std::size_t i = 0; i < listed; ++i) {
        PairNames& names = pairs[i];
        std::string why;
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
        mdl.read = c.tree.Inside(dir / fs::u8path(names.mdlName)) ? ReadWholeFile(dir / fs::u8path(names.mdlName), mdlBytes)
                                                                  : ReadStatus::NotAFile;
        tex.read = !names.havePartner ? ReadStatus::Missing
                   : c.tree.Inside(dir / fs::u8path(names.texName))
                       ? ReadWholeFile(dir / fs::u8path(names.texName), texBytes)
                       : ReadStatus::NotAFile;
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
        while (start < lines.size()) {
            std::size_t end = lines.find('\n', start);
            if (end == std::string::npos) end = lines.size();
            const std::string line = lines.substr(start, end - start);
            start = end + 1;
            const Level level = status == kAcceptable ? Level::Ok : Level::Fix;
            const std::string fix = pair.message == nullptr
                                        ? std::string()
                                        : "Mend the pair " + names.mdlName + ": the game would answer \"" +
                                              pair.message + "\" (quenmarl-check --why on the ModModels folder "
                                              "names the reason).";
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
    const Tree::Entry* beside = Find(c.entries, "ModModels", true);
    if (beside != nullptr) {
        const std::string shown = JoinForDisplay(c.given, beside->name);
        c.Add("ModModels", Level::Ok, TextName(shown) + ": beside the game, where the plug-in looks for it");
        ListModels(c, c.folder / fs::u8path(beside->name), shown);
        return;
    }
    if (const Tree::Entry* file = Find(c.entries, "ModModels", false)) {
        c.Add("ModModels", Level::Fix,
              c.Shown(file->name) + ": a file, not a folder: the plug-in lists nothing from it",
              "Replace the file " + file->name + " beside the game by a folder named ModModels with the model "
              "pairs in it.");
        return;
    }
    const std::vector<fs::path> elsewhere = FindElsewhere(c);
    if (elsewhere.empty()) {
        c.Add("ModModels", Level::Fix,
              "no ModModels folder beside the game: the menu opens but lists no model",
              "Make a folder named ModModels beside the game's executable and put model pairs in it.");
        return;
    }
    const std::string at = Relative(c, elsewhere.front());
    const std::string must = JoinForDisplay(c.given, "ModModels");
    c.Add("ModModels", Level::Fix,
          TextName(JoinForDisplay(c.given, at)) + ": a ModModels folder, but not beside the game: the plug-in looks "
          "only in " + TextName(must) + ", so the menu lists nothing; the listing below is what it shows once moved",
          "Move the ModModels folder from " + at + " to beside the game's executable (" + must + ").",
          JsonMember("found", at) + JsonMember("expected", must));
    ListModels(c, elsewhere.front(), JoinForDisplay(c.given, at));
}

// The plug-in's log messages and what each means, for the last lines of the log.
struct Meaning {
    const char* prefix;
    const char* suffix;  // the text after a number or a name; null when the message is fixed
    const char* means;
};

constexpr Meaning kMeanings[] = {
    {"Select the MDL entry to spawn its character.", nullptr, "the chosen entry's name does not end in .mdl"},
    {"No active hunter template was found in this level.", nullptr,
     "the level has no hunter-type character to copy: try another level"},
    {"NPC limit reached or player not ready.", nullptr,
     "12 NPCs were spawned in that level, or the player was not yet in control"},
    {"This pair failed to load. Restart the game to retry it.", nullptr,
     "the engine failed to load this pair earlier in that session"},
    {"Model cache is full. Restart the game to clear it.", nullptr, "twelve pairs were loaded or failed in that session"},
    {"The model path is too long.", nullptr,
     "the game folder, ModModels and the file name exceed 259 characters: use a shorter name or folder"},
    {"File path is unsupported by the game's local encoding.", nullptr,
     "a character of the path is not in the game's Windows code page: rename with plain letters"},
    {UnreadablePairMessage, nullptr, "NAME.mdl or its NAME.tex was missing, empty, too large or unreadable"},
    {RejectedPairMessage, nullptr, "the validators refused the model or its archive"},
    {"The engine could not load this model pair.", nullptr, "the files passed the checks but the engine refused them"},
    {"Loaded ModModels archive, internal model ", ".", "the engine loaded the pair: the plug-in works"},
    {"Static NPC spawned. HP ", ".", "an NPC was spawned: the plug-in works"},
    {"Hunter spawned with a hunt-player goal. HP ", ".", "a hunter was spawned: the plug-in works"},
    {"NPC spawned. A leader or player AI target is unavailable. HP ", ".",
     "an NPC was spawned, but without the hunter set-up in that level"},
    {"NPC spawned. The engine did not initialize motion state. HP ", ".",
     "an NPC was spawned, but the game gave it no motion state"},
    {"The engine refused to create this NPC.", nullptr, "the model loaded, but the game did not create the NPC"},
};

const char* MeaningOf(const std::string& line) {
    for (const Meaning& m : kMeanings) {
        const std::string prefix = m.prefix;
        if (m.suffix == nullptr) {
            if (line == prefix) return m.means;
            continue;
        }
        const std::string suffix = m.suffix;
        if (line.size() > prefix.size() + suffix.size() && line.compare(0, prefix.size(), prefix) == 0 &&
            line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0) {
            return m.means;
        }
    }
    return nullptr;
}

void ShowLog(Context& c, const fs::path& path, const std::string& shown) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || !c.tree.Inside(path)) {
        c.Add("log", Level::Info, TextName(shown) + ": cannot be read");
        return;
    }
    std::ifstream in(path, std::ios::binary);
    const std::uintmax_t from = size > kLogTail ? size - kLogTail : 0;
    std::string tail(static_cast<std::size_t>(size - from), '\0');
    in.seekg(static_cast<std::streamoff>(from));
    if (!in || !in.read(tail.data(), static_cast<std::streamsize>(tail.size()))) {
        c.Add("log", Level::Info, TextName(shown) + ": cannot be read");
        return;
    }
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
              (lines.size() > kLogLines ? "; its last " + std::to_string(kLogLines) + " lines:" : "; its lines:"),
          {}, JsonMember("file", shown) + JsonMember("bytes", static_cast<std::size_t>(size)));
    const std::size_t first = lines.size() > kLogLines ? lines.size() - kLogLines : 0;
    for (std::size_t i = first; i < lines.size(); ++i) {
        const char* means = MeaningOf(lines[i]);
        c.Add("log", Level::Info,
              "\"" + TextName(lines[i]) + "\": " + (means != nullptr ? means : "not a message of this plug-in"), {},
              JsonMember("line", lines[i]) + JsonMember("means", means != nullptr ? means : ""));
    }
}

// 6. Quenmarl.log beside the executable, and its copy in the VirtualStore folder.
void CheckLog(Context& c) {
    bool any = false;
    if (const Tree::Entry* e = Find(c.entries, "Quenmarl.log", false)) {
        ShowLog(c, c.folder / fs::u8path(e->name), JoinForDisplay(c.given, e->name));
        any = true;
    }
    const std::string windows = Utf8OfUnits(c.exeWindows);
    const bool programFiles = windows.size() > 3 && (Lower(windows.substr(2, 15)) == "\\program files\\" ||
                                                     Lower(windows.substr(2, 21)) == "\\program files (x86)\\");
    if (programFiles) {
#ifdef _WIN32
        // Windows keeps a program's writes under Program Files in the user's VirtualStore.
        const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
        if (local != nullptr && c.lastSlash > 3) {
            const std::string folder = windows.substr(3, c.lastSlash - 3);
            const fs::path store = fs::path(local) / "VirtualStore" / fs::u8path(folder) / "Quenmarl.log";
            std::error_code ec;
            if (fs::is_regular_file(store, ec)) {
                ShowLog(c, store, Utf8Of(store));
                any = true;
            } else {
                c.Add("log", Level::Info, "no copy in the VirtualStore folder (" + TextName(Utf8Of(store)) + ")");
            }
        }
#else
        c.Add("log", Level::Info,
              "the game is under Program Files: on Windows its log may be in the user's VirtualStore folder, which "
              "this check sees only as quenmarl-check.exe on Windows");
#endif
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

std::u16string WindowsPathOf(const fs::path& path) {
#ifdef _WIN32
    std::wstring wide = path.lexically_normal().wstring();
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    return std::u16string(wide.begin(), wide.end());
#else
    const fs::path normal = path.lexically_normal();
    // Inside a Wine prefix, drive C: is its drive_c folder; everything else is drive Z:, the root.
    std::string rest;
    std::string drive = "Z:";
    bool inDriveC = false;
    for (const fs::path& part : normal) {
        const std::string s = Utf8Of(part);
        if (s == "/") continue;
        if (!inDriveC && s == "drive_c") {
            inDriveC = true;
            drive = "C:";
            rest.clear();
            continue;
        }
        if (s.empty()) continue;
        rest += "\\" + s;
    }
    if (rest.empty()) rest = "\\";
    return Utf16Of(drive + rest);
#endif
}

bool CheckInstall(const std::string& given, const InstallOptions& opt, std::vector<Finding>& findings,
                  std::string& error) {
    findings.clear();
    const fs::path path = fs::u8path(given);
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec || !fs::exists(st)) {
        error = TextName(given) + ": no such file or folder";
        return false;
    }
    const bool isFile = fs::is_regular_file(st);
    if (!isFile && !fs::is_directory(st)) {
        error = TextName(given) + ": not a file or a folder";
        return false;
    }
    fs::path folder = isFile ? fs::absolute(path, ec).parent_path() : path;
    std::string shownFolder = given;
    if (isFile) {
        const fs::path parent = path.parent_path();
        shownFolder = parent.empty() ? std::string(".") : Utf8Of(parent);
        if (parent.empty()) folder = fs::path(".");
    }
    Context c(opt, findings, folder, shownFolder);
    if (!c.tree.List(folder, c.entries)) {
        error = TextName(shownFolder) + ": cannot list the folder";
        return false;
    }
    CheckGames(c, isFile, NameOf(path));
    CheckPaths(c);
    CheckLoader(c);
    CheckPlugin(c);
    CheckModModels(c);
    CheckLog(c);
    return true;
}

int WriteInstall(const std::vector<Finding>& findings, const InstallOptions& opt, std::ostream& out) {
    const Finding* first = nullptr;
    for (const Finding& f : findings) {
        if (first == nullptr && f.level == Level::Fix) first = &f;
        if (opt.json) {
            out << "{\"check\":" << JsonString(f.check) << ",\"level\":\"" << LevelKey(f.level) << "\"";
            if (!f.text.empty()) out << ",\"text\":" << JsonString(f.text);
            out << f.json << "}\n";
        } else {
            out << f.check << ": " << (f.level == Level::Warn ? "warning: " : "")
                << (f.level == Level::Fix ? "to fix: " : "") << f.text << "\n";
        }
    }
    if (opt.json) {
        out << "{\"check\":\"verdict\",\"ready\":" << (first == nullptr ? "true" : "false");
        if (first != nullptr) out << ",\"fix\":" << JsonString(first->fix) << ",\"from\":" << JsonString(first->check);
        out << "}\n";
    } else if (first == nullptr) {
        out << "verdict: ready\n";
    } else {
        out << "verdict: fix this first: " << TextName(first->fix) << "\n";
    }
    return first == nullptr ? 0 : 1;
}

bool RunInstallCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, int& status) {
    if (std::find(args.begin(), std::find(args.begin(), args.end(), std::string("--")), std::string("--install")) ==
        std::find(args.begin(), args.end(), std::string("--"))) {
        return false;
    }
    const auto usage = [&](const std::string& why) {
        err << "quenmarl-check: " << why << " (see --help)\n";
        status = 2;
        return true;
    };
    InstallOptions opt;
    std::string path;
    bool havePath = false;
    bool haveCodePage = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--json") {
            opt.json = true;
        } else if (arg == "--install") {
            if (havePath) return usage("--install takes one game folder or executable");
            if (i + 1 >= args.size()) return usage("--install needs the game's folder or executable");
            path = args[++i];
            havePath = true;
        } else if (arg == "--codepage") {
            if (haveCodePage) return usage("--codepage is given twice");
            if (i + 1 >= args.size()) return usage("--codepage needs a number, such as 1252");
            const std::string& value = args[++i];
            char* end = nullptr;
            const unsigned long n = std::strtoul(value.c_str(), &end, 10);
            if (value.empty() || value[0] < '0' || value[0] > '9' || *end != '\0' || n == 0 || n > 65535) {
                return usage("--codepage " + TextName(value) + ": not a code page number");
            }
            if (!CodePageSupported(static_cast<unsigned>(n))) {
#ifdef _WIN32
                return usage("--codepage " + TextName(value) + ": not a code page this system converts");
#else
                return usage("--codepage " + TextName(value) +
                             ": only 1252 can be converted exactly here (quenmarl-check.exe on Windows uses the "
                             "system's own conversion for any code page)");
#endif
            }
            opt.codePage = static_cast<unsigned>(n);
            haveCodePage = true;
        } else {
            return usage("--install goes with --json and --codepage only, not " + TextName(arg));
        }
    }
    std::vector<Finding> findings;
    std::string error;
    if (!CheckInstall(path, opt, findings, error)) {
        err << "quenmarl-check: " << error << "\n";
        status = 2;
        return true;
    }
    status = WriteInstall(findings, opt, out);
    out.flush();
    if (!out) {
        err << "quenmarl-check: cannot write the output\n";
        status = 2;
    }
    return true;
}

}  // namespace qelcheck
