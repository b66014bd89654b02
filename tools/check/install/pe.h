// Reading the parts of a PE file that an installation check needs: the header's kind (machine,
// PE32, DLL), the names of the imported DLLs, the exported names, and the file version and the
// product and internal names of the version resource. Pure (bytes in, values out) and bounded: every offset is tested against the
// file before it is read, and every list has a cap, so a damaged file gives an answer, not a fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qelcheck {

struct PeInfo {
    bool isPe = false;  // "MZ", a PE header inside the file and a section table that fits
    std::uint16_t machine = 0;
    std::uint16_t magic = 0;  // 0x10B PE32, 0x20B PE32+
    bool dll = false;
    bool cutShort = false;             // some section's file data runs past the end of the file
    std::vector<std::string> imports;  // DLL names as the import table spells them
    std::vector<std::string> exports;  // exported names
    bool haveVersion = false;
    std::uint16_t version[4] = {};  // the fixed version record's file version
    bool importsRead = false;       // an import table was found and read (it may list no DLL)
    // The version resource's first string table: ProductName and InternalName, each character
    // outside printable ASCII as '?'; empty when absent.
    std::string product;
    std::string internalName;
};

// At most this many imported DLLs and exported names are read.
inline constexpr std::size_t kMaxPeNames = 4096;

[[nodiscard]] PeInfo ReadPe(const std::uint8_t* data, std::size_t size);

}  // namespace qelcheck
