// The ANSI form of a path as the game is given it: every UTF-16 unit converted exactly (no
// best-fit substitute, no default character) to a single-byte code page, as Windows' conversion
// with WC_NO_BEST_FIT_CHARS does. Windows 1252 is built in, byte for byte as Windows converts it
// (it takes 0x81, 0x8D, 0x8F, 0x90 and 0x9D for U+0081 and the like, where glibc's table has
// no character). On Windows the system converts, for any code page it has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qelcheck {

// The byte of Windows 1252 for one UTF-16 unit; false when that unit has no exact equivalent.
[[nodiscard]] bool Cp1252Byte(char16_t unit, std::uint8_t& byte);

// A code page the checker can convert with: 1252 everywhere; on Windows also any other code
// page the system converts, and 0 for the system's ANSI code page (the game's).
[[nodiscard]] bool CodePageSupported(unsigned codePage);

// The number of bytes of `path`'s exact ANSI form, without a terminator; false when some unit
// has no exact equivalent in the code page.
[[nodiscard]] bool AnsiLength(const std::u16string& path, unsigned codePage, std::size_t& bytes);

// The code page that 0 stands for (the system's ANSI code page on Windows, else 1252).
[[nodiscard]] unsigned EffectiveCodePage(unsigned codePage);

}  // namespace qelcheck
