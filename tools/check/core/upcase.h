// Names compared as Windows' file systems compare them: each UTF-16 unit mapped to its upper case
// by one table over the whole Basic Multilingual Plane (upcase_table.cpp, generated from the
// system's RtlUpcaseUnicodeChar under Wine), with no locale, no normalisation and no pairing of
// surrogates. Portable: the command-line tool and the web page share it.
#pragma once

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

}  // namespace qelcheck
