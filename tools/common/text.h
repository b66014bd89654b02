// The small text tools under everything the tools write: the UTF-8 decoder, the conversions
// between UTF-8 and UTF-16, the hexadecimal digit, and the set of layout controls that every
// output escapes. Portable.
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

// The code points beyond the C0 and C1 controls that change how a line reads or where it breaks:
// the bidirectional marks (U+061C, U+200E, U+200F), embeddings and overrides (U+202A..U+202E),
// isolates (U+2066..U+2069), and the line and paragraph separators (U+2028, U+2029). The text
// output escapes them as it escapes the controls and JSON writes them as \uXXXX, so a name can
// neither reorder the line it stands on nor split it.
constexpr bool IsLayoutControl(char32_t cp) {
    return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069) || cp == 0x2028 || cp == 0x2029;
}

enum class HexLetters { Lower, Upper };

// The hexadecimal digit of the low four bits of `value`.
constexpr char HexDigit(unsigned value, HexLetters letters) {
    return (letters == HexLetters::Upper ? "0123456789ABCDEF" : "0123456789abcdef")[value & 15];
}

}  // namespace qeltext
