// A plug-in in a fresh host, and what the benchmark puts around it: the allocators the plug-in
// could reach besides HeapAlloc, its imports as its import slots hold them, the host functions
// of the bench (counting, timing), the folders and files of a session, and the sessions of a
// spawn that only a fresh plug-in makes.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "double/double.h"
#include "double/stubs.h"
#include "double/world_level.h"

namespace qbench {

struct Placed;

constexpr std::uintptr_t kCallSite = dbl::addr::kFrameCallSite;

extern std::wstring gPlugin;
extern std::wstring gRoot;                      // the benchmark's own folder under the temporary folder
extern std::uint32_t gUnhookedRel, gHookedRel;  // the call site's operand: the host's frame function, the plug-in
extern volatile std::uint32_t gSink;            // keeps the baselines' results alive

// ---- Allocations ----------------------------------------------------------------------------
// The double counts HeapAlloc; the benchmark counts the C runtime's and the other system
// allocators, so that "no allocation" also covers a route around the process heap import.
// Points the plug-in's import slots of those allocators at the counters; returns the names of
// those it imports.
std::vector<std::string> CountOtherAllocators(HMODULE module);

// Every allocation the plug-in made through its imports so far.
struct AllocSnapshot {
    std::uint32_t heap = 0, other = 0;
    std::size_t sizes = 0;
};
AllocSnapshot Allocs();
std::uint32_t AllocsSince(const AllocSnapshot& s);
std::vector<SIZE_T> SizesSince(const AllocSnapshot& s);

// ---- The plug-in's imports, as its import slots hold them -----------------------------------
// The baselines call what the plug-in's own calls reach: the double's replacement where the
// double answers an import, the system's function otherwise. So a baseline pays for the same
// calls as the plug-in and the difference is the plug-in's own work.
struct SystemCalls {
    HWND(WINAPI* foreground)();
    DWORD(WINAPI* windowThread)(HWND, LPDWORD);
    DWORD(WINAPI* processId)();
    SHORT(WINAPI* keyState)(int);
    HANDLE(WINAPI* findFirst)(LPCWSTR, LPWIN32_FIND_DATAW);
    BOOL(WINAPI* findNext)(HANDLE, LPWIN32_FIND_DATAW);
    BOOL(WINAPI* findClose)(HANDLE);
    int(WINAPI* lengthW)(LPCWSTR);
    int(WINAPI* compareW)(LPCWSTR, LPCWSTR);
    int(WINAPI* compareOrdinal)(LPCWCH, int, LPCWCH, int, BOOL);
    HANDLE(WINAPI* createFile)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
    BOOL(WINAPI* writeFile)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
    BOOL(WINAPI* readFile)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
    BOOL(WINAPI* fileSize)(HANDLE, PLARGE_INTEGER);
    BOOL(WINAPI* closeHandle)(HANDLE);
    HANDLE(WINAPI* processHeap)();
    LPVOID(WINAPI* heapAlloc)(HANDLE, DWORD, SIZE_T);
    BOOL(WINAPI* heapFree)(HANDLE, DWORD, LPVOID);
    void(WINAPI* debugOutput)(LPCSTR);
};

// The host functions the baselines call, at the entries the plug-in calls them by.
template <typename Fn>
Fn HostEntry(const char* name) {
    return reinterpret_cast<Fn>(dbl::StubEntry(dbl::StubIndex(name)));
}

extern SystemCalls gSys;
void ResolveSystemCalls(HMODULE module);

// ---- Host functions of the bench ------------------------------------------------------------
// The host's frame function and text drawing are the host's work, not the plug-in's: by
// default they only count; with gRecordHost they go on to the double's recording functions.
extern bool gRecordHost;
extern std::uint32_t gTextCalls;
extern bool gCaptureCounts;  // keeps the counts line of the frame in gCountsLine
extern char gCountsLine[128];
// The host's own work on the spawn path (the engine's load of the pair, the template search,
// the creation of the entity) is timed apart while gTimeHost is set.
extern bool gTimeHost;
extern double gHostSeconds, gEngineSeconds;
void InstallBenchHostFunctions();

// ---- A plug-in in a fresh host --------------------------------------------------------------
extern std::vector<std::string> gOtherAllocatorsImported;
extern std::uint32_t gInstallAllocs;  // allocations made by InitializeASI in the last session

// A fresh host whose executable lies in `dir`, the plug-in loaded and installed, a level with
// a player and a hunter template, the host in front.
bool StartSession(const std::wstring& dir, std::string& why);
// Points the host's frame call site at the plug-in, or back at the host's own frame function.
void SetHooked(bool hooked);
// Points the host's frame call site at a function of the bench.
void PointCallSiteAt(void* target);
// One frame with each key tapped before it; returns the lines it drew.
std::uint32_t Frame(std::initializer_list<int> keys = {});
bool EnsureOpen();
bool EnsureClosed();
// Drops what the double recorded, so that the record does not grow over a run.
void ForgetCalls();
// False, with the first one in `why`, when the double saw a contract violation.
bool NoFaults(std::string& why);

// ---- Files ----------------------------------------------------------------------------------
bool MakeFolder(const std::wstring& path);
bool WriteWholeFile(const std::wstring& path, const std::vector<std::uint8_t>& bytes);
// A host folder `name` with an empty ModModels folder and no log; returns the host folder.
std::wstring HostFolder(const wchar_t* name);
// The log path exactly as the plug-in writes it.
std::wstring LogPath(const std::wstring& dir);
// `count` pairs of empty files STEM000.mdl and STEM000.tex, ...
bool MakeEmptyPairs(const std::wstring& modModels, const wchar_t* stem, int count);

// ---- Sessions of a first spawn --------------------------------------------------------------
// A spawn that only a fresh plug-in makes (a first spawn, a first failed load): one sample per
// session, its Enter frame, open frames and the bare work in an order that turns from session
// to session.
struct SessionSamples {
    std::vector<double> enter, idle, bare, host, engine;
    std::string why;
    std::uint32_t allocs = 0;
    std::vector<SIZE_T> sizes;
};
SessionSamples SampleSessions(const Placed& p, int sessions, dbl::LoadFault fault,
                              const std::vector<std::string>& reports, std::size_t creations);

}  // namespace qbench
