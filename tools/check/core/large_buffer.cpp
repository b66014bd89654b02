// The large buffers of the reader and the inflate (large_buffer.h).
#include "tools/check/core/large_buffer.h"

#include <cstdlib>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace qelcheck {

void FreeLarge::operator()(std::uint8_t* bytes) const { std::free(bytes); }

LargeBytes AllocateLarge(std::size_t size) {
#ifdef __linux__
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    if (size >= kHugePage) {
        // aligned_alloc takes a size that is a multiple of the alignment, so 3 MiB becomes 4 MiB;
        // when it fails, the plain malloc below still gets a try.
        const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
        if (void* p = std::aligned_alloc(kHugePage, rounded)) {
            madvise(p, rounded, MADV_HUGEPAGE);
            return LargeBytes(static_cast<std::uint8_t*>(p));
        }
    }
#endif
    // malloc(0) may return null, which the caller would take for no memory, so an empty request
    // asks for one byte.
    return LargeBytes(static_cast<std::uint8_t*>(std::malloc(size > 0 ? size : 1)));
}

}  // namespace qelcheck
