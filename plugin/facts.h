// Facts of the plug-in that its tools and tests rely on too: its limits (its texts are in
// plugin/words.def). quenmarl-check, the sandbox and the tests include this header rather than
// typing the values again. Portable: it needs only the standard library.
#pragma once

#include <cstdint>

// The whole-file reader refuses empty files and files above this size.
constexpr std::uint32_t kMaxFileBufferSize = 0x2000000;  // 32 MiB

// Paths are built in buffers of this many wide characters (MAX_PATH): at most one less, and the
// terminator. The ANSI forms of a pair's paths are held to the same number of bytes.
constexpr std::uint32_t kPathBufferUnits = 260;

// The listing holds at most this many entries; more MDL files are counted, not listed.
constexpr std::uint32_t kMaxEntries = 512;
