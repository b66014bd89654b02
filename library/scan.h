// The ModModels listing, made afresh: the rows of the menu and the counts of MDL and TEX files.
#pragma once

#include "plugin/state.h"

// A new listing of the ModModels folder: the counts start from zero, every MDL file is counted
// and listed while fewer than kMaxEntries are, every TEX file is counted.
QUENMARL_PRIVATE void Rescan();
