// Quenmarl.asi: the whole plug-in as one translation unit, so that its own functions and
// state keep internal linkage. The validators are compiled separately (namespace qelassets).

#include <windows.h>
#include <strsafe.h>

#include <cstdint>

#include "../host/host.h"
#include "hook.h"
#include "state.h"

#include "../menu/frame.cpp"
#include "entry.cpp"
