#include <windows.h>
#include <strsafe.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/wine/bare.h"
#include "bench/wine/figures.h"
#include "bench/wine/harness.h"
#include "bench/wine/pairs.h"
#include "bench/wine/session.h"
#include "bench/wine/trace.h"

namespace qbench {

// ---- Figures: footprint -------------------------------------------------------------------
// The state the plug-in must hold, in bytes on i686: the listing's two arrays, the model cache,
// the paths, the status line, the key states and the scalars of the menu, the spawns and the hook.
namespace {

constexpr std::uint32_t kRequiredState =
    512 * 260 * 2 + 512 * 96         // entry file names and labels
    + 12 * (260 * 2 + 16 + 4)        // model cache slots: file name, load block, model handle
    + 260 * 2 + 160 + 256 + 32 + 32  // ModModels folder, status line, key states, pack and hunt names
    + 4 * 9 + 1 * 2;                 // nine 32-bit scalars and pointers; the two bools

}  // namespace

void MeasureFootprint() {
    const std::string sizeFigure = "Quenmarl.asi file size";
    const std::string dataFigure =
        "static data (writable sections but imports and resources) / the state the plug-in must hold";
    HANDLE f = CreateFileW(gPlugin.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        NotMeasured(sizeFigure, "< 65536 bytes", "cannot open the plug-in");
        return;
    }
    LARGE_INTEGER size{};
    GetFileSizeEx(f, &size);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size.QuadPart));
    DWORD got = 0;
    const BOOL ok = ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(f);
    if (!ok || got != bytes.size() || bytes.size() < 512) {
        NotMeasured(sizeFigure, "< 65536 bytes", "cannot read the plug-in");
        return;
    }
    const auto fileSize = static_cast<std::uint32_t>(bytes.size());
    Emit({sizeFigure, Format("%u bytes (%.1f KiB)", fileSize, fileSize / 1024.0), "< 65536 bytes",
          Met(fileSize < 65536)});

    std::uint32_t peOffset = 0;
    std::memcpy(&peOffset, bytes.data() + 0x3C, 4);
    if (peOffset > fileSize - sizeof(IMAGE_NT_HEADERS32)) {
        NotMeasured(dataFigure, "<= 1.01", "no PE header");
        return;
    }
    IMAGE_NT_HEADERS32 nt;
    std::memcpy(&nt, bytes.data() + peOffset, sizeof nt);
    const std::uint32_t sections = peOffset + 4 + sizeof(IMAGE_FILE_HEADER) + nt.FileHeader.SizeOfOptionalHeader;
    // The import table is written by the loader and the resources are read-only data, although
    // the linker marks both sections writable: neither is state of the plug-in.
    const IMAGE_DATA_DIRECTORY& imports = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    const IMAGE_DATA_DIRECTORY& resources = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE];
    std::uint32_t data = 0;
    std::string list, writable;
    for (std::uint32_t i = 0; i < nt.FileHeader.NumberOfSections; ++i) {
        const std::uint32_t at = sections + i * sizeof(IMAGE_SECTION_HEADER);
        if (at > fileSize - sizeof(IMAGE_SECTION_HEADER)) break;
        IMAGE_SECTION_HEADER s;
        std::memcpy(&s, bytes.data() + at, sizeof s);
        char name[9] = {};
        std::memcpy(name, s.Name, 8);
        list += Format("%s%s %u", list.empty() ? "" : ", ", name, static_cast<unsigned>(s.Misc.VirtualSize));
        const auto holds = [&s](const IMAGE_DATA_DIRECTORY& d) {
            return d.VirtualAddress != 0 && d.VirtualAddress >= s.VirtualAddress &&
                   d.VirtualAddress < s.VirtualAddress + s.Misc.VirtualSize;
        };
        if ((s.Characteristics & IMAGE_SCN_MEM_WRITE) != 0 && !holds(imports) && !holds(resources)) {
            data += s.Misc.VirtualSize;
            writable +=
                Format("%s%s %u", writable.empty() ? "" : ", ", name, static_cast<unsigned>(s.Misc.VirtualSize));
        }
    }
    Note("sections (virtual sizes in bytes): " + list);
    const double ratio = static_cast<double>(data) / kRequiredState;
    Emit({dataFigure, Format("%.4f (%u bytes: %s / %u bytes)", ratio, data, writable.c_str(), kRequiredState),
          "<= 1.01", Met(ratio <= 1.01)});
}

}  // namespace qbench
