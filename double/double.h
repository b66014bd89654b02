// The host double: a simulated supported host build for running Quenmarl.asi without the
// game. The executable's image sits at 0x400000 and carries the build's fingerprint; a jump
// stub at every host function address leads to the double's implementation; a world model
// records every call. See docs/host-double.md. This header gathers the double's parts for the
// tests, the sandbox and the benchmarks; the double's own files include the parts they use.
#pragma once

#include "double/addresses.h"     // the supported build: fingerprint, call site, data items
#include "double/calls.h"         // the recorded host calls
#include "double/import_state.h"  // the plug-in's imports as the double answers them
#include "double/world.h"         // the calls, the faults, the frame count and the imports' state
#include "double/startup.h"       // the double's start-up and the plug-in's load
#include "double/frames.h"        // running a frame, or any entry, as the host does
#include "double/memory.h"        // host memory, its ranges and its protection
#include "double/text.h"          // wide and narrow strings, Wine paths
