// The installation check's sixth part: Quenmarl.log beside the executable and its copy in the
// VirtualStore folder, its last lines and what each means.
#include "tools/check/install/parts.h"

#include "tools/check/core/names.h"
#include "tools/check/core/plugin_words.h"
#include "tools/common/text.h"

namespace qelcheck::install {

namespace {

// The log's tail read for its last lines, and how many are shown.
constexpr std::uintmax_t kLogTail = 64 * 1024;
constexpr std::size_t kLogLinesShown = 10;

// Takes the whole file's size and the bytes read from its end, cuts those bytes into lines, then
// adds one heading finding and one finding for each line shown. Both the log beside the game and
// its VirtualStore copy come through here, so the two read alike.
void ShowLog(Findings& out, std::uint64_t size, const std::string& tail, const std::string& shown) {
    // The number of bytes that precede the tail: a log of 100000 bytes with a 65536-byte tail
    // gives 34464, and above zero the first piece is dropped. The comparison keeps the unsigned
    // subtraction from wrapping when the tail is as long as the file or longer.
    const std::uint64_t from = size > tail.size() ? size - tail.size() : 0;
    std::vector<std::string> lines;
    std::size_t start = 0;
    if (from > 0) {  // the first piece is part of a line
        const std::size_t nl = tail.find('\n');
        // Without any newline the start moves to the tail's end, so the loop below collects
        // nothing and the "no complete line" finding is given.
        start = nl == std::string::npos ? tail.size() : nl + 1;
    }
    while (start < tail.size()) {
        std::size_t end = tail.find('\n', start);
        const bool whole = end != std::string::npos;
        // Text after the last newline still counts as a line. The start then lands one past the
        // tail's end, which stops the loop.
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
                {}, JsonMember("file", shown) + JsonMember("bytes", size));
        return;
    }
    out.Add("log", Level::Info,
            TextName(shown) + ": " + std::to_string(size) + " bytes; the plug-in has run a spawn here" +
                (lines.size() > kLogLinesShown ? "; its last " + std::to_string(kLogLinesShown) + " lines:"
                                               : "; its lines:"),
            {}, JsonMember("file", shown) + JsonMember("bytes", size));
    // With 25 lines this is 15, so the lines at indexes 15 to 24 are shown, oldest first.
    const std::size_t first = lines.size() > kLogLinesShown ? lines.size() - kLogLinesShown : 0;
    for (std::size_t i = first; i < lines.size(); ++i) {
        // A null here marks a line that the plug-in's messages do not account for. The text
        // finding says so, and the JSON member is an empty string.
        const char* means = LogLineMeaning(lines[i]);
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
        // Set even when the read failed: the file stands there, so the closing "no Quenmarl.log"
        // line would be false.
        any = true;
    } else if (const DirEntry* no = Unusable(f.entries, "Quenmarl.log")) {
        // A folder under the log's name is a warning because it blocks the plug-in's writing;
        // other unusable entries stay informational.
        if (no->isFolder) {
            out.NotUsed("log", std::string(), *no, false, Level::Warn, ", so the plug-in cannot write its log there");
        } else {
            out.NotUsed("log", std::string(), *no);
        }
        any = true;
    }
    const std::string windows = qeltext::Utf8OfUtf16(paths.exeWindows);
    // The two lengths are those of the literals compared, both backslashes included, starting
    // after the drive letter and colon. The size test also covers the empty path of an unknown
    // executable, on which substr(2) would throw.
    const bool programFiles = windows.size() > 3 && (Lower(windows.substr(2, 15)) == "\\program files\\" ||
                                                     Lower(windows.substr(2, 21)) == "\\program files (x86)\\");
    if (programFiles && paths.lastSlash > 3) {
        // Windows keeps a program's writes under Program Files in the user's VirtualStore.
        std::string shown;
        std::uint64_t size = 0;
        std::string tail;
        // A result of 2 means a copy was read and 1 that the place is known but holds no copy;
        // anything else means this source cannot look there.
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
    // A missing or unseen VirtualStore copy leaves the flag false, so this line can follow either
    // of those findings.
    if (!any) {
        out.Add("log", Level::Info,
                "no Quenmarl.log beside the game: the plug-in writes it only when a spawn is tried (Enter on a model "
                "in the F6 menu)");
    }
}

}  // namespace qelcheck::install
