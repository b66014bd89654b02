// The imports of the plug-in that the double replaces, by name.
#pragma once

#include <cstddef>

namespace dbl {

struct Replacement {
    const char* name;
    void* fn;
};

const Replacement* Replacements(std::size_t& count);

// The replacement for the import `name`, or null when the double replaces no import of that name.
void* FindReplacement(const char* name);

// The same, typed like the system function it stands for.
template <typename Fn>
Fn ReplacementFor(const char* name) {
    return reinterpret_cast<Fn>(FindReplacement(name));
}

}  // namespace dbl
