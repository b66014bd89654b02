// The imports of the plug-in that the double replaces, by name.
#pragma once

#include <cstddef>

namespace dbl {

struct Replacement {
    const char* name;
    void* fn;
};

const Replacement* Replacements(std::size_t& count);
// The double's replacement of `name`, or null.
void* ReplacementFor(const char* name);

}  // namespace dbl
