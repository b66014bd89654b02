// NPC creation from a loaded model.
#pragma once

#include <cstdint>

#include "plugin/state.h"

// Creates the NPC wearing `model` from the template, in front of the player's transform, and
// reports the outcome.
QUENMARL_PRIVATE void CreateNpc(std::uint8_t* templ, const std::uint8_t* transform, std::uint32_t model);
