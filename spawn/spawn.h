// Spawning: the model cache, the per-level counts and names, and the three steps of a spawn.
#pragma once

#include <cstdint>

// The model cache lives for the whole process: slots are claimed in index order and never
// released, so a pair is handed to the engine at most once per run of the host.
struct ModelCacheSlot {
    wchar_t fileName[260];       // the entry's file name, the cache key (compared exactly)
    std::uint32_t loadBlock[4];  // filled by the host's engine, which is given its address
    std::uint32_t model;         // the engine's model handle; 0 when the pair did not load
};
constexpr std::uint32_t ModelCacheSlots = 12;
static ModelCacheSlot gModelCache[ModelCacheSlots];
static std::uint32_t gModelCacheCount;  // slots 0 .. gModelCacheCount - 1 are claimed
static std::uint32_t gSpawnSerial;      // creation attempts in this process; names the NPCs

// Per level: reset by the frame function whenever the player changes.
static std::uint32_t gSpawnedInLevel;
static char gPackName[32];
static char gHuntName[32];

// Spawns an NPC from listed entry `entry` in front of `player` (the value of HostPlayer).
static void SpawnAsset(std::uint32_t entry, std::uint8_t* player);

// Creates the NPC wearing `model` from the template, in front of the player's transform, and
// reports the outcome.
static void CreateNpc(std::uint8_t* templ, const std::uint8_t* transform, std::uint32_t model);

// Puts a new NPC into the plug-in's pack under the level's leader. True when it is wired.
static bool WireHunter(std::uint8_t* entity, const char* entityName, std::uint32_t serial);
