// One harness for the three validator fuzz targets, shared by the libFuzzer
// entry points and the plain replay driver.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qelfuzz {

// Each returns 0; a broken invariant aborts, so the fuzzer or the replay driver reports it.
int FuzzMdl(const std::uint8_t* data, std::size_t size);
int FuzzTex(const std::uint8_t* data, std::size_t size);

// Input: a 4-byte little-endian mesh record offset, then the archive bytes.
int FuzzMesh(const std::uint8_t* data, std::size_t size);

}  // namespace qelfuzz
