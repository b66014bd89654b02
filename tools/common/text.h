// The small text tools under everything the tools write: the UTF-8 decoder, the conversions
// between UTF-8 and UTF-16, and the hexadecimal digit. Portable.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qeltext {

// The length of the valid UTF-8 sequence that starts at `s[i]` (1 to 4), with its code point,
// or 0 when none starts there (a stray continuation byte, an overlong form, a surrogate, a
// value above U+10FFFF, or a sequence cut short).
std::size_t Utf8Sequence(std::string_view s, std::size_t i, char32_t& codePoint);

// UTF-8 to UTF-16; a byte that is not part of valid UTF-8 becomes U+FFFD.
std::u16string Utf16OfUtf8(std::string_view utf8);

// UTF-16 to UTF-8; a surrogate pair becomes its code point, a lone surrogate is written as its
// own three-byte form.
std::string Utf8OfUtf16(std::u16string_view utf16);

enum class HexLetters { Lower, Upper };

// The hexadecimal digit of the low four bits of `value`.
constexpr char HexDigit(unsigned value, HexLetters letters) {
    return (letters == HexLetters::Upper ? "0123456789ABCDEF" : "0123456789abcdef")[value & 15];
}

}  // namespace qeltext
