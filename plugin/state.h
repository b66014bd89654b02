// The state that the entry point sets for the rest of the plug-in. Each room defines the
// state it owns in its own header (menu/menu.h, menu/report.h, library/listing.h,
// spawn/spawn.h); all of it is static storage of the one translation unit (Quenmarl.cpp).
#pragma once

// The executable's folder followed by "ModModels", no trailing backslash. Set by InitializeASI.
static wchar_t gModModelsDir[260];
