// Builder of small executable files for the game-build check: the supported build's headers,
// marker and call site, or any one of them changed. The file holds only the headers and two
// sections (one page each, around the marker and the call site), so it is a few KiB although its
// header declares the supported build's image size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qelkit {

struct GameExeSpec {
    std::uint16_t machine = 0x14C;
    std::uint16_t optionalMagic = 0x10B;
    std::uint32_t imageBase = 0x400000;
    std::uint32_t timeDateStamp = 0x4992F67C;
    std::uint32_t sizeOfImage = 0x3D9000;
    std::string marker = "Qorv";                                          // 4 bytes at 0x63BC93
    std::vector<std::uint8_t> callSite = {0xE8, 0x9D, 0xBB, 0xF9, 0xFF};  // 5 bytes at 0x5455AE
    // The e_lfanew value; real linkers write 0x80 or more, so the default is not 0x40.
    std::uint32_t peOffset = 0xE8;
    // False leaves the marker's section without file data (its raw size 0), as in a packed file.
    bool markerInFile = true;
    // False leaves the call site's section without file data.
    bool callSiteInFile = true;
    // Names of the DLLs the file imports, in an import table in the marker's section; none when
    // empty (the import directory stays zero).
    std::vector<std::string> imports;
};

struct GameExeLayout {
    std::uint32_t peHeader = 0;  // "PE\0\0"
    std::uint32_t optionalHeader = 0;
    std::uint32_t sectionTable = 0;
    std::uint32_t callSection = 0;  // file offset of the call site's section data (0 when none)
    std::uint32_t callSite = 0;     // file offset of the call site (0 when not in the file)
    std::uint32_t markerSection = 0;
    std::uint32_t marker = 0;
};

struct GameExe {
    std::vector<std::uint8_t> bytes;
    GameExeLayout layout;
};

[[nodiscard]] GameExe BuildGameExe(const GameExeSpec& spec = {});

}  // namespace qelkit
