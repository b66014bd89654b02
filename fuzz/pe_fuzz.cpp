// libFuzzer target for the checker's PE reader (the installation check's view of an executable
// and of the plug-in module): any bytes give an answer, never a read outside them; every name
// read is bounded and every list capped. The input is copied to a buffer of exactly its size, so
// that ASan sees a read one byte past it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/check/install/pe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> copy(data, data + size);
    const qelcheck::PeInfo info = qelcheck::ReadPe(copy.data(), copy.size());
    if (info.imports.size() > qelcheck::kMaxPeNames || info.exports.size() > qelcheck::kMaxPeNames) std::abort();
    for (const auto* list : {&info.imports, &info.exports}) {
        for (const auto& name : *list) {
            if (name.size() > 255) std::abort();
        }
    }
    if (!info.isPe && (info.haveVersion || !info.imports.empty() || !info.exports.empty())) std::abort();
    return 0;
}
