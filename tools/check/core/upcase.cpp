// Case folding of UTF-16 units as Windows' file systems fold them, through the generated table.
#include "tools/check/core/upcase.h"

#include "tools/common/text.h"

namespace qelcheck {
namespace {

// The unit of an ASCII byte: the table maps only a-z below 0x80.
char32_t AsciiUnit(unsigned char byte) { return byte >= 'a' && byte <= 'z' ? byte - ('a' - 'A') : byte; }

char* PutUnit(char* key, char16_t unit) {
    key[0] = '\x00';
    key[1] = static_cast<char>(unit >> 8);
    key[2] = static_cast<char>(unit & 0xFF);
    return key + 3;
}

}  // namespace

bool FoldedUnits::Next(char32_t& unit) {
    if (low_ != 0) {
        unit = low_;
        low_ = 0;
        return true;
    }
    if (at_ >= name_.size()) return false;
    const auto byte = static_cast<unsigned char>(name_[at_]);
    if (byte < 0x80) {
        unit = AsciiUnit(byte);
        ++at_;
        return true;
    }
    char32_t cp = 0;
    const std::size_t n = qeltext::Utf8Sequence(name_, at_, cp);
    if (n == 0) {
        unit = kStrayByte + byte;
        ++at_;
        return true;
    }
    at_ += n;
    if (cp >= 0x10000) {
        // A surrogate pair: the table maps each half to itself, so the pair stays as it is.
        const char32_t v = cp - 0x10000;
        unit = UpcaseUnit(static_cast<char16_t>(0xD800 + (v >> 10)));
        low_ = UpcaseUnit(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
        unit = UpcaseUnit(static_cast<char16_t>(cp));
    }
    return true;
}

// The key is written in place: at most three bytes per byte of the name (a unit of one to three
// bytes takes three; a pair of units, from four bytes, takes six; a stray byte takes two).
std::string FoldName(std::string_view name) {
    std::string key(name.size() * 3, '\0');
    char* out = key.data();
    FoldedUnits units(name);
    for (char32_t unit = 0; units.Next(unit);) {
        if (unit >= FoldedUnits::kStrayByte) {
            // Tagged apart from every unit.
            *out++ = '\x01';
            *out++ = static_cast<char>(unit - FoldedUnits::kStrayByte);
        } else {
            out = PutUnit(out, static_cast<char16_t>(unit));
        }
    }
    key.resize(static_cast<std::size_t>(out - key.data()));
    return key;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    if (a == b) return true;
    FoldedUnits x(a), y(b);
    char32_t u = 0, v = 0;
    for (;;) {
        const bool more = x.Next(u);
        if (more != y.Next(v)) return false;
        if (!more) return true;
        if (u != v) return false;
    }
}

std::uint64_t FoldedHash(std::string_view name) {
    // FNV-1a over the units.
    std::uint64_t h = 14695981039346656037ull;
    // The ASCII bytes before the first other byte fold here, as Next folds them.
    std::size_t i = 0;
    for (; i < name.size() && static_cast<unsigned char>(name[i]) < 0x80; ++i) {
        h = (h ^ AsciiUnit(static_cast<unsigned char>(name[i]))) * 1099511628211ull;
    }
    FoldedUnits units(name.substr(i));
    for (char32_t unit = 0; units.Next(unit);) h = (h ^ unit) * 1099511628211ull;
    return h;
}

}  // namespace qelcheck
