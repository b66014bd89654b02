// Quenmarl.asi: the whole plug-in as one translation unit, so that its own functions and
// state keep internal linkage. The validators are compiled separately (namespace qelassets).

#include <windows.h>
#include <strsafe.h>

#include <cstdint>

#include "../host/host.h"
#include "hook.h"
#include "state.h"

#include "../menu/report.cpp"
#include "../library/file_buffer.h"
#include "../library/file_buffer.cpp"
#include "../library/scan.cpp"
// Spawning.
#include "../spawn/records.h"
#include "../spawn/hunter.cpp"
#include "../spawn/create.cpp"
#include "../spawn/spawn.cpp"
#include "../menu/draw.cpp"
#include "../menu/frame.cpp"
#include "entry.cpp"
