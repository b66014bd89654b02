// JSON text for the transcript: byte strings and 32-bit floats written so that a reader gets
// back exactly the bytes and the bits. Portable.
#pragma once

#include <string>

namespace sandbox {

// A JSON string literal for arbitrary bytes: each byte is the code point of the same value, so
// bytes 0x80..0xFF appear as \u0080..\u00FF and every control byte is escaped. A reader that
// encodes the decoded string as Latin-1 gets the original bytes back.
std::string JsonString(const std::string& bytes);

// The shortest decimal text that reads back as the same float (parsed as a double and rounded to
// float, or parsed as a float directly); always with a '.' or an exponent so that it reads as a
// float, never as an integer. NaN and the infinities, which JSON lacks, become the strings
// "NaN", "Infinity" and "-Infinity".
std::string JsonFloat(float value);

}  // namespace sandbox
