// Quenmarl.asi is one translation unit (a unity build): this file includes every source file
// of the plug-in, so that all of its functions and state keep internal linkage and nothing but
// InitializeASI leaves the module (plugin/state.h says how). Each file is an ordinary unit with
// its own header and includes, and compiles alone as well (quenmarl-files-alone). The
// validators are compiled separately, in the namespace qelassets.

#define QUENMARL_ONE_UNIT

#include "plugin/state.cpp"
#include "menu/report.cpp"
#include "library/file_buffer.cpp"
#include "library/scan.cpp"
#include "spawn/hunter.cpp"
#include "spawn/create.cpp"
#include "spawn/pair_paths.cpp"
#include "spawn/spawn.cpp"
#include "menu/draw.cpp"
#include "menu/frame.cpp"
#include "plugin/entry.cpp"
