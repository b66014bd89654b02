// Texture archives: a plain archive is walked whole, a compressed one is judged on its header.
#include <cstdint>

#include "assets/detail.h"
#include "assets/qelassets.h"

namespace qelassets {
namespace {

using detail::Fits;
using detail::Read32;
using detail::Read8;
using detail::Reject;

// Sorts an image by its magic and returns 0, 1 or 2 for rejected, plain or compressed. A plain
// archive has its header and relocation table checked, then its circular list of texture records
// is walked from the head in the header, with every record and payload required to end before the
// table. A compressed archive is judged on its declared inflated size and two zlib header bytes;
// nothing is inflated. ValidatePlainTextureArchive skips the sorting and applies the plain rules
// directly.
constexpr std::uint32_t kPlainMagic = 0x54444354;       // "TCDT"
constexpr std::uint32_t kCompressedMagic = 0x51454C5A;  // "ZLEQ"
constexpr std::uint32_t kDdsMagic = 0x20534444;         // "DDS "
constexpr std::uint32_t kTexHeaderSize = 44;
constexpr std::uint32_t kCompressedMinSize = 14;
// Both a place in the header and a link value: the first record's previous link and the last
// record's next link hold 36.
constexpr std::uint32_t kListHead = 36;
constexpr std::uint32_t kRecordSize = 112;
constexpr std::uint32_t kNameOffset = 8;
constexpr std::uint32_t kNameSize = 32;
constexpr std::uint32_t kMaxTextures = 4096;
constexpr std::uint32_t kMaxDimension = 8192;
constexpr std::uint32_t kMinPayload = 128;

constexpr std::int32_t kRejected = 0;
constexpr std::int32_t kPlain = 1;
constexpr std::int32_t kCompressed = 2;

// Reads up to offset 9, so the caller must have established the size first; Validate asks for 14
// bytes. The inflated size is only what the header declares, held to the same limits as a plain
// archive.
std::int32_t Compressed(const std::uint8_t* data, Rejection* why) {
    const std::uint32_t inflated = Read32(data, 4);
    if (inflated < kTexHeaderSize || inflated > detail::kMaxFileSize) {
        Reject(why, "inflated size out of range", "size", 4);
        return kRejected;
    }
    const std::uint32_t cmf = Read8(data, 8);
    // The low four bits name the method, 8 being deflate. The high four give the window as a power
    // of two less 8, so 7 means 32 KiB and a set top bit means more.
    if ((cmf & 0x0F) != 8 || (cmf & 0x80) != 0) {
        Reject(why, "zlib method not deflate or window above 32 KiB", "zlib CMF", 8);
        return kRejected;
    }
    const std::uint32_t flg = Read8(data, 9);
    if ((flg & 0x20) != 0) {
        Reject(why, "zlib preset dictionary set", "zlib FLG", 9);
        return kRejected;
    }
    // The zlib format makes the two bytes, read as a big-endian number, a multiple of 31. For 0x78
    // 0x9C that is 120 * 256 + 156 = 30876 = 31 * 996.
    if ((cmf * 256 + flg) % 31 != 0) {
        Reject(why, "zlib header check value wrong", "zlib FLG", 9);
        return kRejected;
    }
    return kCompressed;
}

// Expects a non-null pointer but tests the size itself. That test comes first because it puts all
// the header reads, up to offset 43, in range.
std::int32_t Plain(const std::uint8_t* data, std::uint32_t size, Rejection* why) {
    if (size < kTexHeaderSize || size > detail::kMaxFileSize) {
        Reject(why, "file size out of range", "file", 0);
        return kRejected;
    }
    if (Read32(data, 0) != kPlainMagic) {
        Reject(why, "magic is not TCDT", "magic", 0);
        return kRejected;
    }
    if (Read32(data, 4) != 1) {
        Reject(why, "version is not 1", "version", 4);
        return kRejected;
    }
    if (Read32(data, 8) != size) {
        Reject(why, "file size field differs from image size", "file size", 8);
        return kRejected;
    }

    std::uint32_t t = 0;
    if (!detail::RelocationTable(data, size, kTexHeaderSize, t, why)) {
        return kRejected;
    }

    const std::uint32_t c = Read32(data, 32);
    if (c == 0 || c > kMaxTextures) {
        Reject(why, "texture count out of range", "texture count", 32);
        return kRejected;
    }
    std::uint32_t x = Read32(data, kListHead);
    // Only the lower bound is tested here; the upper one is the Fits test at the top of the loop,
    // which later records pass through too.
    if (x < kTexHeaderSize) {
        Reject(why, "first texture record inside header", "texture list first record", kListHead);
        return kRejected;
    }

    std::uint32_t prev = kListHead;
    // Each record's previous link must name the record walked before it, so no record is met twice
    // and the walk ends after at most c records.
    for (std::uint32_t j = 0;;) {
        // Covers all the fixed reads of this record, the furthest being the four bytes at x + 104.
        if (!Fits(x, kRecordSize, t)) {
            Reject(why, "texture record not before table", "texture record", x);
            return kRejected;
        }
        if (Read32(data, x + 4) != prev) {
            Reject(why, "texture previous link wrong", "previous record", x + 4);
            return kRejected;
        }
        // The NUL must fall within the 32-byte field, so a name has at most 31 characters.
        if (!detail::RejectName(detail::CheckName(data, x + kNameOffset, kNameSize), why, "texture name",
                                x + kNameOffset)) {
            return kRejected;
        }
        const std::uint32_t p = Read32(data, x + 96);
        if (p < kTexHeaderSize) {
            Reject(why, "payload offset inside header", "DDS payload offset", x + 96);
            return kRejected;
        }
        const std::uint32_t width = Read32(data, x + 72);
        if (width == 0 || width > kMaxDimension) {
            Reject(why, "dimension out of range", "first dimension", x + 72);
            return kRejected;
        }
        const std::uint32_t height = Read32(data, x + 76);
        if (height == 0 || height > kMaxDimension) {
            Reject(why, "dimension out of range", "second dimension", x + 76);
            return kRejected;
        }
        const std::uint32_t z = Read32(data, x + 104);
        // Together with the range tests below, this minimum guarantees that the four magic bytes
        // at p lie before the table.
        if (z < kMinPayload) {
            Reject(why, "payload smaller than a DDS header", "DDS payload size", x + 104);
            return kRejected;
        }
        // Must come before the subtraction below, which would wrap if p were above t. With t =
        // 1000 and p = 900 only 100 bytes remain, so even the smallest payload of 128 is refused.
        if (t < p) {
            Reject(why, "payload offset beyond table", "DDS payload offset", x + 96);
            return kRejected;
        }
        if (z > t - p) {
            Reject(why, "payload not before table", "DDS payload size", x + 104);
            return kRejected;
        }
        if (Read32(data, p) != kDdsMagic) {
            Reject(why, "payload magic is not DDS", "DDS payload", p);
            return kRejected;
        }

        // From here j includes the current record, so j == c means this one has to be the last.
        ++j;
        const std::uint32_t next = Read32(data, x);
        // The count and the links must agree. With c = 2 the walk is 36, A, B, 36, and header
        // field 40 must name B. A chain that goes on after B, or returns to the head after A, is
        // rejected.
        if (j == c) {
            if (next != kListHead) {
                Reject(why, "texture list longer than texture count", "next record", x);
                return kRejected;
            }
            if (Read32(data, 40) != x) {
                Reject(why, "texture list last record wrong", "texture list last record", 40);
                return kRejected;
            }
            return kPlain;
        }
        if (next == kListHead) {
            Reject(why, "texture list shorter than texture count", "next record", x);
            return kRejected;
        }
        if (next < kTexHeaderSize) {
            Reject(why, "next texture record inside header", "next record", x);
            return kRejected;
        }
        // prev has to take the current offset before x moves on, as the next record's back link is
        // compared with it.
        prev = x;
        x = next;
    }
}

// Clears `why` first, so an accepted image leaves no rejection from an earlier call. The four-byte
// minimum lets the magic be read.
std::int32_t Validate(const std::uint8_t* data, std::uint32_t size, Rejection* why) {
    detail::Clear(why);
    if (data == nullptr || size < 4) {
        Reject(why, "image missing or shorter than 4 bytes", "file", 0);
        return kRejected;
    }
    // A short or oversized image with the compressed magic falls through and fails as a plain one.
    if (size >= kCompressedMinSize && size <= detail::kMaxFileSize && Read32(data, 0) == kCompressedMagic) {
        return Compressed(data, why);
    }
    return Plain(data, size, why);
}

}  // namespace

std::int32_t ValidatePlainTextureArchive(const std::uint8_t* data, std::uint32_t size, Rejection* why) {
    detail::Clear(why);
    // Only null is caught here; an image that is too short, even an empty one, is refused by the
    // size test in Plain.
    if (data == nullptr) {
        Reject(why, "image missing or shorter than 4 bytes", "file", 0);
        return kRejected;
    }
    return Plain(data, size, why);
}

// With no Rejection to fill, Reject writes nothing and only the verdict comes back.
std::int32_t ValidateTextureArchive(const std::uint8_t* data, std::uint32_t size) {
    return Validate(data, size, nullptr);
}

std::int32_t ValidateTextureArchive(const std::uint8_t* data, std::uint32_t size, Rejection* why) {
    return Validate(data, size, why);
}

}  // namespace qelassets
