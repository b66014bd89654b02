// The web page's WebAssembly module: the checker's core behind a small C interface for the page's
// worker. Strings cross as UTF-8 bytes at a pointer and a length; every call leaves its results in
// three buffers that the worker reads with qc_result_ptr/qc_result_len: 0 the lines that
// `quenmarl-check --json --why` prints, 1 its error lines, 2 a JSON view for the page (labels,
// status line, explanations).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <algorithm>
#include <map>
#include <set>

#include "menu/layout.h"
#include "tools/check/core/core.h"
#include "tools/check/core/plugin_words.h"
#include "tools/check/install/install_core.h"
#include "tools/common/json.h"
#include "tools/common/text.h"

namespace {

using namespace qelcheck;

struct Folder {
    std::string given;
    std::vector<DirEntry> entries;
    std::vector<PairNames> pairs;
    Tally tally;  // the judged pairs' counts, for the summary line
};

Folder gFolder;
std::string gResult[3];

// A string or block from the page: a null pointer with a size (an allocation that failed), or a
// block that runs past the end of the module's memory, holds nothing.
bool Given(const void* data, std::uint32_t size) {
    if (size == 0) return true;
    const std::uint64_t end = reinterpret_cast<std::uintptr_t>(data) + std::uint64_t{size};
    return data != nullptr && end <= std::uint64_t{__builtin_wasm_memory_size(0)} * 65536;
}

std::string Arg(const char* data, std::uint32_t size) {
    return Given(data, size) ? std::string(data, size) : std::string();
}

// A file size from the page as the reader sees it: a size that is no whole number of bytes
// (negative, NaN, infinite, fractional) is a failed read; one beyond 64 bits is as large as any.
bool FileSize(double size, std::uint64_t& out) {
    if (!std::isfinite(size) || size < 0 || std::floor(size) != size) return false;
    out = size >= 18446744073709551616.0 ? UINT64_MAX : static_cast<std::uint64_t>(size);
    return true;
}

void Clear() {
    for (std::string& r : gResult) {
        r.clear();
    }
}

// A JSON string for the page's view: the checker's own escaper. Names arrive from the browser as
// UTF-8 and stay that text; quotes, backslashes and control characters are escaped.
std::string ViewString(std::string_view s) { return qeljson::String(s, qeljson::Bytes::Utf8); }

std::string ViewList(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        out += (i ? "," : "") + ViewString(items[i]);
    }
    return out + "]";
}

// A read code from the page; one the module does not know is a failed read.
ReadStatus ReadCode(int read) {
    return read >= static_cast<int>(ReadStatus::Ok) && read <= static_cast<int>(ReadStatus::Failed)
               ? static_cast<ReadStatus>(read)
               : ReadStatus::Failed;
}

// What one of the plug-in's texts means for a player (Markdown), from its table of words; empty for
// a text the table does not hold.
std::string Meaning(std::string_view text) {
    for (const PluginWord& w : kPluginWords) {
        if (text == w.text) return w.means;
    }
    return {};
}

FileBytes Bytes(int read, const std::uint8_t* data, std::uint32_t size) {
    FileBytes f;
    f.read = ReadCode(read);
    // Bytes that never reached the module (its allocation failed) were not read.
    if (f.read == ReadStatus::Ok && !Given(data, size)) {
        f.read = ReadStatus::Failed;
        data = nullptr;
        size = 0;
    }
    f.data = data;
    f.size = size;
    return f;
}

// The installation check on a dropped game folder. The page hands over every entry below the
// folder by its path; a run asks for the files it reads, which the worker then reads and hands
// over (a file's read outcome and bytes), and the next run makes the checks with them.
class DroppedFolder : public InstallSource {
public:
    void Begin(std::string given) {
        *this = DroppedFolder();
        given_ = std::move(given);
    }
    const std::string& Given() const { return given_; }
    // One entry: its path from the folder, parts joined by '/'; a folder when not a file. Every
    // folder on the way is known to exist.
    void Entry(const std::string& path, bool isRegular) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t slash = path.find('/', start);
            const std::string parent = start == 0 ? std::string() : path.substr(0, start - 1);
            if (slash == std::string::npos) {
                Add(parent, path.substr(start), isRegular, !isRegular);
                return;
            }
            Add(parent, path.substr(start, slash - start), false, true);
            start = slash + 1;
        }
    }
    // The worker's answer to a request: the key ("R", "P" or "T", a space, the path), the read
    // outcome and bytes (the last ones, for "T"), and the file's whole size. A whole size that is
    // no whole number of bytes makes the read a failed one, as do bytes that never arrived.
    void Provide(const std::string& key, const FileBytes& file, double whole) {
        Provided& g = given_files_[key];
        g.read = file.read;
        g.bytes.assign(file.data, file.data + file.size);
        g.whole = 0;
        if (!FileSize(whole, g.whole)) {
            g.read = ReadStatus::Failed;
            g.bytes.clear();
        }
    }
    std::vector<std::string>& Requests() { return requests_; }

    bool List(const std::string& rel, std::vector<DirEntry>& entries) override {
        const auto it = dirs_.find(rel);
        if (it == dirs_.end()) return false;
        entries = it->second;
        std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
        return true;
    }
    ReadStatus Read(const std::string& rel, std::uint64_t limit, std::vector<std::uint8_t>& bytes) override {
        const Provided* g = Find("R " + rel);
        bytes.clear();
        if (g == nullptr) return ReadStatus::Failed;
        // The size is judged as the command line's reader judges it, before any byte is used.
        const ReadStatus read = g->read == ReadStatus::Ok ? SizeStatus(g->whole, limit) : g->read;
        if (read == ReadStatus::Ok) bytes = g->bytes;
        return read;
    }
    ReadStatus ReadPair(const std::string& rel, std::vector<std::uint8_t>& bytes) override {
        const Provided* g = Find("P " + rel);
        bytes.clear();
        if (g == nullptr) return ReadStatus::Failed;
        if (g->read == ReadStatus::Ok) bytes = g->bytes;
        return g->read;
    }
    bool Tail(const std::string& rel, std::uint64_t /*max*/, std::uint64_t& size, std::string& tail) override {
        const Provided* g = Find("T " + rel);
        if (g == nullptr || (g->read != ReadStatus::Ok && g->read != ReadStatus::Empty)) return false;
        size = g->whole;
        tail.assign(g->bytes.begin(), g->bytes.end());
        return true;
    }
    // A page sees no absolute path and no VirtualStore folder.
    bool WindowsPath(const std::string&, std::u16string&) override { return false; }
    int VirtualStoreLog(const std::string&, std::uint64_t, std::string&, std::uint64_t&, std::string&) override {
        return 0;
    }

private:
    struct Provided {
        ReadStatus read = ReadStatus::Failed;
        std::vector<std::uint8_t> bytes;
        std::uint64_t whole = 0;
    };
    void Add(const std::string& parent, const std::string& name, bool isRegular, bool isFolder) {
        const std::string path = parent.empty() ? name : parent + "/" + name;
        if (!seen_.insert(path).second) return;
        dirs_[parent].push_back({name, isRegular, isFolder});
        if (isFolder) dirs_[path];
    }
    const Provided* Find(const std::string& key) {
        const auto it = given_files_.find(key);
        if (it != given_files_.end()) return &it->second;
        if (std::find(requests_.begin(), requests_.end(), key) == requests_.end()) requests_.push_back(key);
        return nullptr;
    }

    std::string given_;
    std::map<std::string, std::vector<DirEntry>> dirs_{{std::string(), {}}};
    std::map<std::string, Provided> given_files_;
    std::set<std::string> seen_;
    std::vector<std::string> requests_;
};

DroppedFolder gInstall;

const Options kJsonWhy{true, true};
const Options kTextWhy{false, true};

}  // namespace

#define QC_EXPORT(name) extern "C" __attribute__((export_name(#name)))

QC_EXPORT(qc_alloc) void* qc_alloc(std::uint32_t size) { return std::malloc(size == 0 ? 1 : size); }

QC_EXPORT(qc_free) void qc_free(void* p) { std::free(p); }

// `which` beyond the three buffers: null and 0.
QC_EXPORT(qc_result_ptr) const char* qc_result_ptr(int which) {
    return which >= 0 && which < 3 ? gResult[which].data() : nullptr;
}

QC_EXPORT(qc_result_len) std::uint32_t qc_result_len(int which) {
    return which >= 0 && which < 3 ? static_cast<std::uint32_t>(gResult[which].size()) : 0;
}

// The reader's verdict on a file of `size` bytes (a double holds every size a browser gives):
// the ReadStatus value, 0 when it is to be read.
QC_EXPORT(qc_size_status) int qc_size_status(double size) {
    std::uint64_t bytes = 0;
    return static_cast<int>(FileSize(size, bytes) ? SizeStatus(bytes) : ReadStatus::Failed);
}

// A name as the command line's text output shows it (controls and the characters that could
// reorder or break a line escaped), in result 2, for the page's headings, cells and messages.
QC_EXPORT(qc_shown_name) void qc_shown_name(const char* name, std::uint32_t size) {
    Clear();
    gResult[2] = TextName(Arg(name, size));
}

// 1 when the code point is a layout control (a bidirectional control, U+2028 or U+2029) that the
// checker escapes in its text and JSON, else 0: the page escapes the same set where it shows a
// name, so a dropped file's name can neither reorder nor split a line of the page.
QC_EXPORT(qc_is_layout_control) int qc_is_layout_control(std::uint32_t codePoint) {
    return qeltext::IsLayoutControl(static_cast<char32_t>(codePoint)) ? 1 : 0;
}

// One frame of the open menu, lined up as the plug-in draws it, in result 2: {"first": the first
// entry of the page shown, "lines": [{"kind", "text", "x", "y", "scale", "colour": [red, green,
// blue, alpha], "highlight"}, ...]} from the top. An entry line holds "entry", its index, in place
// of its text: the page has the labels from the listing. `status` is the status line to show; an
// empty one is the plug-in's first.
QC_EXPORT(qc_menu)
void qc_menu(std::uint32_t selectedRow, int hunter, std::uint32_t mdlCount, std::uint32_t texCount,
             std::uint32_t listed, const char* status, std::uint32_t statusSize) {
    Clear();
    static constexpr const char* kKinds[] = {"title", "keys", "behaviour", "rescan", "counts", "entry", "status"};
    const std::string statusLine = statusSize == 0 ? std::string(kInitialStatusLine) : Arg(status, statusSize);
    const std::string counts = CountsLine(mdlCount, texCount, listed);
    // A fraction or scale of the layout (0 to 10) in decimals, to the float's precision; the
    // module links no printf.
    const auto number = [](float f) {
        const auto n = static_cast<std::uint64_t>(std::llround(static_cast<double>(f) * 1e9));
        std::string fraction = std::to_string(1000000000 + n % 1000000000).substr(1);
        while (fraction.size() > 1 && fraction.back() == '0') fraction.pop_back();
        return std::to_string(n / 1000000000) + "." + fraction;
    };
    std::string lines;
    LayOutMenu(
        selectedRow, hunter != 0, listed, counts.c_str(), statusLine.c_str(),
        [](std::uint32_t) -> const char* { return nullptr; },
        [&](MenuLineKind kind, std::uint32_t entry, const char* text, bool highlight, float y) {
            const std::uint8_t* c = highlight ? kMenuHighlightColour : kMenuNormalColour;
            lines += std::string(lines.empty() ? "{" : ",{") + "\"kind\":\"" + kKinds[static_cast<int>(kind)] + "\"," +
                     (text == nullptr ? "\"entry\":" + std::to_string(entry) : "\"text\":" + ViewString(text)) +
                     ",\"x\":" + number(kMenuLineX) + ",\"y\":" + number(y) + ",\"scale\":" + number(kMenuLineScale) +
                     ",\"colour\":[" + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) +
                     "," + std::to_string(c[3]) + "],\"highlight\":" + (highlight ? "true" : "false") + "}";
        });
    gResult[2] = "{\"first\":" + std::to_string(MenuFirstEntry(selectedRow)) + ",\"lines\":[" + lines + "]}";
}

// 0 MDL, 1 TEX, 2 neither, by the name alone.
QC_EXPORT(qc_kind_of) int qc_kind_of(const char* name, std::uint32_t size) {
    return static_cast<int>(KindOf(Arg(name, size)));
}

// A path dropped by itself that is neither a folder nor a model file: its JSON line and its error line.
QC_EXPORT(qc_not_a_model) void qc_not_a_model(const char* name, std::uint32_t size) {
    Clear();
    gResult[0] = NotAModelJson(Arg(name, size));
    gResult[1] = NotAModelNote(Arg(name, size));
}

QC_EXPORT(qc_folder_begin) void qc_folder_begin(const char* given, std::uint32_t size) {
    gFolder = Folder{};
    gFolder.given = Arg(given, size);
}

QC_EXPORT(qc_folder_entry) void qc_folder_entry(const char* name, std::uint32_t size, int isRegular) {
    // A browser hands over files and folders only.
    gFolder.entries.push_back(DirEntry{Arg(name, size), isRegular != 0, isRegular == 0});
}

// Sorts the entries and pairs them. Results: 1 the checker's notes for the folder (none, no MDL
// files, more than the menu lists), 2 the menu's view of the listing: the counts line and every
// pair's label, MDL name and partner name (null when there is none), in listing order.
QC_EXPORT(qc_folder_plan) std::uint32_t qc_folder_plan() {
    Clear();
    SortEntries(gFolder.entries);
    gFolder.pairs = PlanPairs(gFolder.entries);
    const auto mdlCount = static_cast<std::uint32_t>(gFolder.pairs.size());
    const std::uint32_t listed = mdlCount < kMaxEntries ? mdlCount : kMaxEntries;
    if (gFolder.pairs.empty()) {
        gResult[1] = NoMdlFilesNote(gFolder.given);
    } else if (gFolder.pairs.size() > kMaxEntries) {
        gResult[1] = TooManyNote(gFolder.given, gFolder.pairs.size());
    }
    std::string& v = gResult[2];
    v = "{\"shown\":" + ViewString(TextName(gFolder.given)) + ",\"mdlCount\":" + std::to_string(mdlCount) +
        ",\"texCount\":" + std::to_string(TexCount(gFolder.entries)) +
        ",\"perPage\":" + std::to_string(kEntriesPerPage) +
        ",\"counts\":" + ViewString(CountsLine(mdlCount, TexCount(gFolder.entries), listed)) +
        ",\"listed\":" + std::to_string(listed) + ",\"pairs\":[";
    for (std::size_t i = 0; i < gFolder.pairs.size(); ++i) {
        const PairNames& p = gFolder.pairs[i];
        v += (i ? "," : "") + std::string("{\"label\":") + ViewString(MenuLabel(p.mdlName)) +
             ",\"mdl\":" + ViewString(p.mdlName) + ",\"tex\":" + (p.havePartner ? ViewString(p.texName) : "null") +
             ",\"texShown\":" + (p.havePartner ? ViewString(TextName(p.texName)) : "null") +
             ",\"wantedShown\":" + ViewString(TextName(p.wantedTex)) + "}";
    }
    // The checker's JSON lines for what takes part in no pair (a TEX file without its MDL file, a
    // folder named like a model), which follow the pairs' lines.
    // A folder without MDL entries has a line of its own first, as on the command line.
    std::string extras = gFolder.pairs.empty() ? FolderJson(gFolder.given, true) : std::string();
    for (const Extra& e : PlanExtras(gFolder.entries, gFolder.pairs)) FormatExtra(gFolder.given, e, kJsonWhy, extras);
    v += "],\"extras\":" + ViewString(extras) + "}";
    return mdlCount;
}

// The planned folder's summary, after its pairs were judged. Results: 0 its JSON line, 2 its text line.
QC_EXPORT(qc_folder_summary) void qc_folder_summary() {
    Clear();
    const auto mdlCount = static_cast<std::uint32_t>(gFolder.pairs.size());
    const std::string counts =
        CountsLine(mdlCount, TexCount(gFolder.entries), mdlCount < kMaxEntries ? mdlCount : kMaxEntries);
    gResult[0] = SummaryLine(gFolder.given, gFolder.tally, counts, true);
    gResult[2] = SummaryLine(gFolder.given, gFolder.tally, counts, false);
}

// Judges pair `index` of the planned folder from its two read outcomes (ReadStatus values) and
// bytes. Results: 0 and 1 the checker's lines, 2 the view: status line, text line, explanations.
// Returns the pair's severity (0, 1 or 2, as the exit status).
QC_EXPORT(qc_folder_pair)
int qc_folder_pair(std::uint32_t index, int mdlRead, const std::uint8_t* mdl, std::uint32_t mdlSize, int texRead,
                   const std::uint8_t* tex, std::uint32_t texSize) {
    Clear();
    if (index >= gFolder.pairs.size()) {
        return kError;
    }
    const PairOutcome p = JudgePair(gFolder.given, gFolder.pairs[index], Bytes(mdlRead, mdl, mdlSize),
                                    Bytes(texRead, tex, texSize), true);
    Options counted = kJsonWhy;
    counted.tally = &gFolder.tally;
    const Status status = FormatPair(p, counted, gResult[0], gResult[1]);
    std::string text;
    std::string ignored;
    FormatPair(p, kTextWhy, text, ignored);
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    // An acceptable pair: the plug-in's first report once the engine has loaded it; a refused one:
    // what the plug-in's message means for a player, from its table of words.
    const std::string first =
        p.message == nullptr ? FillFormat(kLoadedModelFormat, {TextName(ModelName(p.mdl.model))}) : std::string();
    gResult[2] = "{\"ok\":" + std::string(p.message == nullptr ? "true" : "false") +
                 ",\"status\":" + ViewString(PairStatusLine(p)) + ",\"first\":" + ViewString(first) +
                 ",\"means\":" + ViewString(p.message == nullptr ? "" : Meaning(p.message)) +
                 ",\"warnings\":" + ViewList(PairWarningTexts(p)) + ",\"text\":" + ViewString(text) +
                 ",\"explain\":" + ViewList(ExplainPair(p)) + "}";
    return status;
}

// Judges a file given by itself: `kind` 0 MDL, 1 TEX; `given` is its name as shown.
QC_EXPORT(qc_file)
int qc_file(int kind, const char* given, std::uint32_t givenSize, int read, const std::uint8_t* data,
            std::uint32_t size) {
    Clear();
    const std::string name = Arg(given, givenSize);
    const FileBytes file = Bytes(read, data, size);
    Status status;
    std::string text;
    std::string ignored;
    std::string statusLine;
    std::vector<std::string> explain;
    std::vector<std::string> warnings;
    bool ok;
    if (kind == 0) {
        const MdlVerdict v = JudgeMdlFile(file, true);
        status = FormatMdlFile(name, v, kJsonWhy, gResult[0], gResult[1]);
        FormatMdlFile(name, v, kTextWhy, text, ignored);
        statusLine = FileStatusLine(v);
        explain = ExplainFile(name, v);
        ok = v.ok;
    } else {
        const TexVerdict v = JudgeTexFile(file, true);
        status = FormatTexFile(name, v, kJsonWhy, gResult[0], gResult[1]);
        FormatTexFile(name, v, kTextWhy, text, ignored);
        statusLine = FileStatusLine(v);
        explain = ExplainFile(name, v);
        warnings = WarningTexts(v);
        ok = v.result != 0;
    }
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    gResult[2] = "{\"ok\":" + std::string(ok ? "true" : "false") + ",\"shown\":" + ViewString(TextName(name)) +
                 ",\"label\":" + ViewString(MenuLabel(name)) + ",\"status\":" + ViewString(statusLine) +
                 ",\"warnings\":" + ViewList(warnings) + ",\"text\":" + ViewString(text) +
                 ",\"explain\":" + ViewList(explain) + "}";
    return status;
}

// The read outcomes the worker decides itself, as ReadStatus values.
QC_EXPORT(qc_read_missing) int qc_read_missing() { return static_cast<int>(ReadStatus::Missing); }

QC_EXPORT(qc_read_not_a_file) int qc_read_not_a_file() { return static_cast<int>(ReadStatus::NotAFile); }

QC_EXPORT(qc_read_failed) int qc_read_failed() { return static_cast<int>(ReadStatus::Failed); }

// 1 when a file dropped by itself is a game executable, for the game-build check.
QC_EXPORT(qc_is_game) int qc_is_game(const char* name, std::uint32_t size) {
    return IsExecutableName(Arg(name, size)) ? 1 : 0;
}

// The game-build check's read verdict on an executable of `size` bytes: 0 to read it.
QC_EXPORT(qc_game_size_status) int qc_game_size_status(double size) {
    std::uint64_t bytes = 0;
    return static_cast<int>(FileSize(size, bytes) ? GameSizeStatus(bytes) : ReadStatus::Failed);
}

// The game-build check on an executable's bytes, as `quenmarl-check --json --game` makes it.
// Results: 0 the JSON line, 1 the error line when it could not be read, 2 the view. Each call
// starts from empty results, so nothing of an earlier executable shows with this one.
QC_EXPORT(qc_game)
int qc_game(const char* given, std::uint32_t givenSize, int read, const std::uint8_t* data, std::uint32_t size) {
    Clear();
    const std::string name = Arg(given, givenSize);
    const FileBytes file = Bytes(read, data, size);
    if (file.read != ReadStatus::Ok) {
        gResult[0] = GameReadJson(name, file.read);
        gResult[1] = GameReadNote(name, file.read);
        gResult[2] = "{\"ok\":false,\"shown\":" + ViewString(TextName(name)) +
                     ",\"status\":" + ViewString("not checked") + ",\"explain\":[]}";
        return kError;
    }
    const GameReport report = CheckGameImage(file.data, file.size);
    gResult[0] = GameLine(name, report, true);
    char sentence[kGameTextMax];
    FormatGameReport(report, sentence, sizeof sentence);
    const bool ok = report.failed == GameCheck::None;
    gResult[2] = "{\"ok\":" + std::string(ok ? "true" : "false") + ",\"shown\":" + ViewString(TextName(name)) +
                 ",\"status\":" + ViewString(ok ? "supported build" : "not the supported build") +
                 ",\"text\":" + ViewString(GameLine(name, report, false)) + ",\"explain\":" + ViewList({sentence}) +
                 "}";
    return ok ? kAcceptable : kRejected;
}

// The installation check on a dropped game folder: begin with its name, hand over every entry
// below it, then run. A run that needs files returns their number and lists them in result 1, one
// request a line ("R path": the whole file, within the game-build check's limit; "P path": a pair's
// file, with the reader's limits; "T path": the last 65536 bytes); hand each over with
// qc_install_file and run again. A run that needs nothing returns 0 and leaves result 0 the JSON
// lines of `quenmarl-check --json --install`, result 2 its text lines; qc_install_status then
// gives the exit status.
QC_EXPORT(qc_install_begin) void qc_install_begin(const char* given, std::uint32_t size) {
    gInstall.Begin(Arg(given, size));
}

QC_EXPORT(qc_install_entry) void qc_install_entry(const char* path, std::uint32_t size, int isRegular) {
    gInstall.Entry(Arg(path, size), isRegular != 0);
}

QC_EXPORT(qc_install_file)
void qc_install_file(const char* key, std::uint32_t keySize, int read, const std::uint8_t* data, std::uint32_t size,
                     double whole) {
    gInstall.Provide(Arg(key, keySize), Bytes(read, data, size), whole);
}

namespace {
int gInstallStatus = 0;
}

QC_EXPORT(qc_install_run) std::uint32_t qc_install_run() {
    Clear();
    gInstall.Requests().clear();
    std::vector<Finding> findings;
    // The page's lines give a refused pair's reason, where the command line points at --why.
    InstallOptions text;
    text.why = true;
    const bool listed = CheckInstallFolder(gInstall, gInstall.Given(), std::string(), text, findings);
    const std::vector<std::string>& wanted = gInstall.Requests();
    if (!wanted.empty()) {
        for (const std::string& r : wanted) gResult[1] += r + "\n";
        return static_cast<std::uint32_t>(wanted.size());
    }
    if (!listed) {
        gResult[1] = "quenmarl-check: " + TextName(gInstall.Given()) + ": cannot list the folder\n";
        gInstallStatus = kError;
        return 0;
    }
    // A pair's finding holds the folder check's own line, JSON or text: the JSON lines come from a
    // run of their own.
    gResult[2] = FormatInstall(findings, text, gInstallStatus);
    InstallOptions json;
    json.json = true;
    if (CheckInstallFolder(gInstall, gInstall.Given(), std::string(), json, findings)) {
        gResult[0] = FormatInstall(findings, json, gInstallStatus);
    }
    return 0;
}

QC_EXPORT(qc_install_status) int qc_install_status() { return gInstallStatus; }
