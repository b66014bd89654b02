// Names compared as Windows' file systems compare them: each UTF-16 unit mapped to its upper case
// by one table over the whole Basic Multilingual Plane (upcase_table.cpp, generated from the
// system's RtlUpcaseUnicodeChar under Wine), with no locale, no normalisation and no pairing of
// surrogates. Portable: the command-line tool and the web page share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qelcheck {

// The upper case of one UTF-16 unit.
[[nodiscard]] char16_t UpcaseUnit(char16_t unit);

// A key for a name given as UTF-8: equal keys for names that the file system takes for the same
// name. Each UTF-16 unit of the name is upper-cased; a byte that is not part of valid UTF-8 stays
// a byte of its own, equal only to the same byte.
[[nodiscard]] std::string FoldName(std::string_view utf8Name);

// True when two names (UTF-8) are the same name to the file system.
[[nodiscard]] bool EqualIgnoringCase(std::string_view a, std::string_view b);

// The units of a name's key one at a time, without building the key: each an upper-cased UTF-16
// unit, or kStrayByte plus a byte that is not part of valid UTF-8 (equal only to the same byte).
class FoldedUnits {
public:
    static constexpr char32_t kStrayByte = 0x10000;
    explicit FoldedUnits(std::string_view name) : name_(name) {}
    // The next unit; false at the end of the name.
    [[nodiscard]] bool Next(char32_t& unit);

private:
    std::string_view name_;
    std::size_t at_ = 0;
    char16_t low_ = 0;  // the second unit of a surrogate pair, still to come
};

// A hash of a name's key: equal for the names that EqualIgnoringCase takes for the same.
[[nodiscard]] std::uint64_t FoldedHash(std::string_view utf8Name);

}  // namespace qelcheck
