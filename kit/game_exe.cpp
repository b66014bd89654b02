/*
 * Builds a minimal 32-bit PE image in memory, with one page-sized section around the call site and
 * one around the marker, and records the file offsets of its parts beside the bytes. Headers come
 * first and hand out file space section by section; the contents are written only once the buffer
 * has its final size. A section left out of the file keeps its header, with no raw data.
 */
#include "kit/game_exe.h"

#include "kit/qelkit.h"

namespace qelkit {
namespace {

constexpr std::uint32_t kFileAlignment = 0x200;
constexpr std::uint32_t kPage = 0x1000;
constexpr std::uint32_t kBase = 0x400000;
constexpr std::uint32_t kMarkerVa = 0x63BC93;
constexpr std::uint32_t kCallSiteVa = 0x5455AE;

// Fills one 40-byte section header. VirtualSize stays a page even when rawSize is 0, so the
// addresses exist in memory without bytes in the file.
void Section(std::vector<std::uint8_t>& b, std::uint32_t at, const char* name, std::uint32_t rva, std::uint32_t rawSize,
             std::uint32_t rawPointer, std::uint32_t characteristics) {
    for (int i = 0; i < 8 && name[i] != '\0'; ++i) b[at + i] = static_cast<std::uint8_t>(name[i]);
    Put32(b, at + 8, kPage);  // VirtualSize
    Put32(b, at + 12, rva);   // VirtualAddress
    Put32(b, at + 16, rawSize);
    Put32(b, at + 20, rawPointer);
    Put32(b, at + 36, characteristics);
}

}  // namespace

GameExe BuildGameExe(const GameExeSpec& spec) {
    GameExe exe;
    GameExeLayout& l = exe.layout;
    const std::uint32_t headersSize = 0x400;
    std::vector<std::uint8_t>& b = exe.bytes;
    // Zero fill covers the header fields not set below. From the PE offset the headers take 24 +
    // 0xE0 + 2 * 40 = 328 bytes, so peOffset may be at most 696.
    b.assign(headersSize, 0);
    b[0] = 'M';
    b[1] = 'Z';
    Put32(b, 0x3C, spec.peOffset);

    l.peHeader = spec.peOffset;
    const std::uint32_t pe = l.peHeader;
    b[pe] = 'P';
    b[pe + 1] = 'E';
    Put16(b, pe + 4, spec.machine);
    Put16(b, pe + 6, 2);  // NumberOfSections
    Put32(b, pe + 8, spec.timeDateStamp);
    Put16(b, pe + 20, 0xE0);    // SizeOfOptionalHeader
    Put16(b, pe + 22, 0x010F);  // executable, 32-bit, relocations and symbols stripped

    l.optionalHeader = pe + 24;
    const std::uint32_t o = l.optionalHeader;
    Put16(b, o, spec.optionalMagic);
    Put32(b, o + 16, kCallSiteVa - kBase);  // AddressOfEntryPoint: somewhere in the code
    Put32(b, o + 28, spec.imageBase);
    Put32(b, o + 32, kPage);  // SectionAlignment
    Put32(b, o + 36, kFileAlignment);
    Put16(b, o + 40, 4);  // operating system 4.0
    Put16(b, o + 48, 4);  // subsystem 4.0
    Put32(b, o + 56, spec.sizeOfImage);
    Put32(b, o + 60, headersSize);
    Put16(b, o + 68, 2);   // Windows GUI
    Put32(b, o + 92, 16);  // NumberOfRvaAndSizes

    l.sectionTable = o + 0xE0;
    // Rounds down to the page: the call site's RVA 0x1455AE gives a section at 0x145000, with the
    // site 0x5AE into it.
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
        // With both sections in the file this is 0x1400 + 0xC93 = 0x2093; without the call section
        // it is 0x1093.
        l.marker = l.markerSection + (kMarkerVa - kBase - markerRva);
        for (std::size_t i = 0; i < spec.marker.size(); ++i)
            b.at(l.marker + i) = static_cast<std::uint8_t>(spec.marker[i]);
    }
    if (spec.markerInFile && !spec.imports.empty()) {
        // One descriptor per DLL and a zero one, then the names, all before the marker; each
        // descriptor's thunk lists point at one zero word (no function is named).
        const std::uint32_t start = l.markerSection;
        // Three imports need four descriptors, 80 bytes, so the names start at 84. They must end
        // before 0xC93 in the section, or they overwrite the marker already written.
        const std::uint32_t zeroWord = start + 20 * static_cast<std::uint32_t>(spec.imports.size() + 1);
        std::uint32_t name = zeroWord + 4;
        for (std::size_t i = 0; i < spec.imports.size(); ++i) {
            const std::uint32_t d = start + 20 * static_cast<std::uint32_t>(i);
            Put32(b, d, markerRva + (zeroWord - start));
            Put32(b, d + 12, markerRva + (name - start));
            Put32(b, d + 16, markerRva + (zeroWord - start));
            PutText(b, name, spec.imports[i]);
            name += static_cast<std::uint32_t>(spec.imports[i].size()) + 1;
        }
        // Import entry of the data directory; its size counts the zero descriptor.
        Put32(b, o + 104, markerRva);
        Put32(b, o + 108, 20 * static_cast<std::uint32_t>(spec.imports.size() + 1));
    }
    return exe;
}

}  // namespace qelkit
