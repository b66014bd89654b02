// Bare work: the calls the plug-in must make, and nothing else, through the functions its
// import slots hold; and bare replays of a frame, made from a frame function of the bench that
// the call site is pointed at, with the arguments taken beforehand from a recorded frame of the
// plug-in. Only the counts line is formatted, as the plug-in must format it in every drawn frame.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "double/stubs.h"
#include "bench/wine/trace.h"

namespace qbench {

// A whole-file read: one open, one size query, one allocation, one read, one close.
std::uint32_t BareRead(const std::wstring& path);
// An open of a file that is not there, as the read of a missing file makes it.
void BareFailedOpen(const std::wstring& path);
// A report's output: the debugger line, then the log append (open for appending, the line,
// the line end, close).
// The test every Enter on an entry makes first: does its name end in .mdl.
void BareEntryTest(const wchar_t* name);
// The comparison of a cache key with an entry's name, as the file system compares names.
void BareKeyTest(const wchar_t* key, const wchar_t* name);
void BareReport(const std::wstring& logPath, const std::string& line);
// A search over `pattern`, with the per-name tests the listing must make when `nameTests`.
std::uint32_t BareSearch(const wchar_t* pattern, const wchar_t* extension, bool nameTests);

struct DrawnLine {
    int colour[4];
    std::string text;
    float x, y, sx, sy;
    int i0, i1;
    bool counts;
};

struct Replay {
    bool open = false;
    std::vector<DrawnLine> lines;
    unsigned counts[3] = {};
    std::wstring patterns[2];  // set for a rescan frame
};
extern const Replay* gReplay;  // the replay that ReplayFrame makes

// The frame functions of a replay: a closed frame's calls alone, and a frame's with its lines.
void DBL_THISCALL ReplayClosedFrame(void* frame);
void DBL_THISCALL ReplayFrame(void* frame);
// The frame function for the replay `r`.
void* ReplayEntry(const Replay& r);

// The replay of a recorded frame of the plug-in; `why` says what could not be taken from it.
Replay ReplayOf(const Trace& t, std::string& why);

// A replay of the frame that `pluginFrame` drives, checked against it: the same host calls with
// the same arguments, the same key polls, searches, opens and debugger lines.
bool CheckedReplay(const std::function<void()>& pluginFrame, const std::function<void()>& bareFrame, Replay& replay,
                   std::string& why);

}  // namespace qbench
