// The plug-in's state: fixed static storage, zero at load except the status line, living
// for the whole process. The plug-in is one translation unit, so all of it has internal linkage.
#pragma once

#include <cstdint>

// Host attachment.
static wchar_t gModModelsDir[260];         // the executable's folder + "ModModels", no trailing backslash
static std::uintptr_t gOriginalFrameFn;    // the host frame function once the hook is installed

// The plug-in's frame function, entered from the patched host call site.
static void QUENMARL_THISCALL OnFrame(void* frame);

// Menu (frame hook and keys).
static bool gMenuOpen;
static std::uint32_t gSelectedRow;  // 0 behaviour row, 1 rescan row, r >= 2 entry r - 2
static bool gHunterBehaviour;
static std::uint8_t* gLastPlayer;
static bool gKeyWasDown[256];

// Spawn state that is per level: reset by the frame hook whenever the player changes.
static std::uint32_t gSpawnedInLevel;
static char gPackName[32];
static char gHuntName[32];

// Status line: the last report, shown at the foot of the menu. Always terminated.
static char gStatusLine[160] = "Select an MDL and press ENTER to spawn.";

// ModModels listing: rows below gEntryCount are valid; rows above may hold older entries.
constexpr std::uint32_t MaxEntries = 512;
static wchar_t gEntryFiles[MaxEntries][260];  // file name with extension, without the folder
static char gEntryLabels[MaxEntries][96];     // printable first 95 characters of the name
static std::uint32_t gEntryCount;
static std::uint32_t gMdlCount;  // every MDL file seen, listed or not
static std::uint32_t gTexCount;

// Spawning. The model cache lives for the whole process: slots are claimed in index order and
// never released, so a pair is handed to the engine at most once per run of the host.
struct ModelCacheSlot {
    wchar_t fileName[260];       // the entry's file name, the cache key (compared without case)
    std::uint32_t loadBlock[4];  // filled by the host's engine, which is given its address
    std::uint32_t model;         // the engine's model handle; 0 when the pair did not load
};
constexpr std::uint32_t ModelCacheSlots = 12;
static ModelCacheSlot gModelCache[ModelCacheSlots];
static std::uint32_t gModelCacheCount;  // slots 0 .. gModelCacheCount - 1 are claimed
static std::uint32_t gSpawnSerial;      // creation attempts in this process; names the NPCs

// Spawns an NPC from listed entry `entry` in front of `player` (the value of HostPlayer).
static void SpawnAsset(std::uint32_t entry, std::uint8_t* player);
