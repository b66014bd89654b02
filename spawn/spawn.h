// Spawning from a listed entry, and the spawn room's per-level state.
#pragma once

#include <cstdint>

#include "plugin/state.h"

// Spawns an NPC from listed entry `entry` in front of `player` (the value of HostPlayer).
QUENMARL_PRIVATE void SpawnAsset(std::uint32_t entry, std::uint8_t* player);

// Starts a new level for the spawns: no NPC counted, no pack or hunt to join.
QUENMARL_PRIVATE void ResetLevelState();
