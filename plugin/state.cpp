// The definitions of the plug-in's state; state.h says what each value is.

#include "plugin/state.h"

#include "plugin/facts.h"
#include "plugin/words.h"

// Holds the storage that the rest of the plug-in shares: fixed-size objects of static lifetime, so
// nothing is allocated or freed, and in the one-unit build the two bracket macros wrap them all in
// an unnamed namespace.
QUENMARL_STATE_BEGIN

wchar_t gModModelsDir[MAX_PATH];
std::uintptr_t gOriginalFrameFn;

bool gMenuOpen;
std::uint32_t gSelectedRow;
bool gHunterBehaviour;
std::uint8_t* gLastPlayer;
bool gKeyWasDown[256];
bool gKeyPolledNow[256];
bool gKeyPolledBefore[256];

char gStatusLine[160] = QUENMARL_INITIAL_STATUS_LINE;

wchar_t gEntryFiles[kMaxEntries][MAX_PATH];
char gEntryLabels[kMaxEntries][96];
std::uint32_t gEntryCount;
std::uint32_t gMdlCount;
std::uint32_t gTexCount;

ModelCacheSlot gModelCache[kModelCacheSlots];
std::uint32_t gModelCacheCount;
std::uint32_t gSpawnSerial;
std::uint32_t gSpawnedInLevel;
char gPackName[32];
char gHuntName[32];

QUENMARL_STATE_END
