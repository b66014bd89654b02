// JSON text shared by quenmarl-check and the sandbox: string literals for byte strings in two
// documented forms, and 32-bit floats that read back bit for bit. Portable.
#pragma once

#include <string>
#include <string_view>

namespace qeljson {

// How the bytes of a string become JSON characters.
enum class Bytes {
    // Each byte is the character with the same code: bytes 0x80..0xFF appear as \u0080..\u00ff.
    // A reader that encodes the decoded string as Latin-1 gets the original bytes back. For texts
    // in a single-byte code page (what the plug-in hands the host).
    Latin1,
    // Valid UTF-8 stays as that text; each byte that is not part of a valid UTF-8 sequence
    // becomes the lone surrogate \udc80..\udcff (0xDC00 plus the byte), as Python's
    // "surrogateescape" error handler writes it, so the bytes stay recoverable. For file names.
    Utf8,
};

// A JSON string literal, with its quotes. In both forms `"` and `\` are escaped, control
// characters too (\n, \r, \t, else \u00XX), and so are DEL, the C1 controls U+0080..U+009F and
// the layout controls (qeltext::IsLayoutControl: the bidirectional controls and U+2028/U+2029, which
// a script that embeds the JSON would take as line ends): the text never holds a character that a
// terminal or a page would act on.
std::string String(std::string_view bytes, Bytes form);

// The shortest decimal text that reads back as the same float (parsed as a double and rounded to
// float, or parsed as a float directly); always with a '.' or an exponent so that it reads as a
// float, never as an integer. NaN and the infinities, which JSON lacks, become the strings
// "NaN", "Infinity" and "-Infinity".
std::string Float(float value);

}  // namespace qeljson
