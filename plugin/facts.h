// Facts of the plug-in that its tools and tests rely on too: limits, and texts that users
// see. quenmarl-check, the sandbox and the tests include this header rather than typing the
// values again. Portable: it needs only the standard library.
#pragma once

#include <cstdint>

// The whole-file reader refuses empty files and files above this size.
constexpr std::uint32_t kMaxFileBufferSize = 0x2000000;  // 32 MiB

// Paths are built in buffers of this many wide characters (MAX_PATH): at most one less, and the
// terminator. The ANSI forms of a pair's paths are held to the same number of bytes.
constexpr std::uint32_t kPathBufferUnits = 260;

// What the plug-in appends to its folder (the executable's path up to its last backslash): the
// ModModels folder; to that, the pattern of its listing and the way to its log.
constexpr char kModModelsFolder[] = "ModModels";
constexpr char kModelSearchPattern[] = "\\*.mdl";
constexpr char kLogFromModModels[] = "\\..\\Quenmarl.log";

// The listing holds at most this many entries; more MDL files are counted, not listed.
constexpr std::uint32_t kMaxEntries = 512;

// The status line from load until the first report; a macro too, so that it can initialise
// the status line's array.
#define QUENMARL_INITIAL_STATUS_LINE "Select an MDL and press ENTER to spawn."
constexpr char kInitialStatusLine[] = QUENMARL_INITIAL_STATUS_LINE;

// The reports of a spawn whose pair cannot be read, and of one whose pair the validators refuse.
constexpr char kUnreadablePairMessage[] = "Put matching MDL and TEX files with the same base name in ModModels.";
constexpr char kRejectedPairMessage[] = "Use a single humanoid PC model with a compatible PC TEX archive.";

// The entry point's two lines of debugger output.
constexpr char kInstalledMessage[] = "[Quenmarl] Diagnostic F6 menu installed.\n";
constexpr char kUnsupportedHookMessage[] = "[Quenmarl] Unsupported frame hook.\n";
