// Bounds tests and little-endian reads shared by the validators.
// Every read of file bytes goes through Read32 or Read8 after a Fits test has proved it in range.
#pragma once

#include <cstdint>

#include "assets/qelassets.h"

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

// Byte by byte: no alignment is assumed and the host byte order does not matter.
[[nodiscard]] inline std::uint32_t Read32(const std::uint8_t* data, std::uint32_t offset) {
    const std::uint8_t* p = data + offset;
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

[[nodiscard]] inline std::uint8_t Read8(const std::uint8_t* data, std::uint32_t offset) { return data[offset]; }

// Records the first failed rule for a caller that asked for one; the verdict is always false.
inline bool Reject(Rejection* why, const char* rule, const char* field, std::uint32_t offset) {
    if (why != nullptr) {
        why->rule = rule;
        why->field = field;
        why->offset = offset;
    }
    return false;
}

inline void Clear(Rejection* why) {
    if (why != nullptr) {
        *why = Rejection{};
    }
}

enum class NameFault { None, Empty, Unprintable, Unterminated };

// A name of 1 to length - 1 printable ASCII characters whose NUL lies in the `length` bytes at
// `offset`. The caller has proved those bytes in range and length >= 1.
[[nodiscard]] inline NameFault CheckName(const std::uint8_t* data, std::uint32_t offset, std::uint32_t length) {
    if (Read8(data, offset) == 0) {
        return NameFault::Empty;
    }
    for (std::uint32_t i = 0; i < length; ++i) {
        const std::uint8_t byte = Read8(data, offset + i);
        if (byte == 0) {
            return NameFault::None;
        }
        if (byte < 32 || byte > 126) {
            return NameFault::Unprintable;
        }
    }
    return NameFault::Unterminated;
}

[[nodiscard]] inline bool RejectName(NameFault fault, Rejection* why, const char* field, std::uint32_t offset) {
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

// The relocation table of both file kinds: its place in the header (fields 12, 16, 20) and its
// entries, each the position of an offset field in front of the table that holds a value below it.
// `size` is the image length, already checked against the header's file size field and at least
// `headerSize` bytes. On success `table` holds T.
[[nodiscard]] inline bool RelocationTable(const std::uint8_t* data, std::uint32_t size, std::uint32_t headerSize,
                                          std::uint32_t& table, Rejection* why) {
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
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t at = t + 4 * i;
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
    table = t;
    return true;
}

}  // namespace detail
}  // namespace qelassets
