// The hunter set-up of a new NPC.
#pragma once

#include <cstdint>

#include "plugin/state.h"

// Puts a new NPC into the plug-in's pack under the level's leader. True when it is wired.
QUENMARL_PRIVATE bool WireHunter(std::uint8_t* entity, const char* entityName, std::uint32_t serial);
