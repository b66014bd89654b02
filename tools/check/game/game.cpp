// The game-build check on an executable's bytes, and its sentence.
#include "tools/check/game/game.h"

#include "tools/check/core/bytes.h"
#include "tools/common/text.h"

namespace qelcheck {
namespace {

// Every range test is written as a subtraction, so no sum can wrap.
// True when `length` bytes at `offset` lie wholly below `bound`, in the argument order of the
// model and archive readers' test.
bool Fits(std::size_t offset, std::size_t length, std::size_t bound) {
    // The first test keeps the subtraction from wrapping. With offset 60, length 24 and bound 80,
    // only 20 bytes remain, so the answer is false; a length of 0 at offset == bound is true.
    return offset <= bound && bound - offset >= length;
}

// The least size CheckGameImage accepts, which also covers its read of the PE offset in bytes 0x3C
// to 0x3F.
constexpr std::size_t kDosHeaderSize = 64;
constexpr std::size_t kFileHeaderEnd = 24;       // "PE\0\0" and the 20-byte file header
// SizeOfHeaders is the 4 bytes at offset 60, so 64 bytes cover the reads at 28, 56 and 60 in
// CheckGameImage.
constexpr std::size_t kOptionalHeaderUsed = 64;  // up to and including SizeOfHeaders
constexpr std::size_t kSectionHeaderSize = 40;

// `sections` points into the caller's file bytes and owns nothing. CheckGameImage fills this after
// it has shown that the whole table lies in the file, and Locate relies on that.
struct Headers {
    const std::uint8_t* sections = nullptr;
    std::uint32_t sectionCount = 0;
    std::uint32_t sizeOfHeaders = 0;
};

// Takes the report by value and returns it, so whatever was gathered before the failure (section
// name, bytes, stamp) stays in it. `found` is overwritten even when the caller gives no value, and
// is then 0.
GameReport Fail(GameReport r, GameCheck check, GameProblem problem, std::uint32_t found = 0) {
    r.failed = check;
    r.problem = problem;
    r.found = found;
    return r;
}

// `n` must not exceed the 5 bytes of `r.bytes`, and the source must hold `n` bytes; neither is
// tested here. The callers pass 4 for a signature, or the size of the marker or call site.
void CopyBytes(GameReport& r, const std::uint8_t* p, std::size_t n) {
    r.byteCount = static_cast<std::uint8_t>(n);
    for (std::size_t i = 0; i < n; ++i) r.bytes[i] = p[i];
}

// Finds the `length` bytes at virtual address `va` in the file, as the loader would map them.
// On failure returns the problem; `r` gets the section name and offset where known.
GameProblem Locate(const std::uint8_t* data, std::size_t size, const Headers& h, std::uint32_t va, std::size_t length,
                   GameReport& r) {
    // For example, address 0x63BC93 with base 0x400000 gives 0x23BC93, which can be compared with
    // the section table's virtual addresses.
    const std::uint32_t rva = va - kGameImageBase;  // the base is known to be the expected one here
    for (std::uint32_t i = 0; i < h.sectionCount; ++i) {
        const std::uint8_t* s = h.sections + i * kSectionHeaderSize;
        const std::uint32_t virtualSize = Le32(s + 8);
        const std::uint32_t virtualAddress = Le32(s + 12);
        const std::uint32_t rawSize = Le32(s + 16);
        const std::uint32_t rawPointer = Le32(s + 20);
        // A section without a virtual size spans its file data.
        const std::uint32_t extent = virtualSize != 0 ? virtualSize : rawSize;
        // The range is half-open: a section at 0x1000 with extent 0x200 holds 0x11FF but not
        // 0x1200. Testing `rva < virtualAddress` first keeps the subtraction from wrapping. The
        // first section that holds the address decides, and later ones are not looked at.
        if (rva < virtualAddress || rva - virtualAddress >= extent) continue;
        // Stored before the file-data tests, so that a NoFileData report can name the section too.
        // A name of 8 characters has no terminator in the table, hence the ninth byte.
        for (int k = 0; k < 8; ++k) r.section[k] = static_cast<char>(s[k]);
        r.section[8] = '\0';
        const std::uint32_t within = rva - virtualAddress;
        // Bytes beyond the file data (or beyond the virtual size) are not the file's.
        const std::uint32_t backed = rawSize < extent ? rawSize : extent;
        // With virtual size 0x3000 and raw size 0x1000, 4 bytes at 0xFFE within the section do not
        // fit: the last two have no file data, though they exist in memory.
        if (!Fits(within, length, backed)) return GameProblem::NoFileData;
        // The format check has seen every section's file data inside the file.
        const std::uint64_t offset = static_cast<std::uint64_t>(rawPointer) + within;
        // The sum is made in 64 bits and compared with `size` before the cast, since size_t may
        // have 32 bits. The format check skips sections with a raw size of 0, but for those
        // `backed` is 0 and the test above has already returned.
        if (offset > size || !Fits(static_cast<std::size_t>(offset), length, size)) return GameProblem::NoFileData;
        r.offset = static_cast<std::uint32_t>(offset);
        CopyBytes(r, data + offset, length);
        return GameProblem::None;
    }
    // The headers are mapped at the base as they stand in the file.
    if (Fits(rva, length, h.sizeOfHeaders)) {
        // Set before the test against the file's end, so that PlaceText can word that failure for
        // the headers. `section` stays as the caller left it, which is why CheckGameImage empties
        // it before the second lookup.
        r.inHeaders = true;
        if (!Fits(rva, length, size)) return GameProblem::NoFileData;
        r.offset = rva;
        CopyBytes(r, data + rva, length);
        return GameProblem::None;
    }
    // Also the result when the bytes start inside the headers but run past SizeOfHeaders. The
    // report's place fields are untouched on this path.
    return GameProblem::NoSection;
}

// Compares what Locate copied, so it makes sense only after Locate returned None for the same
// length `n`.
bool SameBytes(const GameReport& r, const std::uint8_t* want, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (r.bytes[i] != want[i]) return false;
    return true;
}

// A bounded, always terminated text builder.
class Text {
public:
    // The buffer belongs to the caller and must outlive this object. With capacity 0 nothing is
    // written through the pointer.
    Text(char* out, std::size_t capacity) : out_(out), capacity_(capacity) {
        if (capacity_ > 0) out_[0] = '\0';
    }
    Text& Add(const char* s) {
        while (*s != '\0') Put(*s++);
        return *this;
    }
    // Writes a fixed number of digits, highest first: 0x14C with 4 digits is shifted by 12, 8, 4
    // and 0 and gives "0x014C". Bits above the asked digits are not shown.
    Text& Hex(std::uint32_t v, int digits) {
        Add("0x");
        for (int d = digits - 1; d >= 0; --d) PutHex(v >> (4 * d));
        return *this;
    }
    // Digits come out lowest first and are then written in reverse. The do-while makes 0 print as
    // "0", and 24 places are enough for the 20 digits of the largest 64-bit value.
    Text& Dec(std::size_t v) {
        char buf[24];
        int n = 0;
        do {
            buf[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v != 0);
        while (n > 0) Put(buf[--n]);
        return *this;
    }
    // Bytes as "58 6F 72 76".
    Text& Bytes(const std::uint8_t* b, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            if (i > 0) Put(' ');
            PutHex(b[i] >> 4u);
            PutHex(b[i]);
        }
        return *this;
    }
    // Counts the characters kept, without the terminator; text dropped for lack of room is not
    // counted.
    std::size_t Length() const { return length_; }

private:
    // Keeps one place for the terminator: a capacity of 4 takes 3 characters and drops the rest
    // silently. The terminator is renewed after each character, so the buffer is a valid string at
    // any point.
    void Put(char c) {
        if (capacity_ == 0 || length_ + 1 >= capacity_) return;
        out_[length_++] = c;
        out_[length_] = '\0';
    }
    // Callers pass values wider than four bits without masking them, so this depends on HexDigit
    // using just the low four.
    void PutHex(unsigned v) { Put(qeltext::HexDigit(v, qeltext::HexLetters::Upper)); }
    char* out_;
    std::size_t capacity_;
    std::size_t length_ = 0;
};

}  // namespace

// Stops at the first zero byte; 8 characters and the terminator exactly fill `name`. A byte of
// 0x80 or more becomes '?' whether char is signed or not, because it falls outside 32 to 126
// either way.
void GameSectionName(const GameReport& r, char (&name)[9]) {
    int n = 0;
    for (int k = 0; k < 8 && r.section[k] != '\0'; ++k) {
        const char c = r.section[k];
        name[n++] = (c >= 32 && c <= 126) ? c : '?';
    }
    name[n] = '\0';
}

namespace {

void PlaceText(Text& t, const GameReport& r, const char* what, std::uint32_t va) {
    char name[9];
    GameSectionName(r, name);
    switch (r.problem) {
        case GameProblem::NoSection:
            t.Add("no section of the file holds the ").Add(what).Add("'s address ").Hex(va, 8);
            break;
        case GameProblem::NoFileData:
            // An address in the headers has no section name to show, so it needs wording of its
            // own.
            if (r.inHeaders) {
                t.Add("the ")
                    .Add(what)
                    .Add("'s address ")
                    .Hex(va, 8)
                    .Add(" lies in the file's headers but past the end of the file (")
                    .Dec(r.fileSize)
                    .Add(" bytes)");
                break;
            }
            t.Add("the ")
                .Add(what)
                .Add("'s address ")
                .Hex(va, 8)
                .Add(" lies in section \"")
                .Add(name)
                .Add("\" but past its data in the file");
            break;
        default:
            t.Add("the ").Add(what).Add(" at ").Hex(va, 8).Add(" (file offset ").Hex(r.offset, 8).Add(") holds ");
            break;
    }
}

// Turns the failed check into the sentence, reading only the report and not the file. Which fields
// carry meaning depends on `failed` and `problem`, so a new failure in CheckGameImage needs its
// fields set there and its wording here.
void WriteSentence(Text& t, const GameReport& r) {
    switch (r.failed) {
        case GameCheck::None:
            t.Add("supported build");
            return;
        case GameCheck::Format:
            switch (r.problem) {
                case GameProblem::TooShort:
                    t.Add("not a Windows executable: the file has only ").Dec(r.fileSize).Add(" bytes");
                    return;
                case GameProblem::NoMz:
                    t.Add("not a Windows executable: it does not start with \"MZ\" (it starts with ")
                        .Bytes(r.bytes, r.byteCount)
                        .Add(")");
                    return;
                case GameProblem::PeOffsetOutside:
                    t.Add("not a PE executable: its PE header offset ")
                        .Hex(r.found, 8)
                        .Add(" lies past the end of the file (")
                        .Dec(r.fileSize)
                        .Add(" bytes)");
                    return;
                case GameProblem::NoPeSignature:
                    t.Add("not a PE executable: no \"PE\" signature at file offset ")
                        .Hex(r.found, 8)
                        .Add(" (found ")
                        .Bytes(r.bytes, r.byteCount)
                        .Add(")");
                    return;
                case GameProblem::NotI386:
                    t.Add("not a 32-bit x86 executable: machine ")
                        .Hex(r.found, 4)
                        .Add("; the supported build is i386 (0x014C)");
                    return;
                case GameProblem::OptionalHeaderOutside:
                    t.Add("truncated or damaged: the PE optional header (")
                        .Dec(r.found)
                        .Add(" bytes declared) does not fit in the file (")
                        .Dec(r.fileSize)
                        .Add(" bytes)");
                    return;
                case GameProblem::NotPe32:
                    t.Add("not a 32-bit executable: optional header magic ")
                        .Hex(r.found, 4)
                        .Add("; the supported build is PE32 (0x010B)");
                    return;
                case GameProblem::SectionTableOutside:
                    t.Add("truncated or damaged: the section table (")
                        .Dec(r.found)
                        .Add(" sections) runs past the end of the file (")
                        .Dec(r.fileSize)
                        .Add(" bytes)");
                    return;
                case GameProblem::SectionDataOutside: {
                    char name[9];
                    GameSectionName(r, name);
                    t.Add("truncated or damaged: the data of section \"")
                        .Add(name)
                        .Add("\" ends at file offset ")
                        .Hex(r.found, 8)
                        .Add(" but the file has only ")
                        .Dec(r.fileSize)
                        .Add(" bytes");
                    return;
                }
                default:
                    break;
            }
            // Reached when a Format failure has no specific problem, as in a default-constructed
            // GameReport.
            t.Add("not a Windows executable");
            return;
        case GameCheck::Base:
            t.Add("not the supported build: preferred image base ")
                .Hex(r.found, 8)
                .Add("; the supported build's is ")
                .Hex(kGameImageBase, 8);
            return;
        case GameCheck::Marker:
            // With the build's own header, the file itself has been changed; else it is another build.
            t.Add(r.headerMatches ? "the file differs from the supported build (a patched or packed executable): "
                                  : "not the supported build: ");
            PlaceText(t, r, "title marker", kGameMarkerVa);
            // PlaceText ended with "holds ", so the bytes found must follow directly.
            if (r.problem == GameProblem::BytesDiffer) {
                char text[5];
                for (int k = 0; k < 4; ++k) {
                    const auto c = static_cast<char>(r.bytes[k]);
                    // The double quote is replaced as well, because the text is shown between
                    // quotes: bytes 58 00 22 41 appear as "X..A". The exact values follow in hex.
                    text[k] = (c >= 32 && c <= 126 && c != '"') ? c : '.';
                }
                text[4] = '\0';
                // kGameMarker is four bytes without a terminator, and Add needs one.
                const char want[5] = {static_cast<char>(kGameMarker[0]), static_cast<char>(kGameMarker[1]),
                                      static_cast<char>(kGameMarker[2]), static_cast<char>(kGameMarker[3]), '\0'};
                t.Add("\"").Add(text).Add("\" (").Bytes(r.bytes, r.byteCount).Add("), not \"").Add(want).Add("\"");
            }
            // The marker is judged before stamp and size, so a different build usually stops here;
            // the sentence therefore gives both header values itself.
            if (!r.headerMatches) {
                t.Add(" (build stamp ")
                    .Hex(r.stamp, 8)
                    .Add(", image size ")
                    .Hex(r.imageSize, 8)
                    .Add("; the supported build has ")
                    .Hex(kGameTimeDateStamp, 8)
                    .Add(" and ")
                    .Hex(kGameSizeOfImage, 8)
                    .Add(")");
            }
            return;
        case GameCheck::Stamp:
            t.Add("not the supported build: build stamp (TimeDateStamp) ")
                .Hex(r.found, 8)
                .Add("; the supported build's is ")
                .Hex(kGameTimeDateStamp, 8);
            return;
        case GameCheck::Size:
            t.Add("not the supported build: image size (SizeOfImage) ")
                .Hex(r.found, 8)
                .Add("; the supported build's is ")
                .Hex(kGameSizeOfImage, 8);
            return;
        case GameCheck::CallSite:
            // No look at `headerMatches` is needed: this check is reached after stamp and size
            // have both matched.
            t.Add("the file differs from the supported build (a patched or packed executable): ");
            PlaceText(t, r, "frame call", kGameCallSiteVa);
            if (r.problem == GameProblem::BytesDiffer) {
                t.Bytes(r.bytes, r.byteCount).Add(", not ").Bytes(kGameCallSite, sizeof kGameCallSite);
            }
            return;
    }
}

}  // namespace

// Each format test proves that the bytes read by the next step lie in the file, so the order
// cannot be changed freely. The first failure returns at once, with the report filled as far as
// the checks got.
GameReport CheckGameImage(const std::uint8_t* data, std::size_t size) {
    GameReport r;
    r.fileSize = size;
    if (data == nullptr || size < kDosHeaderSize) return Fail(r, GameCheck::Format, GameProblem::TooShort);
    if (data[0] != 'M' || data[1] != 'Z') {
        CopyBytes(r, data, 4);
        return Fail(r, GameCheck::Format, GameProblem::NoMz);
    }
    const std::uint32_t pe = Le32(data + 0x3C);
    // Covers the signature and the whole file header, so the reads at h + 4, h + 6, h + 8 and h +
    // 20 need no tests of their own. In a file of 300 bytes, an offset of 280 leaves 20 bytes and
    // fails.
    if (!Fits(pe, kFileHeaderEnd, size)) return Fail(r, GameCheck::Format, GameProblem::PeOffsetOutside, pe);
    const std::uint8_t* h = data + pe;
    if (h[0] != 'P' || h[1] != 'E' || h[2] != 0 || h[3] != 0) {
        CopyBytes(r, h, 4);
        return Fail(r, GameCheck::Format, GameProblem::NoPeSignature, pe);
    }
    const std::uint32_t machine = Le16(h + 4);
    if (machine != 0x14C) return Fail(r, GameCheck::Format, GameProblem::NotI386, machine);
    const std::uint32_t sectionCount = Le16(h + 6);
    const std::uint32_t optionalSize = Le16(h + 20);
    const std::size_t optional = pe + kFileHeaderEnd;
    // Just the two magic bytes are required at first, so that a 64-bit image (magic 0x20B) is
    // reported as NotPe32 even if its optional header is cut short.
    if (!Fits(optional, 2, size)) return Fail(r, GameCheck::Format, GameProblem::OptionalHeaderOutside, optionalSize);
    const std::uint32_t magic = Le16(data + optional);
    if (magic != 0x10B) return Fail(r, GameCheck::Format, GameProblem::NotPe32, magic);
    // The lower limit matters too: a header declared shorter than 64 bytes would put the fields
    // read below into the section table or past the end of the file.
    if (optionalSize < kOptionalHeaderUsed || !Fits(optional, optionalSize, size)) {
        return Fail(r, GameCheck::Format, GameProblem::OptionalHeaderOutside, optionalSize);
    }
    // The table starts after the declared optional-header size, not after a fixed one. With a PE
    // offset of 0x80 and 0xE0 bytes declared, it starts at 0x80 + 0x18 + 0xE0 = 0x178.
    const std::size_t table = optional + optionalSize;
    // The count comes from 16 bits, so the product is at most 65535 * 40 = 2621400 and cannot
    // wrap. A count of 0 passes; the addresses can then be found in the headers alone.
    if (!Fits(table, static_cast<std::size_t>(sectionCount) * kSectionHeaderSize, size)) {
        return Fail(r, GameCheck::Format, GameProblem::SectionTableOutside, sectionCount);
    }
    // A file cut short does not load at all, whatever it holds where the checks look.
    for (std::uint32_t i = 0; i < sectionCount; ++i) {
        const std::uint8_t* sec = data + table + i * kSectionHeaderSize;
        const std::uint32_t rawSize = Le32(sec + 16);
        const std::uint32_t rawPointer = Le32(sec + 20);
        // A section without file data, such as one for zeroed variables, may carry any raw
        // pointer, so it is skipped.
        if (rawSize != 0 && !Fits(rawPointer, rawSize, size)) {
            for (int k = 0; k < 8; ++k) r.section[k] = static_cast<char>(sec[k]);
            // The end can exceed 32 bits: pointer 0xFFFFFF00 plus size 0x200 is 0x100000100, which
            // is reported as 0xFFFFFFFF instead of wrapping to 0x100.
            const std::uint64_t end = static_cast<std::uint64_t>(rawPointer) + rawSize;
            return Fail(r, GameCheck::Format, GameProblem::SectionDataOutside,
                        end > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(end));
        }
    }
    const std::uint8_t* o = data + optional;
    const std::uint32_t imageBase = Le32(o + 28);
    // Stamp and size are stored before any build check, so that a Base or Marker failure carries
    // them as well. After a Format failure they remain 0.
    r.stamp = Le32(h + 8);
    r.imageSize = Le32(o + 56);
    r.headerMatches = r.stamp == kGameTimeDateStamp && r.imageSize == kGameSizeOfImage;
    const Headers headers{data + table, sectionCount, Le32(o + 60)};

    // The plug-in's order: base, marker, stamp, image size, call site.
    if (imageBase != kGameImageBase) return Fail(r, GameCheck::Base, GameProblem::ValueDiffers, imageBase);
    // Must follow the base test, since Locate subtracts the expected base rather than the file's
    // own. On success it leaves the bytes in `r` for SameBytes.
    GameProblem where = Locate(data, size, headers, kGameMarkerVa, sizeof kGameMarker, r);
    if (where != GameProblem::None) return Fail(r, GameCheck::Marker, where);
    if (!SameBytes(r, kGameMarker, sizeof kGameMarker)) return Fail(r, GameCheck::Marker, GameProblem::BytesDiffer);
    if (r.stamp != kGameTimeDateStamp) return Fail(r, GameCheck::Stamp, GameProblem::ValueDiffers, r.stamp);
    if (r.imageSize != kGameSizeOfImage) return Fail(r, GameCheck::Size, GameProblem::ValueDiffers, r.imageSize);
    // Clears what the marker lookup left. Locate does not reset these fields, so a call site
    // without a section or file data would otherwise be reported with the marker's section, offset
    // or bytes.
    r.section[0] = '\0';
    r.inHeaders = false;
    r.byteCount = 0;
    r.offset = 0;
    where = Locate(data, size, headers, kGameCallSiteVa, sizeof kGameCallSite, r);
    if (where != GameProblem::None) return Fail(r, GameCheck::CallSite, where);
    if (!SameBytes(r, kGameCallSite, sizeof kGameCallSite)) {
        return Fail(r, GameCheck::CallSite, GameProblem::BytesDiffer);
    }
    // A new report starts with `failed` at Format, so success has to be set explicitly. The call
    // site's section, offset and bytes stay in the report.
    r.failed = GameCheck::None;
    r.problem = GameProblem::None;
    return r;
}

// These keys become the "check" value of the JSON line, so changing one changes what readers of
// that output see. A new GameCheck needs a case here, or it is reported as "format".
const char* GameCheckKey(GameCheck check) {
    switch (check) {
        case GameCheck::Format:
            return "format";
        case GameCheck::Base:
            return "base";
        case GameCheck::Marker:
            return "marker";
        case GameCheck::Stamp:
            return "stamp";
        case GameCheck::Size:
            return "size";
        case GameCheck::CallSite:
            return "call site";
        case GameCheck::None:
            return "none";
    }
    return "format";
}

// The "problem" value of the JSON line, kept apart from the sentence's wording. A new GameProblem
// without a case would come out as "none".
const char* GameProblemKey(GameProblem problem) {
    switch (problem) {
        case GameProblem::None:
            return "none";
        case GameProblem::TooShort:
            return "too short";
        case GameProblem::NoMz:
            return "no MZ";
        case GameProblem::PeOffsetOutside:
            return "PE offset outside";
        case GameProblem::NoPeSignature:
            return "no PE signature";
        case GameProblem::NotI386:
            return "not i386";
        case GameProblem::OptionalHeaderOutside:
            return "optional header outside";
        case GameProblem::NotPe32:
            return "not PE32";
        case GameProblem::SectionTableOutside:
            return "section table outside";
        case GameProblem::SectionDataOutside:
            return "section data outside";
        case GameProblem::ValueDiffers:
            return "value differs";
        case GameProblem::NoSection:
            return "no section";
        case GameProblem::NoFileData:
            return "no file data";
        case GameProblem::BytesDiffer:
            return "bytes differ";
    }
    return "none";
}

// The length returned is that of the text as cut, so it does not tell the caller whether something
// was dropped. A capacity of 0 returns 0.
std::size_t FormatGameReport(const GameReport& report, char* out, std::size_t capacity) {
    Text t(out, capacity);
    WriteSentence(t, report);
    return t.Length();
}

}  // namespace qelcheck
