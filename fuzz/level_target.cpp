// libFuzzer target for the sandbox's level file reader: any bytes give a level or one error
// that names its place in printable text of bounded length; nothing else may happen (no crash,
// no unbounded memory or time: the reader's bounds keep each input small).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sandbox/level.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    sandbox::LevelOptions level;
    std::string error;
    if (sandbox::ParseLevel(text, level, error)) {
        if (!error.empty()) std::abort();
        return 0;
    }
    if (error.empty() || error.size() > 400) std::abort();
    for (const char c : error)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
    // A place: a key path with line and column, a parse error with its own, or the whole level.
    if (error.find("(line ") == std::string::npos && error.rfind("not JSON: ", 0) != 0 &&
        error.rfind("the level: ", 0) != 0)
        std::abort();
    return 0;
}
