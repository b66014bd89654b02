// Bounds tests and little-endian reads shared by the validators.
// Every read of file bytes goes through Read32, Read16, Read8 or ReadWord after a Fits test has proved it in range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qelassets.h"

namespace qelassets {
namespace detail {

// Both file kinds are capped at 64 MiB, so every length computed below stays well inside 32 bits.
inline constexpr std::uint32_t kMaxFileSize = 0x4000000;
inline constexpr std::uint32_t kMaxRelocationEntries = 0x1000000;

// True when `length` bytes at `offset` lie wholly below `bound`. Written as a subtraction so that
// no offset or length from the file can wrap a sum.
[[nodiscard]] inline constexpr bool Fits(std::uint32_t offset, std::uint32_t length, std::uint32_t bound) {
    return offset <= bound && bound - offset >= length;
}

// memcpy compiles to one load; byte shifts at `offset + 1` (a sum that may wrap) kept GCC from merging them.
[[nodiscard]] inline std::uint32_t Read32(const std::uint8_t* data, std::uint32_t offset) {
    std::uint32_t value;
    std::memcpy(&value, data + offset, sizeof value);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    value = __builtin_bswap32(value);
#endif
    return value;
}

[[nodiscard]] inline std::uint32_t Read16(const std::uint8_t* data, std::uint32_t offset) {
    std::uint16_t value;
    std::memcpy(&value, data + offset, sizeof value);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    value = __builtin_bswap16(value);
#endif
    return value;
}

[[nodiscard]] inline std::uint8_t Read8(const std::uint8_t* data, std::uint32_t offset) {
    return data[offset];
}

// A register's worth of name bytes, the first byte of the file in the lowest bits.
using Word = std::uintptr_t;

[[nodiscard]] inline Word ReadWord(const std::uint8_t* data, std::uint32_t offset) {
    Word value;
    std::memcpy(&value, data + offset, sizeof value);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    if constexpr (sizeof value == 8) {
        value = static_cast<Word>(__builtin_bswap64(value));
    } else {
        value = static_cast<Word>(__builtin_bswap32(static_cast<std::uint32_t>(value)));
    }
#endif
    return value;
}

// The plain overloads pass nullptr_t, so their path compiles without any reporting code.
inline bool Reject(std::nullptr_t, const char*, const char*, std::uint32_t) {
    return false;
}

// Records the first failed rule for a caller that asked for one; the verdict is always false.
inline bool Reject(Rejection* why, const char* rule, const char* field, std::uint32_t offset) {
    if (why != nullptr) {
        why->rule = rule;
        why->field = field;
        why->offset = offset;
    }
    return false;
}

inline void Clear(std::nullptr_t) {}

inline void Clear(Rejection* why) {
    if (why != nullptr) {
        *why = Rejection{};
    }
}

enum class NameFault { None, Empty, Unprintable, Unterminated };

inline constexpr Word kEveryByte = ~Word{0} / 0xFF;  // 0x0101...01

// Sets the top bit of each byte of `w` that ends a name scan: a NUL or any byte outside 32..126.
// Bytes are masked to 7 bits before the additions, so no carry crosses into the next byte.
[[nodiscard]] inline Word StopBytes(Word w) {
    const Word low = w & (kEveryByte * 0x7F);
    const Word atLeast32 = low + kEveryByte * 0x60;
    const Word atLeast127 = low + kEveryByte * 0x01;
    return (w | atLeast127 | ~atLeast32) & (kEveryByte * 0x80);
}

// Index of the first marked byte; `stop` is not zero.
[[nodiscard]] inline std::uint32_t FirstStop(Word stop) {
    if constexpr (sizeof stop == 8) {
        return static_cast<std::uint32_t>(__builtin_ctzll(static_cast<unsigned long long>(stop))) / 8;
    } else {
        return static_cast<std::uint32_t>(__builtin_ctz(static_cast<unsigned int>(stop))) / 8;
    }
}

[[nodiscard]] inline NameFault StopFault(std::uint8_t byte) {
    return byte == 0 ? NameFault::None : NameFault::Unprintable;
}

// A name of 1 to length - 1 printable ASCII characters whose NUL lies in the `length` bytes at
// `offset`. The caller has proved those bytes in range and length >= 1. Reads a word at a time;
// the first byte that ends the scan decides, as in a byte-by-byte scan.
[[nodiscard]] inline NameFault CheckName(const std::uint8_t* data, std::uint32_t offset, std::uint32_t length) {
    if (Read8(data, offset) == 0) {
        return NameFault::Empty;
    }
    std::uint32_t i = 0;
    for (; length - i >= sizeof(Word); i += sizeof(Word)) {
        const Word stop = StopBytes(ReadWord(data, offset + i));
        if (stop != 0) {
            return StopFault(Read8(data, offset + i + FirstStop(stop)));
        }
    }
    if (i == length) {
        return NameFault::Unterminated;
    }
    if (length >= sizeof(Word)) {
        // The last word ends at the last byte; the bytes it shares with the words before are masked out.
        const std::uint32_t start = length - static_cast<std::uint32_t>(sizeof(Word));
        const Word stop = StopBytes(ReadWord(data, offset + start)) & (~Word{0} << (8 * (i - start)));
        if (stop != 0) {
            return StopFault(Read8(data, offset + start + FirstStop(stop)));
        }
        return NameFault::Unterminated;
    }
    // Fewer bytes than a word in range: only a name close to the bound gets here.
    for (; i < length; ++i) {
        const std::uint8_t byte = Read8(data, offset + i);
        if (byte < 32 || byte > 126) {
            return StopFault(byte);
        }
    }
    return NameFault::Unterminated;
}

template <class Why>
[[nodiscard]] inline bool RejectName(NameFault fault, Why why, const char* field, std::uint32_t offset) {
    switch (fault) {
        case NameFault::Empty:
            return Reject(why, "name empty", field, offset);
        case NameFault::Unprintable:
            return Reject(why, "name byte not printable ASCII", field, offset);
        case NameFault::Unterminated:
            return Reject(why, "name not terminated", field, offset);
        case NameFault::None:
            break;
    }
    return true;
}

// Relocation entries are judged in blocks of this many: large enough that the one branch per block
// costs nothing, small enough that re-running a broken block stays cheap.
inline constexpr std::uint32_t kRelocationBlock = 64;

// True when each of the `n` entries at `at` is above the one before it, at most t - 4, and lists a
// value below t. No early exit, so the loop runs without branches. An ascending block's largest
// entry is its last, so one test after the loop covers the bound. A value is read at
// min(entry, t - 4), which is always in range and is the entry itself whenever the block is sound.
// Out of line on a 32-byte boundary, so the loop's jump never straddles one: on Intel cores with
// the jump-alignment erratum fix, such a loop runs from the slow legacy decoder.
[[nodiscard, gnu::noinline, gnu::aligned(32)]] inline bool RelocationBlockSound(const std::uint8_t* data, std::uint32_t t, std::uint32_t at,
                                               std::uint32_t n, std::uint32_t prev) {
    const std::uint32_t last = t - 4;
    std::uint32_t ascending = 0;
    std::uint32_t largestValue = 0;
    const std::uint8_t* entries = data + at;
    for (std::uint32_t i = 0; i < n; ++i, entries += 4) {
        const std::uint32_t entry = Read32(entries, 0);
        ascending += static_cast<std::uint32_t>(entry > prev);
        const std::uint32_t value = Read32(data, entry < last ? entry : last);
        largestValue = value > largestValue ? value : largestValue;
        prev = entry;
    }
    return ascending == n && prev <= last && largestValue < t;
}

// The same rules, entry by entry in order, reporting the first one broken.
template <class Why>
[[nodiscard]] inline bool RelocationBlockExact(const std::uint8_t* data, std::uint32_t t, std::uint32_t at,
                                               std::uint32_t n, std::uint32_t prev, Why why) {
    for (std::uint32_t i = 0; i < n; ++i, at += 4) {
        const std::uint32_t entry = Read32(data, at);
        if (entry <= prev) {
            return Reject(why, "relocation entry not ascending", "relocation entry", at);
        }
        // t >= headerSize >= 44, so t - 4 cannot wrap; the listed field then lies wholly before t.
        if (entry > t - 4) {
            return Reject(why, "relocation entry not in front of table", "relocation entry", at);
        }
        if (Read32(data, entry) >= t) {
            return Reject(why, "relocated offset not below relocation table", "relocated field", entry);
        }
        prev = entry;
    }
    return true;
}

// The relocation table of both file kinds: its place in the header (fields 12, 16, 20) and its
// entries, each the position of an offset field in front of the table that holds a value below it.
// `size` is the image length, already checked against the header's file size field and at least
// `headerSize` bytes. On success `table` holds T.
template <class Why>
[[nodiscard]] inline bool RelocationTable(const std::uint8_t* data, std::uint32_t size, std::uint32_t headerSize,
                                          std::uint32_t& table, Why why) {
    const std::uint32_t t = Read32(data, 12);
    const std::uint32_t count = Read32(data, 20);
    if (t < headerSize) {
        return Reject(why, "relocation table offset inside header", "relocation table offset", 12);
    }
    if (count == 0 || count > kMaxRelocationEntries) {
        return Reject(why, "relocation entry count out of range", "relocation entry count", 20);
    }
    if (Read32(data, 16) != t) {
        return Reject(why, "repeated relocation table offset differs", "relocation table offset, repeated", 16);
    }
    if (size < t) {
        return Reject(why, "relocation table offset beyond end of file", "relocation table offset", 12);
    }
    // count is at most 2^24, so 4 * count cannot wrap.
    if (4 * count > size - t) {
        return Reject(why, "relocation table runs past end of file", "relocation entry count", 20);
    }
    std::uint32_t prev = 0;
    for (std::uint32_t i = 0; i < count; i += kRelocationBlock) {
        const std::uint32_t n = count - i < kRelocationBlock ? count - i : kRelocationBlock;
        const std::uint32_t at = t + 4 * i;
        // A broken block only says that some rule broke; the exact pass finds the entry that broke one first.
        if (!RelocationBlockSound(data, t, at, n, prev) && !RelocationBlockExact(data, t, at, n, prev, why)) {
            return false;
        }
        prev = Read32(data, at + 4 * (n - 1));
    }
    table = t;
    return true;
}

}  // namespace detail
}  // namespace qelassets
