// The menu: its state, the frame function that runs it and the drawing of the open menu.
#pragma once

#include <cstdint>

#include "../host/host.h"

static bool gMenuOpen;
static std::uint32_t gSelectedRow;  // 0 behaviour row, 1 rescan row, r >= 2 entry r - 2
static bool gHunterBehaviour;       // false: static NPCs; true: hunters
static std::uint8_t* gLastPlayer;   // HostPlayer as the previous frame saw it
static bool gKeyWasDown[256];       // by virtual-key code: down at its last poll
static bool gKeyPolledNow[256];     // by virtual-key code: polled in the frame being run
static bool gKeyPolledBefore[256];  // by virtual-key code: polled in the previous frame

// The plug-in's frame function, entered from the patched host call site.
static void QUENMARL_THISCALL OnFrame(void* frame);

// Draws the open menu from the current state, as the last step of a frame.
static void DrawMenu();
