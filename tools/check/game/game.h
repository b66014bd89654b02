// The game-build check: is this executable file the one game build that Quenmarl.asi supports?
// It makes the plug-in's start-up checks that a file can answer, in the plug-in's order, on the
// file's bytes: a PE32 i386 image, its preferred base, the title marker, the header's build stamp
// and image size, and the frame call site; marker and call site are found through the section
// table. The core is pure (no I/O, no allocation, no library beyond <cstddef>/<cstdint>), so the
// same code also serves a web page compiled to WebAssembly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/addresses.h"

namespace qelcheck {

// What the supported build holds, in memory at its preferred base: the plug-in's own statement
// of the build, so the checker and the plug-in cannot disagree.
inline constexpr std::uint32_t kGameImageBase = hostaddr::kImageBase;
inline constexpr std::uint32_t kGameMarkerVa = hostaddr::kTitleMarker;
inline constexpr std::uint8_t kGameMarker[4] = {
    static_cast<std::uint8_t>(hostaddr::kTitleMarkerText[0]), static_cast<std::uint8_t>(hostaddr::kTitleMarkerText[1]),
    static_cast<std::uint8_t>(hostaddr::kTitleMarkerText[2]), static_cast<std::uint8_t>(hostaddr::kTitleMarkerText[3])};
inline constexpr std::uint32_t kGameTimeDateStamp = hostaddr::kTimeDateStamp;
inline constexpr std::uint32_t kGameSizeOfImage = hostaddr::kSizeOfImage;
inline constexpr std::uint32_t kGameCallSiteVa = hostaddr::kFrameCallSite;
inline constexpr std::uint8_t kGameCallSite[5] = {0xE8, static_cast<std::uint8_t>(hostaddr::kFrameCallDisplacement),
                                                  static_cast<std::uint8_t>(hostaddr::kFrameCallDisplacement >> 8),
                                                  static_cast<std::uint8_t>(hostaddr::kFrameCallDisplacement >> 16),
                                                  static_cast<std::uint8_t>(hostaddr::kFrameCallDisplacement >> 24)};

// The checks, in the order they are made; the first that fails decides.
enum class GameCheck : std::uint8_t {
    Format,    // a PE32 executable for i386 whose headers and section table lie in the file
    Base,      // preferred image base 0x400000
    Marker,    // "Qorv" at 0x63BC93
    Stamp,     // TimeDateStamp 0x4992F67C
    Size,      // SizeOfImage 0x3D9000
    CallSite,  // E8 9D BB F9 FF at 0x5455AE
    None,      // every check passed: the supported build
};

// Why a check failed.
enum class GameProblem : std::uint8_t {
    None,
    TooShort,               // Format: shorter than a DOS header (64 bytes)
    NoMz,                   // Format: does not start with "MZ"
    PeOffsetOutside,        // Format: e_lfanew points past the end of the file
    NoPeSignature,          // Format: no "PE\0\0" at e_lfanew
    NotI386,                // Format: the machine is not i386 (0x14C)
    OptionalHeaderOutside,  // Format: the optional header does not fit in the file
    NotPe32,                // Format: the optional header's magic is not 0x10B
    SectionTableOutside,    // Format: the section table does not fit in the file
    SectionDataOutside,     // Format: a section's file data runs past the end of the file
    ValueDiffers,           // Base, Stamp, Size: `found` holds the file's value
    NoSection,              // Marker, CallSite: no section (and not the headers) maps the address
    NoFileData,             // Marker, CallSite: the address is in a section but past its file data
    BytesDiffer,            // Marker, CallSite: `bytes` holds what the file has there
};

struct GameReport {
    GameCheck failed = GameCheck::Format;
    GameProblem problem = GameProblem::None;
    // The value found: the base, stamp or size; e_lfanew; the machine; the optional-header magic;
    // the number of sections; the declared optional-header size; the end of a section's file data.
    std::uint32_t found = 0;
    // Marker and call site: the file offset the address maps to (when it maps), and the bytes there.
    std::uint32_t offset = 0;
    std::uint8_t bytes[5] = {};
    std::uint8_t byteCount = 0;
    // The section that holds the address, or whose data runs past the end (its 8-byte name).
    char section[9] = {};
    // Marker and call site: the address lies in the headers (mapped as they stand in the file),
    // not in a section; `section` is then empty.
    bool inHeaders = false;
    // Known once the format passed: the header's stamp and image size, and whether both equal the
    // supported build's.
    std::uint32_t stamp = 0;
    std::uint32_t imageSize = 0;
    bool headerMatches = false;
    std::size_t fileSize = 0;
};

// Judges the bytes of an executable file.
[[nodiscard]] GameReport CheckGameImage(const std::uint8_t* data, std::size_t size);

[[nodiscard]] const char* GameCheckKey(GameCheck check);        // "format", "base", ... "none"
[[nodiscard]] const char* GameProblemKey(GameProblem problem);  // "too short", ...

// The report as one English sentence, "supported build" when every check passed. Written to `out`
// and terminated, cut to fit `capacity` (kGameTextMax always suffices); returns the length.
inline constexpr std::size_t kGameTextMax = 400;
std::size_t FormatGameReport(const GameReport& report, char* out, std::size_t capacity);

// The report as the JSON members that follow "path" in the checker's --json line, starting with a
// comma: ,"kind":"game","supported":...,"message":"..." (the sentence above).
[[nodiscard]] std::string GameJsonMembers(const GameReport& report);

// The name of the section that `report` names, as text: at most 8 characters, printable ASCII
// only (any other byte is '?'), terminated.
void GameSectionName(const GameReport& report, char (&name)[9]);

}  // namespace qelcheck
