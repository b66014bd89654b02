#include "upcase.h"

#include "json.h"

namespace qelcheck {
namespace {

void PutUnit(std::string& key, char16_t unit) {
    key += '\x00';
    key += static_cast<char>(unit >> 8);
    key += static_cast<char>(unit & 0xFF);
}

}  // namespace

std::string FoldName(std::string_view name) {
    std::string key;
    key.reserve(name.size() * 3);
    for (std::size_t i = 0; i < name.size();) {
        char32_t cp = 0;
        const std::size_t n = qeljson::Utf8Sequence(name, i, cp);
        if (n == 0) {
            // Tagged apart from every unit.
            key += '\x01';
            key += name[i];
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            // A surrogate pair: the table maps each half to itself, so the pair stays as it is.
            const char32_t v = cp - 0x10000;
            PutUnit(key, UpcaseUnit(static_cast<char16_t>(0xD800 + (v >> 10))));
            PutUnit(key, UpcaseUnit(static_cast<char16_t>(0xDC00 + (v & 0x3FF))));
        } else {
            PutUnit(key, UpcaseUnit(static_cast<char16_t>(cp)));
        }
        i += n;
    }
    return key;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    return a == b || FoldName(a) == FoldName(b);
}

}  // namespace qelcheck
