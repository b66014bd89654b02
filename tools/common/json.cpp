/*
 * Turns raw bytes and floats into JSON text. String walks its input from the left, offering each
 * byte to Escape first; what Escape declines is copied as plain ASCII or handled according to the
 * requested form, where the UTF-8 form relies on Utf8Sequence to decide how many bytes to take.
 * Float works by trial: it prints a candidate, parses it back and compares bits. Nothing is kept
 * between calls.
 */
#include "json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qeljson {
namespace {

const char kHex[] = "0123456789abcdef";

// Writes exactly four hex digits, so `value` must stay below 0x10000; higher bits would be
// dropped.
void Unicode(std::string& out, unsigned value) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 15];
}

// Escapes that both forms share; false when `c` is written some other way.
bool Escape(std::string& out, unsigned char c) {
    switch (c) {
        case '"': out += "\\\""; return true;
        case '\\': out += "\\\\"; return true;
        case '\n': out += "\\n"; return true;
        case '\r': out += "\\r"; return true;
        case '\t': out += "\\t"; return true;
        default:
            if (c < 0x20 || c == 0x7F) {
                Unicode(out, c);
                return true;
            }
            return false;
    }
}

}  // namespace

// `i` must be below `s.size()`, since the lead byte is read unchecked. `codePoint` is set only on
// success.
std::size_t Utf8Sequence(std::string_view s, std::size_t i, char32_t& codePoint) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    // The bounds test comes first, so a sequence cut off by the end of `s` fails without reading
    // past it.
    const auto cont = [&](std::size_t k) { return i + k < s.size() && (b(k) & 0xC0) == 0x80; };
    const unsigned lead = b(0);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    std::size_t length = 0;
    char32_t cp = 0, min = 0;
    // C0 and C1 could only begin overlong forms, so two-byte leads start at C2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (!cont(k)) return 0;
        cp = (cp << 6) | (b(k) & 0x3F);
    }
    // `min` catches overlong forms: E0 80 80 decodes to 0, below 0x800, and is refused.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    codePoint = cp;
    return length;
}

std::string String(std::string_view bytes, Bytes form) {
    std::string out;
    out.reserve(bytes.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (Escape(out, c)) {
            ++i;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else if (form == Bytes::Latin1) {
            Unicode(out, c);
            ++i;
        } else {
            char32_t cp = 0;
            const std::size_t n = Utf8Sequence(bytes, i, cp);
            if (n == 0) {
                Unicode(out, 0xDC00u + c);
                ++i;
            } else if (cp <= 0x9F || cp == 0x2028 || cp == 0x2029) {
                Unicode(out, static_cast<unsigned>(cp));
                i += n;
            } else {
                out.append(bytes.substr(i, n));
                i += n;
            }
        }
    }
    out += '"';
    return out;
}

std::string Float(float value) {
    if (std::isnan(value)) return "\"NaN\"";
    if (std::isinf(value)) return value > 0 ? "\"Infinity\"" : "\"-Infinity\"";
    char buf[48];
    auto readsBack = [&](const char* text) {
        const float viaFloat = std::strtof(text, nullptr);
        const auto viaDouble = static_cast<float>(std::strtod(text, nullptr));
        // Comparing bits rather than values keeps -0.0 distinct from 0.0.
        return std::memcmp(&viaFloat, &value, sizeof value) == 0 && std::memcmp(&viaDouble, &value, sizeof value) == 0;
    };
    // %.9g always reads back; a shorter precision is used when it already does.
    int precision = 1;
    for (; precision < 9; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, static_cast<double>(value));
        if (readsBack(buf)) break;
    }
    // Needed when the loop ends without a match: `buf` then still holds the eight-digit attempt.
    std::snprintf(buf, sizeof buf, "%.*g", precision, static_cast<double>(value));
    // Whole digits are written out (100.0, not 1e+02) while %g can do so without an exponent.
    const double magnitude = std::fabs(static_cast<double>(value));
    if (magnitude >= 1.0 && magnitude < 1e17) {
        const int wholeDigits = static_cast<int>(std::floor(std::log10(magnitude))) + 1;
        // For 100, precision 1 gives "1e+02"; three whole digits give "100", which gains ".0"
        // below.
        if (wholeDigits > precision) {
            char wide[48];
            std::snprintf(wide, sizeof wide, "%.*g", wholeDigits, static_cast<double>(value));
            if (readsBack(wide)) std::memcpy(buf, wide, sizeof buf);
        }
    }
    std::string s = buf;
    if (s.find_first_of(".eE") == std::string::npos) s += ".0";
    return s;
}

}  // namespace qeljson
