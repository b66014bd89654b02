// Case folding of UTF-16 units as Windows' file systems fold them, through the generated table.
#include "tools/check/core/upcase.h"

#include "tools/common/text.h"

namespace qelcheck {
namespace {

char* PutUnit(char* key, char16_t unit) {
    key[0] = '\x00';
    key[1] = static_cast<char>(unit >> 8);
    key[2] = static_cast<char>(unit & 0xFF);
    return key + 3;
}

}  // namespace

// The key is written in place: at most three bytes per byte of the name (a unit of one to three
// bytes takes three; a pair of units, from four bytes, takes six; a stray byte takes two).
std::string FoldName(std::string_view name) {
    std::string key(name.size() * 3, '\0');
    char* out = key.data();
    for (std::size_t i = 0; i < name.size();) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte < 0x80) {
            out = PutUnit(out, UpcaseUnit(byte));
            ++i;
            continue;
        }
        char32_t cp = 0;
        const std::size_t n = qeltext::Utf8Sequence(name, i, cp);
        if (n == 0) {
            // Tagged apart from every unit.
            *out++ = '\x01';
            *out++ = name[i];
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            // A surrogate pair: the table maps each half to itself, so the pair stays as it is.
            const char32_t v = cp - 0x10000;
            out = PutUnit(out, UpcaseUnit(static_cast<char16_t>(0xD800 + (v >> 10))));
            out = PutUnit(out, UpcaseUnit(static_cast<char16_t>(0xDC00 + (v & 0x3FF))));
        } else {
            out = PutUnit(out, UpcaseUnit(static_cast<char16_t>(cp)));
        }
        i += n;
    }
    key.resize(static_cast<std::size_t>(out - key.data()));
    return key;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) { return a == b || FoldName(a) == FoldName(b); }

}  // namespace qelcheck
