// The plug-in's frame function.
#pragma once

#include "host/host.h"
#include "plugin/state.h"

// The plug-in's frame function, entered from the patched host call site.
QUENMARL_PRIVATE void QUENMARL_THISCALL OnFrame(void* frame);
