// The drawing of the open menu.
#pragma once

#include "plugin/state.h"

// Draws the open menu from the current state, as the last step of a frame.
QUENMARL_PRIVATE void DrawMenu();
