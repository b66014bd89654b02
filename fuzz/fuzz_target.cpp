// libFuzzer entry point; QELFUZZ_TARGET names the harness function it drives.
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return qelfuzz::QELFUZZ_TARGET(data, size);
}
