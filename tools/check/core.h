// The checker's judging and formatting core: names and bytes in, verdicts and output lines out.
// No file system, no streams, no platform header, so the command-line tool and the web page
// (built for WebAssembly) judge and word everything the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "../../plugin/facts.h"
#include "game.h"
#include "inflate.h"
#include "qelassets.h"

namespace qelcheck {

// The plug-in's reader refuses empty files and files above this size.
constexpr std::uint64_t kMaxFileSize = MaxFileBufferSize;
// The texts of the reader's limit spell the number out.
static_assert(kMaxFileSize == 33554432);

// The plug-in's menu holds at most this many entries.
constexpr std::size_t kMaxEntries = MaxEntries;

// The plug-in's own messages for a pair that cannot be read and one that is refused.
extern const char* const kUnreadablePairMessage;
extern const char* const kRejectedPairMessage;

enum class ReadStatus {
    Ok,
    Missing,      // no such file
    NotAFile,     // a folder, a pipe, a device or another non-file stands under that name
    Empty,        // zero bytes
    TooLarge,     // above kMaxFileSize
    Loop,         // the name leads through a loop of symbolic links
    NameTooLong,  // the name, or the path, is longer than the system takes
    Permission,   // the system refuses to open it for reading
    Failed,       // it exists but could not be opened or read whole: an I/O error
};

// Whether a read outcome is an error of the run (exit status 2) rather than a refusal of the
// file (exit status 1): the file could not be found or read at all.
[[nodiscard]] bool IsIoError(ReadStatus status);

// Severity of a run: the exit status is the highest one seen.
enum Status { kAcceptable = 0, kRejected = 1, kError = 2 };

struct Options {
    bool json = false;
    bool why = false;
    bool strict = false;  // every warning counts as a refusal
};

// The reader's verdict on a regular file of `size` bytes before anything is read:
// Empty, TooLarge or Ok.
[[nodiscard]] ReadStatus SizeStatus(std::uint64_t size);

// Short text for a read outcome other than Ok ("missing", "empty file", ...).
[[nodiscard]] const char* ReadStatusText(ReadStatus status);

// The JSON key for a read outcome ("missing", "empty", "too large", ...).
[[nodiscard]] const char* ReadStatusKey(ReadStatus status);

// True when `name` ends in `ext` (".mdl" or ".tex") ignoring ASCII case, with a base of at least one character.
[[nodiscard]] bool HasExtension(std::string_view name, std::string_view ext);

[[nodiscard]] bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b);

// The TEX partner's name as the plug-in forms it: the last four characters replaced by ".tex".
[[nodiscard]] std::string PartnerName(std::string_view mdlName);

// One direct entry of a folder: its name as bytes (UTF-8 where the system has a choice),
// whether it is a regular file and whether it is a folder (neither: a pipe, a device, ...).
struct DirEntry {
    std::string name;
    bool isRegular = false;
    bool isFolder = false;
};

// Sorts a folder's entries by name bytes, the order in which the checker lists them.
void SortEntries(std::vector<DirEntry>& entries);

// Names of the sorted entries that the plug-in lists as MDL entries (regular files, at least five
// characters, ending in .mdl in any case), in the entries' order.
void MdlNames(const std::vector<DirEntry>& entries, std::vector<std::string>& names);

// The number of regular files the plug-in counts as TEX files.
[[nodiscard]] std::uint32_t TexCount(const std::vector<DirEntry>& entries);

// Finds, among sorted entries, the one whose name equals `wanted` ignoring case as Windows' file
// systems do (one upper case per UTF-16 unit, upcase.h), as Windows would open it. An exact match
// wins over case variants; else the smallest name by bytes.
[[nodiscard]] bool FindInSnapshot(const std::vector<DirEntry>& entries, std::string_view wanted, std::string& found);

// The path of a folder's member as the user would write it after the folder they gave.
[[nodiscard]] std::string JoinForDisplay(const std::string& folder, const std::string& name);

// JSON string literal (with its quotes) for a text: valid UTF-8 stays as that text and every byte
// that is not part of valid UTF-8 becomes U+FFFD, so the result is valid JSON, also for a strict
// parser, whatever the input holds.
[[nodiscard]] std::string JsonString(std::string_view bytes);

// A JSON member for a name: "key":"text", the text as JsonString gives it; when the name is not
// valid UTF-8 also "keyBytes":"..." with the name's exact bytes in base64 (RFC 4648, padded).
[[nodiscard]] std::string JsonName(const char* key, std::string_view name);

// The one JSON line of an operand that is not a model file, a folder or an executable (`read`
// not Ok when it could not be found or read); `error` is the words of its error line.
[[nodiscard]] std::string OtherJson(const std::string& given, ReadStatus read, const std::string& error);

// The one JSON line of a folder that cannot be listed (`listed` false) or has no MDL entry.
[[nodiscard]] std::string FolderJson(const std::string& given, bool listed);

// The one JSON line of an executable that the game-build check could not read.
[[nodiscard]] std::string GameReadJson(const std::string& given, ReadStatus read);

// A name for the text output, escaped visibly so that it stays on its line and cannot drive the
// terminal: control bytes, DEL, the C1 controls and bytes that are not valid UTF-8 become \xHH,
// a backslash in a name becomes \\ (except on Windows, where it is the separator); valid UTF-8
// stays as it is.
[[nodiscard]] std::string TextName(std::string_view bytes);

// The internal model name: the name field up to its NUL, at most 40 bytes.
[[nodiscard]] std::string ModelName(const qelassets::HumanoidModel& model);

// The menu's label for a file name given as UTF-8: one byte per UTF-16 unit of the name (the
// plug-in's wide characters), the unit itself when it is 32 to 125, else '?', at most 95 bytes.
// A byte that is not part of valid UTF-8 counts as one unit.
[[nodiscard]] std::string MenuLabel(std::string_view utf8Name);

// The menu's counts line for a listing.
[[nodiscard]] std::string CountsLine(std::uint32_t mdlCount, std::uint32_t texCount, std::uint32_t listed);

struct MdlVerdict {
    ReadStatus read = ReadStatus::Missing;
    bool ok = false;
    qelassets::HumanoidModel model{};
    qelassets::Rejection why{};
    bool haveWhy = false;  // the validator ran through its why overload and rejected
};

struct TexVerdict {
    ReadStatus read = ReadStatus::Missing;
    std::int32_t result = 0;
    qelassets::Rejection why{};
    bool haveWhy = false;
    // A compressed archive (result 2) is also inflated and its content judged: what the game's
    // engine will find, beside the plug-in's verdict.
    bool inflateRan = false;
    InflateReport inflate{};
};

// With `wantWhy` the verdict comes from the why overload alone, so the reason and the verdict
// cannot disagree; without it the plain overload that the plug-in calls decides.
[[nodiscard]] MdlVerdict JudgeMdl(const std::uint8_t* data, std::size_t size, bool wantWhy);
[[nodiscard]] TexVerdict JudgeTex(const std::uint8_t* data, std::size_t size, bool wantWhy);

// A file's read outcome and, when Ok, its bytes (owned by the caller).
struct FileBytes {
    ReadStatus read = ReadStatus::Missing;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// What a path given by itself is checked as, by its name alone (a folder is told apart by the caller).
enum class FileKind { Mdl, Tex, Other };
[[nodiscard]] FileKind KindOf(std::string_view name);

// True for a name ending in .exe (any case): a game executable, for the game-build check.
[[nodiscard]] bool IsExecutableName(std::string_view name);

// The game-build check reads whole executables up to this size.
constexpr std::uint64_t kMaxGameFileSize = 256u << 20;

// The reader's verdict on an executable of `size` bytes for the game-build check: TooLarge or Ok.
[[nodiscard]] ReadStatus GameSizeStatus(std::uint64_t size);

// The error line for an executable that the game-build check could not read (`read` not Ok).
[[nodiscard]] std::string GameReadNote(const std::string& given, ReadStatus read);

// The checker's line for a game-build report: the JSON object, or the path and the sentence.
[[nodiscard]] std::string GameLine(const std::string& given, const GameReport& report, bool json);

// The error line for a path that is neither a folder nor named .mdl or .tex.
[[nodiscard]] std::string NotAModelNote(const std::string& given);
// Its one JSON line.
[[nodiscard]] std::string NotAModelJson(const std::string& given);

// A file given by itself, judged as an MDL or a TEX file (the verdict's `read` is the file's).
[[nodiscard]] MdlVerdict JudgeMdlFile(const FileBytes& file, bool wantWhy);
[[nodiscard]] TexVerdict JudgeTexFile(const FileBytes& file, bool wantWhy);

// Appends the file's line to `out` and any error line to `err`; returns its severity.
Status FormatMdlFile(const std::string& given, const MdlVerdict& v, const Options& opt, std::string& out,
                     std::string& err);
Status FormatTexFile(const std::string& given, const TexVerdict& v, const Options& opt, std::string& out,
                     std::string& err);

// Judge and format in one step.
Status CheckMdlFile(const std::string& given, const FileBytes& file, const Options& opt, std::string& out,
                    std::string& err);
Status CheckTexFile(const std::string& given, const FileBytes& file, const Options& opt, std::string& out,
                    std::string& err);

// One MDL entry of a folder and its partner as the listing finds them.
struct PairNames {
    std::string mdlName;
    std::string wantedTex;  // the partner's name as the plug-in forms it
    bool havePartner = false;
    std::string texName;  // the entry found for it, when havePartner
};

// The pairs of a folder's sorted entries, in listing order. The partner search goes through an
// index by case-folded name, so a folder of n entries takes time in proportion to n.
[[nodiscard]] std::vector<PairNames> PlanPairs(const std::vector<DirEntry>& entries);

// The entries of a folder that take no part in a pair but that a model maker may mistake for
// one: a TEX file that no MDL entry pairs with (the plug-in counts it in its TEX count and lists
// nothing for it), and a folder named like an MDL or TEX file (the plug-in skips folders: not
// counted, not listed, not entered). Anything else that is not a folder (a pipe, a device, a
// link that leads nowhere) the plug-in lists and counts like a file.
struct Extra {
    std::string name;
    enum Kind { LoneTex, Folder } kind = LoneTex;
};
[[nodiscard]] std::vector<Extra> PlanExtras(const std::vector<DirEntry>& entries, const std::vector<PairNames>& pairs);
// Appends the line of one extra entry of the folder `given`.
void FormatExtra(const std::string& given, const Extra& extra, const Options& opt, std::string& out);



// Everything known about one pair after the plug-in's steps.
struct PairOutcome {
    std::string mdlShown;
    std::string texShown;
    bool havePartner = false;
    MdlVerdict mdl;
    TexVerdict tex;
    bool texJudged = false;
    const char* message = nullptr;  // the status line's message for a refused pair, else null
    std::string detail;             // which file, and why, for a refused pair
};

// One pair in the plug-in's order: both files are read (by the caller), then the model is judged,
// and the archive only when the model passed.
[[nodiscard]] PairOutcome JudgePair(const std::string& folder, const PairNames& names, const FileBytes& mdl,
                                    const FileBytes& tex, bool wantWhy);

// The same outcome, with the archive read by readTex (called once, when the pair has a partner)
// only after the model's bytes were judged: the two files can then share one buffer.
[[nodiscard]] PairOutcome JudgePair(const std::string& folder, const PairNames& names, const FileBytes& mdl,
                                    const std::function<FileBytes()>& readTex, bool wantWhy);

// Appends the pair's lines (text or JSON) and any error line; returns its severity.
Status FormatPair(const PairOutcome& pair, const Options& opt, std::string& out, std::string& err);

// What the checker says for a folder that has no MDL entries, and for one with more than the menu lists.
[[nodiscard]] std::string NoMdlFilesNote(const std::string& given);
[[nodiscard]] std::string TooManyNote(const std::string& given, std::size_t mdlCount);

// The status line the menu would show for the pair: the plug-in's message for a refused pair, or
// "acceptable" with the internal model name, mesh count and archive form.
[[nodiscard]] std::string PairStatusLine(const PairOutcome& pair);

// What happened to a pair, in sentences for a model maker: which file stopped it and why, or what
// the game would load.
[[nodiscard]] std::vector<std::string> ExplainPair(const PairOutcome& pair);

// The same for a file judged by itself.
[[nodiscard]] std::string FileStatusLine(const MdlVerdict& v);
[[nodiscard]] std::string FileStatusLine(const TexVerdict& v);
[[nodiscard]] std::vector<std::string> ExplainFile(const std::string& given, const MdlVerdict& v);
[[nodiscard]] std::vector<std::string> ExplainFile(const std::string& given, const TexVerdict& v);

// A rejection in whole sentences for a model maker: which file, the rule it broke, and the field
// and byte offset where that shows. `fileKind` is "model file" or "texture archive".
[[nodiscard]] std::string ExplainRejection(const char* fileKind, const qelassets::Rejection& why);

}  // namespace qelcheck
