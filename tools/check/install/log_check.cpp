// The installation check's sixth part: Quenmarl.log beside the executable and its copy in the
// VirtualStore folder, its last lines and what each means.
#include "tools/check/install/parts.h"

#include "tools/check/core/names.h"
#include "tools/common/text.h"

namespace qelcheck::install {

namespace {

// The log's tail read for its last lines, and how many are shown.
constexpr std::uintmax_t kLogTail = 64 * 1024;
constexpr std::size_t kLogLinesShown = 10;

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
    {"Model cache is full. Restart the game to clear it.", nullptr,
     "twelve pairs were loaded or failed in that session"},
    {"The model path is too long.", nullptr,
     "the game folder, ModModels and the file name exceed 259 characters: use a shorter name or folder"},
    {"File path is unsupported by the game's local encoding.", nullptr,
     "a character of the path is not in the game's Windows code page: rename with plain letters"},
    {kUnreadablePairMessage, nullptr, "NAME.mdl or its NAME.tex was missing, empty, too large or unreadable"},
    {kRejectedPairMessage, nullptr, "the validators refused the model or its archive"},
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

void ShowLog(Findings& out, std::uint64_t size, const std::string& tail, const std::string& shown) {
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
    if (lines.empty() && size == 0) {
        out.Add("log", Level::Info, TextName(shown) + ": empty", {},
                JsonMember("file", shown) + JsonMember("bytes", 0));
        return;
    }
    if (lines.empty()) {
        out.Add("log", Level::Info,
                TextName(shown) + ": " + std::to_string(size) + " bytes; its last " + std::to_string(tail.size()) +
                    " bytes hold no complete line, so no line is shown",
                {}, JsonMember("file", shown) + JsonMember("bytes", static_cast<std::size_t>(size)));
        return;
    }
    out.Add("log", Level::Info,
            TextName(shown) + ": " + std::to_string(size) + " bytes; the plug-in has run a spawn here" +
                (lines.size() > kLogLinesShown ? "; its last " + std::to_string(kLogLinesShown) + " lines:"
                                               : "; its lines:"),
            {}, JsonMember("file", shown) + JsonMember("bytes", static_cast<std::size_t>(size)));
    const std::size_t first = lines.size() > kLogLinesShown ? lines.size() - kLogLinesShown : 0;
    for (std::size_t i = first; i < lines.size(); ++i) {
        const char* means = MeaningOf(lines[i]);
        out.Add("log", Level::Info,
                "\"" + TextName(lines[i]) + "\": " + (means != nullptr ? means : "not a message of this plug-in"), {},
                JsonMember("line", lines[i]) + JsonMember("means", means != nullptr ? means : ""));
    }
}

}  // namespace

void CheckLog(const Folder& f, const PathsFound& paths, Findings& out) {
    bool any = false;
    if (const DirEntry* e = Find(f.entries, "Quenmarl.log", false)) {
        std::uint64_t size = 0;
        std::string tail;
        if (f.src.Tail(e->name, kLogTail, size, tail)) {
            ShowLog(out, size, tail, JoinForDisplay(f.given, e->name));
        } else {
            out.Add("log", Level::Info, f.Shown(e->name) + ": cannot be read");
        }
        any = true;
    } else if (const DirEntry* no = Unusable(f.entries, "Quenmarl.log")) {
        out.NotUsed("log", std::string(), *no);
    }
    const std::string windows = qeltext::Utf8OfUtf16(paths.exeWindows);
    const bool programFiles = windows.size() > 3 && (Lower(windows.substr(2, 15)) == "\\program files\\" ||
                                                     Lower(windows.substr(2, 21)) == "\\program files (x86)\\");
    if (programFiles && paths.lastSlash > 3) {
        // Windows keeps a program's writes under Program Files in the user's VirtualStore.
        std::string shown;
        std::uint64_t size = 0;
        std::string tail;
        switch (f.src.VirtualStoreLog(windows.substr(3, paths.lastSlash - 3), kLogTail, shown, size, tail)) {
            case 2:
                ShowLog(out, size, tail, shown);
                any = true;
                break;
            case 1:
                out.Add("log", Level::Info, "no copy in the VirtualStore folder (" + TextName(shown) + ")");
                break;
            default:
                out.Add("log", Level::Info,
                        "the game is under Program Files: on Windows its log may be in the user's VirtualStore "
                        "folder, which this check sees only as quenmarl-check.exe on Windows");
                break;
        }
    }
    if (!any) {
        out.Add("log", Level::Info,
                "no Quenmarl.log beside the game: the plug-in writes it only when a spawn is tried (Enter on a model "
                "in the F6 menu)");
    }
}

}  // namespace qelcheck::install
