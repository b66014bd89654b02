// One harness for the validator fuzz targets and the checker's inflating of compressed archives, shared by the libFuzzer
// entry points and the plain replay driver.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qelfuzz {

// Each returns 0; a broken invariant aborts, so the fuzzer or the replay driver reports it.
int FuzzMdl(const std::uint8_t* data, std::size_t size);
int FuzzTex(const std::uint8_t* data, std::size_t size);

// A texture archive that the validator judges compressed, inflated and its content judged as the
// checker does (bounded by the size field); other inputs return at once.
int FuzzInflate(const std::uint8_t* data, std::size_t size);

// Input: a 4-byte little-endian mesh record offset, then the archive bytes.
int FuzzMesh(const std::uint8_t* data, std::size_t size);

}  // namespace qelfuzz
