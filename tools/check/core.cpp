/*
 * Judges model and texture files already held in memory and words the results as text lines, JSON
 * lines or sentences for a reader. Directory entries, sorted first, are planned into pairs and
 * leftovers; each pair or single file is then judged into a verdict, and the formatting functions
 * turn that verdict into output and an exit status. Verdicts carry the read status along with the
 * check's result, so a file that could not be read takes the same path as one that was refused.
 * Nothing here opens a file: bytes come in through FileBytes or a callback, and text goes out
 * through strings.
 */
#include "core.h"

#include <algorithm>
#include <unordered_map>

#include "json.h"
#include "upcase.h"

namespace qelcheck {

// A refused pair carries one of these two messages: the first when either file could not be read,
// the second when a check refused one. A null message in PairOutcome means the pair is acceptable.
const char* const kUnreadablePairMessage = UnreadablePairMessage;
const char* const kRejectedPairMessage = RejectedPairMessage;

namespace {

// Folds A to Z and leaves other bytes alone, whatever the locale, so the bytes of a UTF-8 sequence
// are never changed.
char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The rule, the field where the rule does not already name it, and the offset:
// "version is not 1, at offset 4"; "mesh list empty (field mesh list first entry), at offset 48".
std::string WhyText(const qelassets::Rejection& why) {
    // A rule or a field may be null, and a std::string must not be built from a null pointer, so
    // both get a stand-by text before they are used.
    const std::string rule = why.rule != nullptr ? why.rule : "no rule given";
    const std::string field = why.field != nullptr ? why.field : "";
    std::string text = rule;
    if (!field.empty() && rule.find(field) == std::string::npos) text += " (field " + field + ")";
    return text + ", at offset " + std::to_string(why.offset);
}

// What the text output says of a refused file when the reason was not asked for.
constexpr const char* kWhyHint = "--why tells why";

// One row per read outcome: its JSON key and its words.
struct ReadRow {
    ReadStatus status;
    const char* key;
    const char* text;
};
// The row for Failed has to stay last: RowOf falls back to the last row for a status that has
// none. The keys are part of the JSON output, the words are for people, so the two can change
// separately.
constexpr ReadRow kReadRows[] = {
    {ReadStatus::Ok, "ok", "read"},
    {ReadStatus::Missing, "missing", "no such file"},
    {ReadStatus::NotAFile, "not a file", "not a file"},
    {ReadStatus::Empty, "empty", "empty file"},
    {ReadStatus::TooLarge, "too large", "larger than 33554432 bytes"},
    {ReadStatus::Loop, "link loop", "its name leads through a loop of symbolic links"},
    {ReadStatus::NameTooLong, "name too long", "its name is too long for the system"},
    {ReadStatus::Permission, "permission denied", "permission denied: it cannot be opened for reading"},
    {ReadStatus::Failed, "unreadable", "cannot be read"},
};

const ReadRow& RowOf(ReadStatus status) {
    for (const ReadRow& row : kReadRows)
        if (row.status == status) return row;
    return kReadRows[sizeof kReadRows / sizeof kReadRows[0] - 1];
}

// Starts with a comma because it is appended to an object that already has fields. A missing rule
// or field is written as JSON null, not as an empty string, so a reader can tell the two apart.
std::string WhyJson(const qelassets::Rejection& why) {
    std::string json = ",\"why\":{\"rule\":";
    json += why.rule != nullptr ? JsonString(why.rule) : "null";
    json += ",\"field\":";
    json += why.field != nullptr ? JsonString(why.field) : "null";
    json += ",\"offset\":" + std::to_string(why.offset) + "}";
    return json;
}

std::string ModelText(const qelassets::HumanoidModel& model) {
    return "model \"" + TextName(ModelName(model)) + "\", " + std::to_string(model.meshCount) +
           (model.meshCount == 1 ? " mesh" : " meshes");
}

// Any result other than 2 reads as plain, 0 included. FormatTexFile passes a refused archive's 0
// through here too, but FormatFile uses the words only when the archive passed.
const char* FormText(std::int32_t result) {
    return result == 2 ? "compressed archive" : "plain archive";
}

const char* FormKey(std::int32_t result) {
    return result == 2 ? "compressed" : "plain";
}

// Fields shared by every MDL object: verdict, name and count, or read failure and reason.
std::string MdlJsonFields(const MdlVerdict& v) {
    std::string json = ",\"kind\":\"mdl\",\"ok\":";
    json += v.ok ? "true" : "false";
    // The first case that holds decides: a read failure, then the name and mesh count of a model
    // that passed, then the reason for a refusal. A refusal judged without wantWhy adds nothing
    // after "ok":false.
    if (v.read != ReadStatus::Ok) {
        json += ",\"read\":" + JsonString(ReadStatusKey(v.read));
    } else if (v.ok) {
        json += ",\"name\":" + JsonString(ModelName(v.model)) + ",\"meshCount\":" + std::to_string(v.model.meshCount);
    } else if (v.haveWhy) {
        json += WhyJson(v.why);
    }
    return json;
}

std::string TexJsonFields(const TexVerdict& v) {
    // The raw result is written next to its form, so 0 stands for refused as well as for an
    // archive that was not read; the "read" field tells those apart.
    std::string json = ",\"kind\":\"tex\",\"result\":" + std::to_string(v.result);
    if (v.read != ReadStatus::Ok) {
        json += ",\"read\":" + JsonString(ReadStatusKey(v.read));
    } else if (v.result != 0) {
        json += std::string(",\"form\":\"") + FormKey(v.result) + "\"";
        if (v.inflateRan) json += InflateJson(v.inflate);
    } else if (v.haveWhy) {
        json += WhyJson(v.why);
    }
    return json;
}

// The warning lines of an archive whose inflated content the engine may refuse, or that has bytes
// after its stream, each after the archive's path as shown.
std::string WarningLines(const std::string& shown, const TexVerdict& v) {
    // Without an inflate run the fields of v.inflate say nothing, so they are not looked at. After
    // a run both warnings can appear, one line each.
    if (!v.inflateRan) return {};
    std::string lines;
    if (InflateFailed(v.inflate)) {
        lines += shown + ": warning: " + InflateFailureText(v.inflate) + "; " + kEngineMayRefuse + "\n";
    }
    if (v.inflate.trailing > 0) lines += shown + ": warning: " + InflateTrailingText(v.inflate) + "\n";
    return lines;
}

int Warnings(const TexVerdict& v) { return v.inflateRan ? InflateWarnings(v.inflate) : 0; }

// The length of the UTF-8 sequence that starts at `s[i]` and the number of UTF-16 units its code
// point takes, or 0 when no valid sequence starts there.
std::size_t Utf8Sequence(std::string_view s, std::size_t i, int& units) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    // Checks the bound before it reads the byte, so a sequence cut off by the end of the text
    // counts as invalid and nothing past the end is read.
    const auto cont = [&](std::size_t k) { return i + k < s.size() && (b(k) & 0xC0) == 0x80; };
    const unsigned char lead = b(0);
    // Set before any return, so a caller that gets 0 for an invalid byte still finds one unit to
    // show for it.
    units = 1;
    if (lead < 0x80) {
        return 1;
    }
    // C0 and C1 could only start overlong forms of ASCII, so they fall through to 0 at the end, as
    // do stray continuation bytes (80 to BF) and F5 to FF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        return cont(1) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!cont(1) || !cont(2)) {
            return 0;
        }
        // No overlong forms and no surrogates.
        if ((lead == 0xE0 && b(1) < 0xA0) || (lead == 0xED && b(1) >= 0xA0)) {
            return 0;
        }
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) {
            return 0;
        }
        // F0 followed by less than 90 would be an overlong form, and F4 followed by 90 or more
        // would lie beyond U+10FFFF.
        if ((lead == 0xF0 && b(1) < 0x90) || (lead == 0xF4 && b(1) >= 0x90)) {
            return 0;
        }
        units = 2;  // a surrogate pair
        return 4;
    }
    return 0;
}

}  // namespace

// The limit is inclusive: a file of exactly kMaxFileSize bytes is Ok, one byte more is TooLarge.
ReadStatus SizeStatus(std::uint64_t size) {
    if (size == 0) {
        return ReadStatus::Empty;
    }
    if (size > kMaxFileSize) {
        return ReadStatus::TooLarge;
    }
    return ReadStatus::Ok;
}

const char* ReadStatusText(ReadStatus status) { return RowOf(status).text; }

const char* ReadStatusKey(ReadStatus status) { return RowOf(status).key; }

// Separates errors of the run from verdicts on the file. A missing name, a link loop, a name too
// long, a refused permission or a failed read is an error; a folder, an empty file or one too
// large is a rejection. The exit status and the choice between the "error: " and "rejected: "
// wording rest on this.
bool IsIoError(ReadStatus status) {
    return status != ReadStatus::Ok && status != ReadStatus::NotAFile && status != ReadStatus::Empty &&
           status != ReadStatus::TooLarge;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

// ASCII folding is exact here: in the file systems' table no unit beyond ASCII has an ASCII upper
// case, so a name ends in ".mdl" for the system exactly when its last four bytes fold to it.
bool HasExtension(std::string_view name, std::string_view ext) {
    // The comparison is strict, so a file named just ".mdl" has no extension here: there must be
    // at least one byte before it.
    return name.size() > ext.size() && EqualIgnoringAsciiCase(name.substr(name.size() - ext.size()), ext);
}

// Cuts the last four bytes without looking at them, so the caller checks the extension first.
// "HERO.MDL" gives "HERO.tex", with the new extension in lower case, which is why the partner is
// then looked up without regard to case. A name shorter than four bytes comes back unchanged.
std::string PartnerName(std::string_view mdlName) {
    if (mdlName.size() < 4) {
        return std::string(mdlName);
    }
    return std::string(mdlName.substr(0, mdlName.size() - 4)) + ".tex";
}

// Orders by bytes, so "HERO.tex" comes before "hero.tex". FindInSnapshot and PlanPairs take the
// first case variant they meet and need this order to give the same answer whatever order the
// system listed the folder in.
void SortEntries(std::vector<DirEntry>& entries) {
    std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
}

// Replaces what `names` held and keeps the order of the entries. Folders named like a model are
// left out.
void MdlNames(const std::vector<DirEntry>& entries, std::vector<std::string>& names) {
    names.clear();
    for (const DirEntry& entry : entries) {
        if (!entry.isFolder && HasExtension(entry.name, ".mdl")) {
            names.push_back(entry.name);
        }
    }
}

std::uint32_t TexCount(const std::vector<DirEntry>& entries) {
    std::uint32_t n = 0;
    for (const DirEntry& entry : entries) {
        if (!entry.isFolder && HasExtension(entry.name, ".tex")) {
            ++n;
        }
    }
    return n;
}

// Returns the exact name if there is one, else the first case variant. The loop goes on after
// finding a variant because the exact name may come later: for "hero.tex" among "HERO.tex" and
// "hero.tex" the variant is noted first and then replaced. `found` is empty when the result is
// false.
bool FindInSnapshot(const std::vector<DirEntry>& entries, std::string_view wanted, std::string& found) {
    found.clear();
    bool any = false;
    // Entries are sorted, so the first case variant is the smallest by bytes.
    for (const DirEntry& entry : entries) {
        if (entry.name == wanted) {
            found = entry.name;
            return true;
        }
        if (!any && EqualIgnoringCase(entry.name, wanted)) {
            found = entry.name;
            any = true;
        }
    }
    return any;
}

std::string JoinForDisplay(const std::string& folder, const std::string& name) {
    if (folder.empty()) {
        return name;
    }
    const char last = folder.back();
#ifdef _WIN32
    // No separator after a drive's colon: "C:" and "a.mdl" give "C:a.mdl", which is relative to
    // the drive's current folder, while "C:\a.mdl" would name another place.
    if (last == '/' || last == '\\' || last == ':') {
        return folder + name;
    }
    // The separator the user wrote: a folder given with slashes only gets a slash.
    const bool slashes = folder.find('/') != std::string::npos && folder.find('\\') == std::string::npos;
    // "mods/new" gets a slash; "mods\new", "mods" and a mix of both separators get a backslash.
    return folder + (slashes ? "/" : "\\") + name;
#else
    std::string joined;
    joined.reserve(folder.size() + 1 + name.size());
    joined += folder;
    if (last != '/') joined += '/';
    joined += name;
    return joined;
#endif
}

namespace {

// The bytes with U+FFFD in place of each byte that is not part of valid UTF-8.
std::string Utf8Replaced(std::string_view bytes, bool& replaced) {
    std::string text;
    text.reserve(bytes.size());
    replaced = false;
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp = 0;
        // A length of 0 marks a byte that starts no valid sequence. Stepping on by that one byte
        // gives each bad byte its own replacement and lets the next valid character be found right
        // after it.
        const std::size_t n = qeljson::Utf8Sequence(bytes, i, cp);
        if (n == 0) {
            text += "\xef\xbf\xbd";
            replaced = true;
            ++i;
        } else {
            text.append(bytes.substr(i, n));
            i += n;
        }
    }
    return text;
}

// Standard Base64 with padding. Each group of three bytes, filled up with zero bits, makes a
// 24-bit number that is read out six bits at a time from the top.
std::string Base64(std::string_view bytes) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            v = v << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            // A group of n bytes fills n + 1 digits and the rest are padding. The single byte FF
            // gives v = FF0000, the digits 63 and 48, and so "/w==".
            out += k <= n ? kDigits[(v >> (18 - 6 * k)) & 63] : '=';
        }
    }
    return out;
}

}  // namespace

// For texts where the loss of an invalid byte does not matter: it becomes U+FFFD and nothing
// records that. Names that must be recoverable go through JsonName.
std::string JsonString(std::string_view bytes) {
    bool replaced = false;
    return qeljson::String(Utf8Replaced(bytes, replaced), qeljson::Bytes::Utf8);
}

// Writes the name as a field without braces or commas around it. When bytes had to be replaced, a
// second field keeps the exact name: a path of the one byte FF gives "path" with U+FFFD and
// "pathBytes":"/w==". The key is not escaped, so it must need no escaping.
std::string JsonName(const char* key, std::string_view name) {
    bool replaced = false;
    std::string json =
        "\"" + std::string(key) + "\":" + qeljson::String(Utf8Replaced(name, replaced), qeljson::Bytes::Utf8);
    if (replaced) json += ",\"" + std::string(key) + "Bytes\":\"" + Base64(name) + "\"";
    return json;
}

std::string OtherJson(const std::string& given, ReadStatus read, const std::string& error) {
    std::string json = "{" + JsonName("path", given) + ",\"kind\":\"other\"";
    // With ReadStatus::Ok there was no read failure to tell of, so the field is left out and the
    // error text stands alone; NotAModelJson uses that.
    if (read != ReadStatus::Ok) json += ",\"read\":" + JsonString(ReadStatusKey(read));
    return json + ",\"error\":" + JsonString(error) + "}\n";
}

// The listed form states a count of 0 by itself, so it fits only a folder in which no MDL file was
// found.
std::string FolderJson(const std::string& given, bool listed) {
    if (!listed) {
        return "{" + JsonName("path", given) +
               ",\"kind\":\"folder\",\"read\":\"unreadable\",\"error\":\"cannot list the folder\"}\n";
    }
    return "{" + JsonName("path", given) + ",\"kind\":\"folder\",\"mdlCount\":0}\n";
}

// Makes a name fit to print on one terminal line: control characters and bytes that are not UTF-8
// become \x and two hex digits, and other characters stay readable. A line feed in a name comes
// out as \x0a, so it cannot start a line of its own.
std::string TextName(std::string_view bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        // A run of printable ASCII other than the backslash stays as it is, in one append.
        std::size_t run = i;
        // Both bounds are needed: where char is signed, bytes from 80 up are negative and fail the
        // first test; where it is unsigned, they fail the second.
        while (run < bytes.size() && bytes[run] >= 0x20 && bytes[run] < 0x7F && bytes[run] != '\\') {
            ++run;
        }
        if (run > i) {
            out.append(bytes.substr(i, run - i));
            i = run;
            continue;
        }
        char32_t cp = 0;
        const std::size_t n = qeljson::Utf8Sequence(bytes, i, cp);
        // n == 0 is tested first because cp means nothing for an invalid byte. 7F to 9F covers DEL
        // and the C1 controls, some of which terminals obey like an escape sequence.
        const bool control = n == 0 || cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
        if (control) {
            // A C1 control is escaped byte by byte, like a byte that is not UTF-8.
            const std::size_t k = n == 0 ? 1 : n;
            // U+0085 is stored as C2 85, so it prints as \xc2\x85.
            for (std::size_t j = 0; j < k; ++j) {
                const auto b = static_cast<unsigned char>(bytes[i + j]);
                out += "\\x";
                out += kHex[b >> 4];
                out += kHex[b & 15];
            }
            i += k;
            continue;
        }
#ifndef _WIN32
        // Doubling keeps the output unambiguous: a name that really holds the four characters \x0a
        // prints as \\x0a, unlike a line feed. On Windows the backslash separates folders, so
        // there it is appended as it is.
        if (cp == '\\') {
            out += "\\\\";
            ++i;
            continue;
        }
#endif
        out.append(bytes.substr(i, n));
        i += n;
    }
    return out;
}

// The name is a fixed array that may be filled to its last byte without a terminator, so the scan
// stops at the array's size as well as at the first zero byte.
std::string ModelName(const qelassets::HumanoidModel& model) {
    std::size_t n = 0;
    while (n < sizeof model.name && model.name[n] != '\0') {
        ++n;
    }
    return std::string(model.name, n);
}

// Gives the name as a label of at most 95 bytes, all between 32 and 125. The rest turns into
// question marks, "~" (126) included.
std::string MenuLabel(std::string_view utf8Name) {
    constexpr std::size_t kMaxLabel = 95;
    std::string label;
    std::size_t i = 0;
    while (i < utf8Name.size() && label.size() < kMaxLabel) {
        int units = 1;
        const std::size_t n = Utf8Sequence(utf8Name, i, units);
        if (n == 1) {
            const auto c = static_cast<unsigned char>(utf8Name[i]);
            label += (c >= 32 && c <= 125) ? static_cast<char>(c) : '?';
        } else {
            // Every unit beyond 125 becomes one '?', each half of a surrogate pair included.
            for (int u = 0; u < units && label.size() < kMaxLabel; ++u) {
                label += '?';
            }
        }
        // An invalid byte returned 0 and has given one '?'; it still has to be stepped over, or
        // the loop would not end.
        i += n == 0 ? 1 : n;
    }
    return label;
}

std::string CountsLine(std::uint32_t mdlCount, std::uint32_t texCount, std::uint32_t listed) {
    return "ModModels: " + std::to_string(mdlCount) + " MDL / " + std::to_string(texCount) + " TEX (" +
           std::to_string(listed) + " listed)";
}

// The caller must have kept to the size limit, since the size is narrowed to 32 bits. The
// validator fills v.model, whose name and mesh count the formatters use only when v.ok is true.
MdlVerdict JudgeMdl(const std::uint8_t* data, std::size_t size, bool wantWhy) {
    MdlVerdict v;
    v.read = ReadStatus::Ok;
    // The reader's limit keeps every image below 2^32 bytes.
    const auto size32 = static_cast<std::uint32_t>(size);
    if (wantWhy) {
        v.ok = qelassets::ValidateHumanoidMdl(data, size32, v.model, &v.why);
        // The reason counts only after a refusal; the formatters look at `why` only when haveWhy
        // is set.
        v.haveWhy = !v.ok;
    } else {
        v.ok = qelassets::ValidateHumanoidMdl(data, size32, v.model);
    }
    return v;
}

// A result of 0 is a refusal and 2 a compressed archive; other values are treated as plain.
TexVerdict JudgeTex(const std::uint8_t* data, std::size_t size, bool wantWhy) {
    TexVerdict v;
    v.read = ReadStatus::Ok;
    const auto size32 = static_cast<std::uint32_t>(size);
    if (wantWhy) {
        v.result = qelassets::ValidateTextureArchive(data, size32, &v.why);
        v.haveWhy = v.result == 0;
    } else {
        v.result = qelassets::ValidateTextureArchive(data, size32);
    }
    // The validator's answer stands whatever the inflate run finds. Its findings become warnings,
    // which change the exit status only under --strict.
    if (v.result == 2) {
        v.inflate = InflateArchive(data, size);
        v.inflateRan = true;
    }
    return v;
}

FileKind KindOf(std::string_view name) {
    if (HasExtension(name, ".mdl")) {
        return FileKind::Mdl;
    }
    if (HasExtension(name, ".tex")) {
        return FileKind::Tex;
    }
    return FileKind::Other;
}

bool IsExecutableName(std::string_view name) {
    return HasExtension(name, ".exe");
}

// Unlike SizeStatus, this lets a size of 0 through as Ok, so an empty executable is not stopped
// here.
ReadStatus GameSizeStatus(std::uint64_t size) {
    return size > kMaxGameFileSize ? ReadStatus::TooLarge : ReadStatus::Ok;
}

namespace {

const char* GameReadText(ReadStatus read) {
    // Starts from the general wording, which also serves statuses without words of their own here.
    // TooLarge cannot use ReadStatusText, since that names the smaller limit for model files.
    const char* why = "cannot be read";
    switch (read) {
        case ReadStatus::Missing:
            why = "no such file";
            break;
        case ReadStatus::NotAFile:
            why = "not a file";
            break;
        case ReadStatus::TooLarge:
            why = "larger than 256 MiB, the most the game check reads";
            break;
        // These three read the same for any file, so their words come from the shared table.
        case ReadStatus::Loop:
        case ReadStatus::NameTooLong:
        case ReadStatus::Permission:
            why = ReadStatusText(read);
            break;
        case ReadStatus::Ok:
        case ReadStatus::Empty:
        case ReadStatus::Failed:
            break;
    }
    return why;
}

}  // namespace

std::string GameReadNote(const std::string& given, ReadStatus read) {
    return "quenmarl-check: " + TextName(given) + ": " + GameReadText(read) + "\n";
}

std::string GameReadJson(const std::string& given, ReadStatus read) {
    return "{" + JsonName("path", given) + ",\"kind\":\"game\",\"read\":" + JsonString(ReadStatusKey(read)) +
           ",\"error\":" + JsonString(GameReadText(read)) + "}\n";
}

std::string GameLine(const std::string& given, const GameReport& report, bool json) {
    if (json) {
        char fields[kGameJsonMax];
        FormatGameJson(report, fields, sizeof fields);
        // `fields` follows the path directly, so the text from FormatGameJson has to begin with
        // its own comma.
        return "{" + JsonName("path", given) + fields + "}\n";
    }
    char sentence[kGameTextMax];
    FormatGameReport(report, sentence, sizeof sentence);
    return TextName(given) + ": " + sentence + "\n";
}

namespace {
constexpr const char* kNotAModel = "not a folder and not named .mdl or .tex";
}  // namespace

std::string NotAModelNote(const std::string& given) {
    return "quenmarl-check: " + TextName(given) + ": " + kNotAModel + "\n";
}

std::string NotAModelJson(const std::string& given) { return OtherJson(given, ReadStatus::Ok, kNotAModel); }

// After a failed read the verdict carries just the status, and the data pointer is not used.
MdlVerdict JudgeMdlFile(const FileBytes& file, bool wantWhy) {
    if (file.read != ReadStatus::Ok) {
        MdlVerdict v;
        v.read = file.read;
        return v;
    }
    return JudgeMdl(file.data, file.size, wantWhy);
}

TexVerdict JudgeTexFile(const FileBytes& file, bool wantWhy) {
    if (file.read != ReadStatus::Ok) {
        TexVerdict v;
        v.read = file.read;
        return v;
    }
    return JudgeTex(file.data, file.size, wantWhy);
}

namespace {

// The line of a file given by itself. A file that could not be found or read is reported once:
// in JSON as its object, in text as an error line.
Status FormatFile(const std::string& given, ReadStatus read, bool ok, const std::string& acceptable, bool haveWhy,
                  const qelassets::Rejection& why, const std::string& json, const Options& opt, std::string& out,
                  std::string& err) {
    // The escaped name is for the text lines; the JSON line takes the name as given, since
    // JsonName does its own escaping.
    const std::string shown = TextName(given);
    if (opt.json) {
        out += "{" + JsonName("path", given) + json + "}\n";
        // The words for a person stay on standard error.
        if (IsIoError(read)) err += "quenmarl-check: " + shown + ": " + ReadStatusText(read) + "\n";
    } else if (IsIoError(read)) {
        // In text mode an I/O error goes to `err` alone, while an empty file, for example, is a
        // rejection and goes to `out` with the other verdicts.
        err += "quenmarl-check: " + shown + ": " + ReadStatusText(read) + "\n";
    } else if (read != ReadStatus::Ok) {
        out += shown + ": rejected: " + ReadStatusText(read) + "\n";
    } else if (ok) {
        out += shown + ": acceptable: " + acceptable + "\n";
    } else {
        out += shown + ": rejected: " + (haveWhy ? WhyText(why) : std::string(kWhyHint)) + "\n";
    }
    // The error status comes before the verdict. For the other read failures the caller passes ok
    // as false, which makes them kRejected.
    if (IsIoError(read)) {
        return kError;
    }
    return ok ? kAcceptable : kRejected;
}

}  // namespace

Status FormatMdlFile(const std::string& given, const MdlVerdict& v, const Options& opt, std::string& out,
                     std::string& err) {
    return FormatFile(given, v.read, v.ok, v.ok ? ModelText(v.model) : std::string(), v.haveWhy, v.why,
                      MdlJsonFields(v), opt, out, err);
}

Status FormatTexFile(const std::string& given, const TexVerdict& v, const Options& opt, std::string& out,
                     std::string& err) {
    Status status = FormatFile(given, v.read, v.result != 0, FormText(v.result), v.haveWhy, v.why, TexJsonFields(v),
                               opt, out, err);
    // In JSON mode the inflate result is already part of the object, so no separate lines are
    // added there.
    if (!opt.json) out += WarningLines(TextName(given), v);
    // Strict mode turns acceptable into rejected and touches nothing else, so a kError from the
    // read stays kError.
    if (opt.strict && Warnings(v) > 0 && status == kAcceptable) status = kRejected;
    return status;
}

Status CheckMdlFile(const std::string& given, const FileBytes& file, const Options& opt, std::string& out,
                    std::string& err) {
    return FormatMdlFile(given, JudgeMdlFile(file, opt.why), opt, out, err);
}

Status CheckTexFile(const std::string& given, const FileBytes& file, const Options& opt, std::string& out,
                    std::string& err) {
    return FormatTexFile(given, JudgeTexFile(file, opt.why), opt, out, err);
}

namespace {

// Every regular file by case-folded name, each list in the entries' (sorted) order.
std::unordered_map<std::string, std::vector<std::size_t>> IndexByFoldedName(const std::vector<DirEntry>& entries) {
    std::unordered_map<std::string, std::vector<std::size_t>> index;
    index.reserve(entries.size());
    // Positions are added in rising order, so the front of each list is the smallest name by
    // bytes. Folders are indexed too. The numbers refer to `entries`, which must not change while
    // the index is in use.
    for (std::size_t k = 0; k < entries.size(); ++k) index[FoldName(entries[k].name)].push_back(k);
    return index;
}

// As FindInSnapshot, through the index: the exact name, else the first (smallest) case variant.
bool FindInIndex(const std::unordered_map<std::string, std::vector<std::size_t>>& index,
                 const std::vector<DirEntry>& entries, const std::string& wanted, std::size_t& found) {
    const auto it = index.find(FoldName(wanted));
    if (it == index.end()) return false;
    // Begins with the smallest variant and lets an exact match replace it. With "HERO.TEX",
    // "Hero.tex" and "hero.tex" at 0, 1 and 2, wanting "hero.tex" gives 2 and wanting "hero.TEX"
    // gives 0.
    found = it->second.front();
    for (const std::size_t k : it->second) {
        if (entries[k].name == wanted) {
            found = k;
            break;
        }
    }
    return true;
}

}  // namespace

// Makes one pair for each MDL file, in the order of the entries, which must be sorted for the
// partner choice to hold. The index spares a scan of the whole folder for each model. Two models
// can share a partner: with "A.mdl", "a.mdl" and "a.tex", both get "a.tex".
std::vector<PairNames> PlanPairs(const std::vector<DirEntry>& entries) {
    const auto index = IndexByFoldedName(entries);
    std::vector<PairNames> pairs;
    for (const DirEntry& entry : entries) {
        // The plug-in skips only folders: a pipe or a device named x.mdl is an entry too, which
        // then cannot be read.
        if (entry.isFolder || !HasExtension(entry.name, ".mdl")) continue;
        PairNames pair;
        pair.mdlName = entry.name;
        pair.wantedTex = PartnerName(entry.name);
        std::size_t k = 0;
        pair.havePartner = FindInIndex(index, entries, pair.wantedTex, k);
        if (pair.havePartner) pair.texName = entries[k].name;
        pairs.push_back(std::move(pair));
    }
    return pairs;
}

// Finds the entries that PlanPairs left out but that look like models or archives. `pairs` has to
// come from the same entries, because partners are matched by their exact names.
std::vector<Extra> PlanExtras(const std::vector<DirEntry>& entries, const std::vector<PairNames>& pairs) {
    std::unordered_map<std::string, bool> partners;
    partners.reserve(pairs.size());
    for (const PairNames& p : pairs)
        if (p.havePartner) partners[p.texName] = true;
    std::vector<Extra> extras;
    for (const DirEntry& e : entries) {
        const bool mdl = HasExtension(e.name, ".mdl"), tex = HasExtension(e.name, ".tex");
        // A partner is skipped before its kind is looked at, as its pair already reports it.
        if ((!mdl && !tex) || partners.count(e.name)) continue;
        if (e.isFolder) {
            extras.push_back({e.name, Extra::Folder});
        } else if (tex) {
            extras.push_back({e.name, Extra::LoneTex});
        }
    }
    return extras;
}

void FormatExtra(const std::string& given, const Extra& extra, const Options& opt, std::string& out) {
    const std::string path = JoinForDisplay(given, extra.name);
    if (opt.json) {
        out += "{" + JsonName("path", path) +
               (extra.kind == Extra::LoneTex ? ",\"kind\":\"tex\",\"mdl\":null,\"counted\":true}\n"
                                             : ",\"kind\":\"folder\",\"counted\":false}\n");
        return;
    }
    out += TextName(path) +
           (extra.kind == Extra::LoneTex
                ? ": TEX file without an MDL file: the menu counts it among the TEX files and lists nothing for it\n"
                : ": a folder, not a file: the plug-in skips it (not counted, not listed, not entered)\n");
}

PairOutcome JudgePair(const std::string& folder, const PairNames& names, const FileBytes& mdl, const FileBytes& tex,
                      bool wantWhy) {
    // The lambda refers to `tex` without copying it into the capture; that holds because the other
    // overload calls it before it returns.
    return JudgePair(folder, names, mdl, [&tex] { return tex; }, wantWhy);
}

// Follows the plug-in's order: both files read, then the model checked, then the archive. The
// first failure sets message and detail and ends the judging, so later parts keep their initial
// values.
PairOutcome JudgePair(const std::string& folder, const PairNames& names, const FileBytes& mdl,
                      const std::function<FileBytes()>& readTex, bool wantWhy) {
    PairOutcome p;
    p.mdlShown = JoinForDisplay(folder, names.mdlName);
    p.havePartner = names.havePartner;
    p.texShown = JoinForDisplay(folder, names.havePartner ? names.texName : names.wantedTex);
    p.mdl.read = mdl.read;
    // The model is judged while its bytes are there; the verdict counts only when both files
    // could be read, as the plug-in judges nothing before it holds both.
    MdlVerdict model;
    const bool judgeModel = mdl.read == ReadStatus::Ok && names.havePartner;
    if (judgeModel) model = JudgeMdl(mdl.data, mdl.size, wantWhy);
    // readTex runs at most once, and only after the model's bytes have been used, so it may reuse
    // the buffer that held them. Without a partner it is not called, and the read status becomes
    // Missing.
    const FileBytes tex = names.havePartner ? readTex() : FileBytes{};
    p.tex.read = names.havePartner ? tex.read : ReadStatus::Missing;

    if (p.mdl.read != ReadStatus::Ok || p.tex.read != ReadStatus::Ok) {
        p.message = kUnreadablePairMessage;
        // When both files failed, the MDL file's reason is the one given. The archive's path is
        // included because the line names no partner when there is none.
        p.detail = p.mdl.read != ReadStatus::Ok ? std::string("MDL file: ") + ReadStatusText(p.mdl.read)
                                                : "TEX file " + TextName(p.texShown) + ": " + ReadStatusText(p.tex.read);
        return p;
    }
    // Until here p.mdl held only the read status, so a model that was judged ahead of an
    // unreadable archive does not show its result.
    p.mdl = model;
    if (!p.mdl.ok) {
        p.message = kRejectedPairMessage;
        p.detail = "MDL file: " + (p.mdl.haveWhy ? WhyText(p.mdl.why) : std::string("refused; ") + kWhyHint);
        return p;
    }
    p.tex = JudgeTex(tex.data, tex.size, wantWhy);
    // Tells the formatters that p.tex holds a real verdict: without it they write no TEX object
    // and count no warnings.
    p.texJudged = true;
    if (p.tex.result == 0) {
        p.message = kRejectedPairMessage;
        p.detail = "TEX file: " + (p.tex.haveWhy ? WhyText(p.tex.why) : std::string("refused; ") + kWhyHint);
    }
    return p;
}

// Writes to `out` even when a file could not be read, since the pair's line already holds the
// reason; the status alone then tells of the error.
Status FormatPair(const PairOutcome& p, const Options& opt, std::string& out, std::string& /*err*/) {
    if (opt.json) {
        out += "{" + JsonName("path", p.mdlShown) + MdlJsonFields(p.mdl);
        // A readable model goes unjudged when its partner could not be read, as in the plug-in.
        if (p.mdl.read == ReadStatus::Ok && p.tex.read != ReadStatus::Ok) {
            out += ",\"judged\":false";
        }
        out += p.havePartner ? "," + JsonName("partner", p.texShown) : std::string(",\"partner\":null");
        if (p.havePartner && p.tex.read != ReadStatus::Ok) {
            out += ",\"partnerRead\":" + JsonString(ReadStatusKey(p.tex.read));
        }
        out += std::string(",\"pairOk\":") + (p.message == nullptr ? "true" : "false");
        if (p.message != nullptr) {
            out += ",\"message\":" + JsonString(p.message);
        }
        out += "}\n";
        // A second line, for the archive, follows only when it was judged. It names its model in
        // "mdl", as the model's line names the archive in "partner".
        if (p.texJudged) {
            out += "{" + JsonName("path", p.texShown) + TexJsonFields(p.tex) + "," + JsonName("mdl", p.mdlShown) +
                   "}\n";
        }
    } else if (p.message == nullptr) {
        const std::string texText = TextName(p.texShown);
        out += TextName(p.mdlShown);
        out += " + ";
        out += texText;
        out += ": acceptable: ";
        out += ModelText(p.mdl.model);
        out += "; ";
        out += FormText(p.tex.result);
        out += "\n";
        out += WarningLines(texText, p.tex);
    } else {
        out += TextName(p.mdlShown) + (p.havePartner ? " + " + TextName(p.texShown) : std::string()) +
               ": rejected: " + p.message + " (" + p.detail + ")\n";
    }

    // A file that is there but cannot be read is an error of the run; a missing partner is the
    // pair's refusal, already in its line.
    const bool mdlError = IsIoError(p.mdl.read) && p.mdl.read != ReadStatus::Missing;
    const bool texError = p.havePartner && IsIoError(p.tex.read) && p.tex.read != ReadStatus::Missing;
    // Comes before the strict and verdict tests, so an I/O error is not reported as a mere
    // rejection. A model file that vanished after the folder was listed is Missing and so counts
    // as a refused pair.
    if (mdlError || texError) {
        return kError;
    }
    // An unjudged archive has no inflate result to count. A pair that was already refused is
    // kRejected either way.
    if (opt.strict && p.texJudged && Warnings(p.tex) > 0) {
        return kRejected;
    }
    return p.message == nullptr ? kAcceptable : kRejected;
}

// A plain statement about the folder, without the program's name in front, unlike the notes that
// report trouble.
std::string NoMdlFilesNote(const std::string& given) {
    return TextName(given) + ": no MDL files\n";
}

// Does not compare the count with the limit itself, so the caller decides when the note applies.
std::string TooManyNote(const std::string& given, std::size_t mdlCount) {
    return "quenmarl-check: " + TextName(given) + ": " + std::to_string(mdlCount) +
           " MDL files; the plug-in's menu lists only the first " + std::to_string(kMaxEntries) +
           " that the system returns\n";
}

namespace {

// Why the reader refused a file, in a sentence.
std::string ReadSentence(const std::string& what, const std::string& shown, ReadStatus read) {
    switch (read) {
        case ReadStatus::Missing:
            return "There is no " + what + " named " + shown + " (the game finds it whatever the case of its letters).";
        case ReadStatus::NotAFile:
            return shown + " is a folder, not a " + what + ".";
        case ReadStatus::Empty:
            return "The " + what + " " + shown + " is empty (0 bytes); the game does not read empty files.";
        case ReadStatus::TooLarge:
            return "The " + what + " " + shown +
                   " is larger than 33554432 bytes (32 MiB), the most the game reads of one file.";
        case ReadStatus::Loop:
            return "The name " + shown + " leads through a loop of symbolic links: there is no " + what + " to read.";
        case ReadStatus::NameTooLong:
            return "The name " + shown + " is too long for the system to open.";
        case ReadStatus::Permission:
            return "The " + what + " " + shown + " may not be read (permission denied).";
        case ReadStatus::Failed:
            return "The " + what + " " + shown + " could not be read.";
        // Ok is listed so that the switch names each status without a default; it leads to the
        // neutral sentence at the end.
        case ReadStatus::Ok:
            break;
    }
    return "The " + what + " " + shown + " was read.";
}

std::string ModelSentence(const qelassets::HumanoidModel& model) {
    // JsonString supplies the quotation marks and escapes what is inside them, so a name with a
    // quote or a control character stays one readable unit.
    return "Internal model name " + JsonString(ModelName(model)) + ", " + std::to_string(model.meshCount) +
           (model.meshCount == 1 ? " mesh." : " meshes.");
}

std::string FormSentence(std::int32_t result) {
    return result == 2 ? "A compressed texture archive (its header is sound; the game unpacks the rest)."
                       : "A plain texture archive.";
}

}  // namespace

// The short form of what ExplainPair tells in full. The model and archive are described only when
// message is null, because only then have both passed.
std::string PairStatusLine(const PairOutcome& p) {
    if (p.message != nullptr) {
        return p.message;
    }
    return "acceptable: " + ModelText(p.mdl.model) + "; " + FormText(p.tex.result);
}

// Tests in the same order as JudgePair, so the sentences name the failure that decided the
// outcome. Each early return also says what was left unchecked, lest silence about the second file
// be taken for a pass.
std::vector<std::string> ExplainPair(const PairOutcome& p) {
    std::vector<std::string> s;
    if (p.mdl.read != ReadStatus::Ok) {
        s.push_back(ReadSentence("model file", p.mdlShown, p.mdl.read));
        s.push_back("The game reads both files before it checks either, so nothing was checked.");
        return s;
    }
    if (p.tex.read != ReadStatus::Ok) {
        s.push_back(ReadSentence("texture archive", p.texShown, p.tex.read));
        s.push_back("The game reads both files before it checks either, so the model was not checked.");
        return s;
    }
    if (!p.mdl.ok) {
        if (p.mdl.haveWhy) {
            s.push_back(ExplainRejection("model file", p.mdl.why));
        } else {
            s.push_back("The model file is refused.");
        }
        s.push_back("The texture archive was not checked: the game checks it only after the model passed.");
        return s;
    }
    s.push_back("The model file passed. " + ModelSentence(p.mdl.model));
    if (p.tex.result == 0) {
        s.push_back(p.tex.haveWhy ? ExplainRejection("texture archive", p.tex.why)
                                  : std::string("The texture archive is refused."));
        return s;
    }
    s.push_back(FormSentence(p.tex.result));
    // Present for compressed archives alone, as JudgeTex inflates no others. A failed inflate does
    // not stop the closing sentence, because the menu's own check has passed.
    if (p.tex.inflateRan) s.push_back(InflateSentence(p.tex.inflate));
    s.push_back("The menu would hand this pair to the game's engine.");
    return s;
}

std::string FileStatusLine(const MdlVerdict& v) {
    if (v.read != ReadStatus::Ok) {
        // The prefix follows the same test as FormatFile's exit status: a missing file reads
        // "error: no such file", an empty one "rejected: empty file".
        return std::string(IsIoError(v.read) ? "error: " : "rejected: ") + ReadStatusText(v.read);
    }
    return v.ok ? "acceptable: " + ModelText(v.model) : std::string("rejected");
}

std::string FileStatusLine(const TexVerdict& v) {
    if (v.read != ReadStatus::Ok) {
        return std::string(IsIoError(v.read) ? "error: " : "rejected: ") + ReadStatusText(v.read);
    }
    return v.result != 0 ? std::string("acceptable: ") + FormText(v.result) : std::string("rejected");
}

// A file by itself has no partner to wait for, so one sentence covers each case: not read, refused
// or passed.
std::vector<std::string> ExplainFile(const std::string& given, const MdlVerdict& v) {
    if (v.read != ReadStatus::Ok) {
        return {ReadSentence("model file", given, v.read)};
    }
    if (!v.ok) {
        return {v.haveWhy ? ExplainRejection("model file", v.why) : std::string("The model file is refused.")};
    }
    return {"The model file passed. " + ModelSentence(v.model)};
}

std::vector<std::string> ExplainFile(const std::string& given, const TexVerdict& v) {
    if (v.read != ReadStatus::Ok) {
        return {ReadSentence("texture archive", given, v.read)};
    }
    if (v.result == 0) {
        return {v.haveWhy ? ExplainRejection("texture archive", v.why) : std::string("The texture archive is refused.")};
    }
    // A compressed archive gets a second sentence about its content, since the first vouches for
    // its header alone.
    if (v.inflateRan) return {FormSentence(v.result), InflateSentence(v.inflate)};
    return {FormSentence(v.result)};
}

// Null rules and fields get words of their own, so the sentence stays whole. The offset is given
// in decimal and in hex, the form hex editors commonly show.
std::string ExplainRejection(const char* fileKind, const qelassets::Rejection& why) {
    std::string text = "The ";
    text += fileKind;
    text += " fails the check \"";
    text += why.rule != nullptr ? why.rule : "unnamed";
    text += "\". Look at the field \"";
    text += why.field != nullptr ? why.field : "unknown";
    text += "\" at byte offset " + std::to_string(why.offset);
    static const char kHex[] = "0123456789ABCDEF";
    std::string hex;
    std::uint32_t v = why.offset;
    // Digits come out lowest first and are put in front: 48 gives "0", then "30". The test stands
    // at the end so that an offset of 0 still yields one digit, "0x0".
    do {
        hex.insert(hex.begin(), kHex[v & 15]);
        v >>= 4;
    } while (v != 0);
    text += " (0x" + hex + ") from the start of the file.";
    return text;
}

}  // namespace qelcheck
