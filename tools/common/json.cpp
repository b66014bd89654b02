// JSON string literals for byte strings in the two documented forms, and floats that read back.
#include "tools/common/json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/common/text.h"

namespace qeljson {
namespace {

void Unicode(std::string& out, unsigned value) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += qeltext::HexDigit(value >> shift, qeltext::HexLetters::Lower);
}

// Escapes that both forms share; false when `c` is written some other way.
bool Escape(std::string& out, unsigned char c) {
    switch (c) {
        case '"':
            out += "\\\"";
            return true;
        case '\\':
            out += "\\\\";
            return true;
        case '\n':
            out += "\\n";
            return true;
        case '\r':
            out += "\\r";
            return true;
        case '\t':
            out += "\\t";
            return true;
        default:
            if (c < 0x20 || c == 0x7F) {
                Unicode(out, c);
                return true;
            }
            // Nothing has been appended on this path, so String can still choose the form for the
            // byte.
            return false;
    }
}

}  // namespace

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
            const std::size_t n = qeltext::Utf8Sequence(bytes, i, cp);
            if (n == 0) {
                // Only one byte is consumed, so decoding starts again at the next one. Valid UTF-8
                // never encodes a surrogate, so these escapes cannot be confused with real text.
                Unicode(out, 0xDC00u + c);
                ++i;
            } else if (cp <= 0x9F || qeltext::IsLayoutControl(cp)) {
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
        // Rounding through double can differ from parsing as float, so both must match. Comparing
        // bits also keeps -0.0 apart from 0.0.
        const float viaFloat = std::strtof(text, nullptr);
        const auto viaDouble = static_cast<float>(std::strtod(text, nullptr));
        return std::memcmp(&viaFloat, &value, sizeof value) == 0 && std::memcmp(&viaDouble, &value, sizeof value) == 0;
    };
    // %.9g always reads back; a shorter precision is used when it already does.
    int precision = 1;
    // When no precision from 1 to 8 reads back, the loop ends with 9, which the call below then
    // uses.
    for (; precision < 9; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, static_cast<double>(value));
        if (readsBack(buf)) break;
    }
    std::snprintf(buf, sizeof buf, "%.*g", precision, static_cast<double>(value));
    // Whole digits are written out (100.0, not 1e+02) while %g can do so without an exponent.
    const double magnitude = std::fabs(static_cast<double>(value));
    if (magnitude >= 1.0 && magnitude < 1e17) {
        // For 100.0 precision 1 gives 1e+02; log10 is 2, so three digits are asked for and give
        // 100.
        const int wholeDigits = static_cast<int>(std::floor(std::log10(magnitude))) + 1;
        if (wholeDigits > precision) {
            char wide[48];
            std::snprintf(wide, sizeof wide, "%.*g", wholeDigits, static_cast<double>(value));
            if (readsBack(wide)) std::memcpy(buf, wide, sizeof buf);
        }
    }
    std::string s = buf;
    // Turns 100 into 100.0, while 1e+20 already reads as a float and stays.
    if (s.find_first_of(".eE") == std::string::npos) s += ".0";
    return s;
}

}  // namespace qeljson
