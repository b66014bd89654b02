// Quenmarl.asi is one translation unit (a unity build): this file includes every source file
// of the plug-in, so that all of its functions and state keep internal linkage and nothing but
// InitializeASI leaves the module. Each included file stands on its own includes. The headers
// beside them declare their room's functions `static` and define the state the room owns, so
// they belong to this one unit (a test that compiles some of the files gets its own copy of
// that state). The validators are compiled separately, in the namespace qelassets.

#include "../menu/report.cpp"
#include "../library/file_buffer.cpp"
#include "../library/scan.cpp"
#include "../spawn/hunter.cpp"
#include "../spawn/create.cpp"
#include "../spawn/pair_paths.cpp"
#include "../spawn/spawn.cpp"
#include "../menu/draw.cpp"
#include "../menu/frame.cpp"
#include "entry.cpp"
