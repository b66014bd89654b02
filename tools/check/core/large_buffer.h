// Memory for a large buffer that is filled at once (a file read whole, an inflated archive), shared
// by the reader and the inflate so that both take their fresh pages the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qelcheck {

struct FreeLarge {
    void operator()(std::uint8_t* bytes) const;
};
using LargeBytes = std::unique_ptr<std::uint8_t[], FreeLarge>;

// `size` bytes, left as they are (the caller fills them), or null when there is no memory. On
// Linux a buffer of 2 MiB or more comes in pages of 2 MiB: its first fill then takes one page
// fault per 2 MiB instead of one per 4 KiB (a worst-case pair is 64 MiB of fresh memory, an
// inflated archive as much).
[[nodiscard]] LargeBytes AllocateLarge(std::size_t size);

}  // namespace qelcheck
