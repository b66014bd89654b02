// The host image's memory: reads and writes at host addresses (whatever their protection),
// the image's ranges and sections, their protection, and a snapshot for comparisons.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "double/addresses.h"

namespace dbl {

template <typename T>
T& At(std::uintptr_t address) {
    return *reinterpret_cast<T*>(address);
}
std::uint32_t Read32(std::uintptr_t address);
void Write32(std::uintptr_t address, std::uint32_t value);  // through WriteHost

// Bytes of the whole host image range (0x401000..0x7D9000) for before/after comparisons;
// a page that is not readable reads as 0xEE bytes.
std::vector<std::uint8_t> SnapshotHostRange();
constexpr std::uintptr_t kHostRangeBegin = addr::kImageBase + 0x1000;  // after the headers' page
constexpr std::uintptr_t kHostRangeEnd = addr::kImageBase + addr::kSizeOfImage;
// The host image's sections, protected as a loaded image is: header and read-only data
// read-only, code execute-read, data read-write.
constexpr std::uintptr_t kHostCodeBegin = 0x401000, kHostCodeEnd = 0x600000;
constexpr std::uintptr_t kHostReadOnlyEnd = 0x6E5000;  // read-only data from kHostCodeEnd
// The header's own offset of the PE header (e_lfanew), as a common linker writes it.
constexpr std::uint32_t kHostPeHeaderOffset = 0xF0;
std::uintptr_t PeHeader();
// Puts the section protections back (ResetWorld does this).
void ProtectHostImage();
// The protection of the page holding `address`, as VirtualQuery reports it.
DWORD HostProtection(std::uintptr_t address);
// Sets the protection of the pages holding [address, address + size).
void SetHostProtection(std::uintptr_t address, std::size_t size, DWORD protect);
// Writes host memory whatever its protection, which it leaves as it was.
void WriteHost(std::uintptr_t address, const void* bytes, std::size_t size);
void Write8(std::uintptr_t address, std::uint8_t value);

}  // namespace dbl
