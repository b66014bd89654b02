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
// The same, typed like the system function it stands for.
template <typename Fn>
Fn ReplacementFor(const char* name) {
    return reinterpret_cast<Fn>(ReplacementFor(name));
}

}  // namespace dbl
