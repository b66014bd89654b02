// The groups of figures, one file each; each prints its rows and notes.
#pragma once

#include <string>

#include "bench/wine/pairs.h"

namespace qbench {

// frames.cpp: the closed and the open frame, and a rescan frame, against bare replays; the open
// frame against the entries listed.
void MeasureFrames();
void MeasureListing();
void MeasureOpenFrameScaling();
// spawns.cpp: first spawns (a session each) and cached spawns.
void MeasureFirstSpawn(const Pair& pair, const wchar_t* folder, int sessions, bool withHeap);
void MeasureCachedSpawn(const Pair& pair);
// failures.cpp: every failure report against one bare report and the work it requires first.
void MeasureFailures(const Pair& typical);
// validation.cpp: the two validators as a share of reading the pair (sets pair.validation).
void MeasureValidationShare(Pair& pair, const Placed& p);
// footprint.cpp: the file size and the static data against the state the plug-in must hold.
void MeasureFootprint();

}  // namespace qbench
