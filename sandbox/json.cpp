/*
 * Turns byte strings and floats into JSON tokens that keep the exact value: strings are escaped
 * byte by byte, floats printed with more and more digits until they read back with the same bits.
 */
#include "json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sandbox {

std::string JsonString(const std::string& bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c >= 0x7F) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

std::string JsonFloat(float value) {
    if (std::isnan(value)) return "\"NaN\"";
    if (std::isinf(value)) return value > 0 ? "\"Infinity\"" : "\"-Infinity\"";
    char buf[48];
    auto readsBack = [&](const char* text) {
        const float viaFloat = std::strtof(text, nullptr);
        const auto viaDouble = static_cast<float>(std::strtod(text, nullptr));
        // Comparing bits instead of using == keeps -0.0 apart from 0.0.
        return std::memcmp(&viaFloat, &value, sizeof value) == 0 && std::memcmp(&viaDouble, &value, sizeof value) == 0;
    };
    // %.9g always reads back; a shorter precision is used when it already does.
    int precision = 1;
    for (; precision < 9; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*g", precision, static_cast<double>(value));
        if (readsBack(buf)) break;
    }
    std::snprintf(buf, sizeof buf, "%.*g", precision, static_cast<double>(value));
    // Whole digits are written out (100.0, not 1e+02) while %g can do so without an exponent.
    const double magnitude = std::fabs(static_cast<double>(value));
    if (magnitude >= 1.0 && magnitude < 1e17) {
        // For 100.0f, precision 1 gives "1e+02", which reads back; wholeDigits is 3, so %.3g gives
        // "100", and the ending below makes it "100.0".
        const int wholeDigits = static_cast<int>(std::floor(std::log10(magnitude))) + 1;
        if (wholeDigits > precision) {
            char wide[48];
            std::snprintf(wide, sizeof wide, "%.*g", wholeDigits, static_cast<double>(value));
            if (readsBack(wide)) std::memcpy(buf, wide, sizeof buf);
        }
    }
    std::string s = buf;
    // %g drops the point from whole numbers, so it is put back here; text with an exponent stays
    // as it is.
    if (s.find_first_of(".eE") == std::string::npos) s += ".0";
    return s;
}

}  // namespace sandbox
