// The plug-in's state: every value that lives for the whole process, what it is and which room
// writes it. All of it is zero at load except gStatusLine, and nothing is kept between runs of
// the host. The definitions are in state.cpp.
#pragma once

#include <windows.h>

#include <cstdint>

#include "plugin/facts.h"

// In the plug-in's one translation unit (Quenmarl.cpp defines QUENMARL_ONE_UNIT) its own
// functions and state have internal linkage, so that nothing but InitializeASI can leave the
// module. Any other build of a file (each file alone, a test that compiles some of them) sees
// ordinary declarations. QUENMARL_PRIVATE marks a function that one file defines and others call.
#ifdef QUENMARL_ONE_UNIT
#define QUENMARL_PRIVATE static
#define QUENMARL_STATE_BEGIN namespace {
#define QUENMARL_STATE_END }
#else
#define QUENMARL_PRIVATE
#define QUENMARL_STATE_BEGIN
#define QUENMARL_STATE_END
#endif

// Paths and file names are wide strings in buffers of MAX_PATH (260) characters, the
// terminator included.
static_assert(MAX_PATH == kPathBufferUnits);

// A slot of the model cache. Slots are claimed in index order and never released, so a pair is
// handed to the engine at most once per run of the host.
struct ModelCacheSlot {
    wchar_t fileName[MAX_PATH];  // the entry's file name, the cache key (compared without regard to case)
    std::uint32_t loadBlock[4];  // filled by the host's engine, which is given its address
    std::uint32_t model;         // the engine's model handle; 0 when the pair did not load
};
constexpr std::uint32_t kModelCacheSlots = 12;

QUENMARL_STATE_BEGIN

// Written by the entry (plugin/entry.cpp), in InitializeASI.
extern wchar_t gModModelsDir[MAX_PATH];  // the executable's folder and "ModModels", no trailing backslash
extern std::uintptr_t gOriginalFrameFn;  // the host frame function once the hook is installed, zero before

// Written by the frame function (menu/frame.cpp).
extern bool gMenuOpen;
extern std::uint32_t gSelectedRow;  // 0 behaviour row, 1 rescan row, r >= 2 entry r - 2
extern bool gHunterBehaviour;       // false: static NPCs; true: hunters (read by spawn/create.cpp)
extern std::uint8_t* gLastPlayer;   // HostPlayer as the previous frame saw it
extern bool gKeyWasDown[256];       // by virtual-key code: down at its last poll
extern bool gKeyPolledNow[256];     // by virtual-key code: polled in the frame being run
extern bool gKeyPolledBefore[256];  // by virtual-key code: polled in the previous frame, which left the menu open

// Written by Report (menu/report.cpp): the last report, shown at the foot of the menu. Always
// terminated.
extern char gStatusLine[160];

// Written by the listing (library/scan.cpp). Rows below gEntryCount are valid; rows above may
// hold older entries.
extern wchar_t gEntryFiles[kMaxEntries][MAX_PATH];  // file name with extension, without the folder
extern char gEntryLabels[kMaxEntries][96];          // printable first 95 characters of the name
extern std::uint32_t gEntryCount;
extern std::uint32_t gMdlCount;  // every MDL file seen, listed or not
extern std::uint32_t gTexCount;

// Written by the spawn room: the model cache (spawn/spawn.cpp), the creations (spawn/create.cpp)
// and the hunters' pack and hunt (spawn/hunter.cpp).
extern ModelCacheSlot gModelCache[kModelCacheSlots];
extern std::uint32_t gModelCacheCount;  // slots 0 .. gModelCacheCount - 1 are claimed
extern std::uint32_t gSpawnSerial;      // creation attempts in this process; names the NPCs
// Per level: emptied by ResetLevelState (spawn/spawn.cpp) whenever the player changes.
extern std::uint32_t gSpawnedInLevel;
extern char gPackName[32];
extern char gHuntName[32];

QUENMARL_STATE_END
