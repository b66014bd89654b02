// Case folding of UTF-16 units as Windows' file systems fold them, through the generated table.
#include "tools/check/core/upcase.h"

#include "tools/check/core/bytes.h"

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
    // ASCII bytes are one unit each: the names agree byte for byte up to the first other byte.
    std::size_t i = 0;
    for (; i < a.size() && i < b.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 0x80 || y >= 0x80) break;
        if (AsciiUnit(x) != AsciiUnit(y)) return false;
    }
    if (i == a.size() || i == b.size()) return a.size() == b.size();
    FoldedUnits x(a.substr(i)), y(b.substr(i));
    char32_t u = 0, v = 0;
    for (;;) {
        const bool more = x.Next(u);
        if (more != y.Next(v)) return false;
        if (!more) return true;
        if (u != v) return false;
    }
}

namespace {

// Eight ASCII bytes with a-z upper-cased, all at once.
std::uint64_t AsciiUpper8(std::uint64_t w) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    const std::uint64_t atLeastA = w + (0x80 - 'a') * kOnes;    // high bit set where a byte is 'a' or above
    const std::uint64_t aboveZ = w + (0x80 - 'z' - 1) * kOnes;  // ... where it is above 'z'
    return w - ((atLeastA & ~aboveZ & (0x80 * kOnes)) >> 2);
}

}  // namespace

std::uint64_t FoldedHash(std::string_view name) {
    // A name of ASCII bytes alone folds byte for byte (the table maps only a-z below 0x80, and no
    // unit beyond ASCII has an ASCII upper case), so it is the same name only as another name of
    // ASCII bytes alone: such names are hashed eight bytes at a time, the others unit by unit.
    std::size_t i = 0;
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ name.size();
    for (; i + 8 <= name.size(); i += 8) {
        const std::uint64_t w = Le64(reinterpret_cast<const std::uint8_t*>(name.data() + i));
        if ((w & 0x8080808080808080ull) != 0) break;
        h = (h ^ AsciiUpper8(w)) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    std::size_t tail = i;
    while (tail < name.size() && static_cast<unsigned char>(name[tail]) < 0x80) ++tail;
    if (tail == name.size()) {
        std::uint64_t w = 0;
        for (std::size_t k = i; k < name.size(); ++k)
            w |= std::uint64_t{AsciiUnit(static_cast<unsigned char>(name[k]))} << (8 * (k - i));
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        return h ^ (h >> 32);
    }
    // FNV-1a over the units.
    h = 14695981039346656037ull;
    FoldedUnits units(name);
    for (char32_t unit = 0; units.Next(unit);) h = (h ^ unit) * 1099511628211ull;
    return h;
}

}  // namespace qelcheck
