#include "game_exe.h"

#include <cstdlib>

namespace qelkit {
namespace {

constexpr std::uint32_t kFileAlignment = 0x200;
constexpr std::uint32_t kPage = 0x1000;
constexpr std::uint32_t kBase = 0x400000;
constexpr std::uint32_t kMarkerVa = 0x63BC93;
constexpr std::uint32_t kCallSiteVa = 0x5455AE;

void Put(std::vector<std::uint8_t>& b, std::uint32_t at, std::uint32_t value, int bytes) {
    if (at > b.size() || b.size() - at < static_cast<std::size_t>(bytes)) std::abort();
    for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void Section(std::vector<std::uint8_t>& b, std::uint32_t at, const char* name, std::uint32_t rva,
             std::uint32_t rawSize, std::uint32_t rawPointer, std::uint32_t characteristics) {
    for (int i = 0; i < 8 && name[i] != '\0'; ++i) b[at + i] = static_cast<std::uint8_t>(name[i]);
    Put(b, at + 8, kPage, 4);   // VirtualSize
    Put(b, at + 12, rva, 4);    // VirtualAddress
    Put(b, at + 16, rawSize, 4);
    Put(b, at + 20, rawPointer, 4);
    Put(b, at + 36, characteristics, 4);
}

}  // namespace

GameExe BuildGameExe(const GameExeSpec& spec) {
    GameExe exe;
    GameExeLayout& l = exe.layout;
    const std::uint32_t headersSize = 0x400;
    std::vector<std::uint8_t>& b = exe.bytes;
    b.assign(headersSize, 0);
    b[0] = 'M';
    b[1] = 'Z';
    Put(b, 0x3C, spec.peOffset, 4);

    l.peHeader = spec.peOffset;
    const std::uint32_t pe = l.peHeader;
    b[pe] = 'P';
    b[pe + 1] = 'E';
    Put(b, pe + 4, spec.machine, 2);
    Put(b, pe + 6, 2, 2);                  // NumberOfSections
    Put(b, pe + 8, spec.timeDateStamp, 4);
    Put(b, pe + 20, 0xE0, 2);              // SizeOfOptionalHeader
    Put(b, pe + 22, 0x010F, 2);            // executable, 32-bit, relocations and symbols stripped

    l.optionalHeader = pe + 24;
    const std::uint32_t o = l.optionalHeader;
    Put(b, o, spec.optionalMagic, 2);
    Put(b, o + 16, kCallSiteVa - kBase, 4);  // AddressOfEntryPoint: somewhere in the code
    Put(b, o + 28, spec.imageBase, 4);
    Put(b, o + 32, kPage, 4);               // SectionAlignment
    Put(b, o + 36, kFileAlignment, 4);
    Put(b, o + 40, 4, 2);                   // operating system 4.0
    Put(b, o + 48, 4, 2);                   // subsystem 4.0
    Put(b, o + 56, spec.sizeOfImage, 4);
    Put(b, o + 60, headersSize, 4);
    Put(b, o + 68, 2, 2);                   // Windows GUI
    Put(b, o + 92, 16, 4);                  // NumberOfRvaAndSizes

    l.sectionTable = o + 0xE0;
    const std::uint32_t callRva = (kCallSiteVa - kBase) & ~(kPage - 1);
    const std::uint32_t markerRva = (kMarkerVa - kBase) & ~(kPage - 1);
    std::uint32_t next = headersSize;
    const std::uint32_t callRaw = spec.callSiteInFile ? kPage : 0;
    l.callSection = spec.callSiteInFile ? next : 0;
    Section(b, l.sectionTable, ".text", callRva, callRaw, l.callSection, 0x60000020);
    next += callRaw;
    const std::uint32_t markerRaw = spec.markerInFile ? kPage : 0;
    l.markerSection = spec.markerInFile ? next : 0;
    Section(b, l.sectionTable + 40, ".rdata", markerRva, markerRaw, l.markerSection, 0x40000040);
    next += markerRaw;
    b.resize(next, 0);

    if (spec.callSiteInFile) {
        l.callSite = l.callSection + (kCallSiteVa - kBase - callRva);
        for (std::size_t i = 0; i < spec.callSite.size(); ++i) b.at(l.callSite + i) = spec.callSite[i];
    }
    if (spec.markerInFile) {
        l.marker = l.markerSection + (kMarkerVa - kBase - markerRva);
        for (std::size_t i = 0; i < spec.marker.size(); ++i) b.at(l.marker + i) = static_cast<std::uint8_t>(spec.marker[i]);
    }
    return exe;
}

}  // namespace qelkit
