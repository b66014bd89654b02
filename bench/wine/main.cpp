// double-bench: the plug-in's figures in the host double under Wine. Every time figure sets the
// plug-in's work beside a baseline that does only the work the plug-in is required to do, both
// timed side by side in interleaved batches of the same run:
//   frames      the plug-in's whole frame against a bare replay that makes the same imported
//               and host calls with the same arguments, precomputed (and formats the counts line);
//   spawns      against bare reads of the pair and the reports' bare output, and, for a cached
//               spawn, the same host calls;
//   validation  as a share of reading the pair;
// and the footprint: file size, static data against the state the plug-in must hold, heap
// allocations.
//
//   double-bench --plugin=PATH   prints "@row" lines (figure, value, goal, met) and "@note" lines

#include <windows.h>
#include <strsafe.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "baselines.h"
#include "double.h"
#include "harness.h"
#include "impls.h"
#include "plugin/facts.h"
#include "qelassets.h"
#include "qelkit.h"
#include "stubs.h"
#include "world_level.h"

namespace {

using qbench::Duration;
using qbench::Emit;
using qbench::Format;
using qbench::Note;
using qbench::Probe;
using qbench::Row;
using qbench::Show;
using qbench::Spread;
using qbench::SpreadOf;

constexpr std::uintptr_t kCallSite = dbl::addr::FrameCallSite;
constexpr int kEntriesPerPage = 10;
constexpr std::uint32_t kLinesOfAFullPage = 5 + kEntriesPerPage + 1;
constexpr int kMenuKeys[] = {VK_ESCAPE, VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT, VK_RETURN};

std::wstring gPlugin;
std::wstring gRoot;  // the benchmark's own folder under the temporary folder
std::uint32_t gUnhookedRel = 0;
std::uint32_t gHookedRel = 0;
volatile std::uint32_t gSink = 0;  // keeps the baselines' results alive

std::string Met(bool met) { return met ? "met" : "NOT MET"; }

void NotMeasured(const std::string& figure, const std::string& goal, const std::string& why) {
    Emit({figure, "not measured: " + why, goal, "-"});
}

// ---- Counting allocators the plug-in could reach besides HeapAlloc ------------------------
// The double counts HeapAlloc; these catch the C runtime's and the other system allocators,
// so that "no allocation" also covers a route around the process heap import.
std::uint32_t gOtherAllocs = 0;
void* (*gMalloc)(size_t);
void* (*gCalloc)(size_t, size_t);
void* (*gRealloc)(void*, size_t);
LPVOID(WINAPI* gHeapReAlloc)(HANDLE, DWORD, LPVOID, SIZE_T);
HLOCAL(WINAPI* gLocalAlloc)(UINT, SIZE_T);
HGLOBAL(WINAPI* gGlobalAlloc)(UINT, SIZE_T);
LPVOID(WINAPI* gVirtualAlloc)(LPVOID, SIZE_T, DWORD, DWORD);

void* CountMalloc(size_t n) { ++gOtherAllocs; return gMalloc(n); }
void* CountCalloc(size_t n, size_t m) { ++gOtherAllocs; return gCalloc(n, m); }
void* CountRealloc(void* p, size_t n) { ++gOtherAllocs; return gRealloc(p, n); }
LPVOID WINAPI CountHeapReAlloc(HANDLE h, DWORD f, LPVOID p, SIZE_T n) { ++gOtherAllocs; return gHeapReAlloc(h, f, p, n); }
HLOCAL WINAPI CountLocalAlloc(UINT f, SIZE_T n) { ++gOtherAllocs; return gLocalAlloc(f, n); }
HGLOBAL WINAPI CountGlobalAlloc(UINT f, SIZE_T n) { ++gOtherAllocs; return gGlobalAlloc(f, n); }
LPVOID WINAPI CountVirtualAlloc(LPVOID a, SIZE_T n, DWORD t, DWORD p) { ++gOtherAllocs; return gVirtualAlloc(a, n, t, p); }

struct Counter {
    const char* name;
    void* fn;
    void** original;
};
const Counter kCounters[] = {
    {"malloc", reinterpret_cast<void*>(&CountMalloc), reinterpret_cast<void**>(&gMalloc)},
    {"calloc", reinterpret_cast<void*>(&CountCalloc), reinterpret_cast<void**>(&gCalloc)},
    {"realloc", reinterpret_cast<void*>(&CountRealloc), reinterpret_cast<void**>(&gRealloc)},
    {"HeapReAlloc", reinterpret_cast<void*>(&CountHeapReAlloc), reinterpret_cast<void**>(&gHeapReAlloc)},
    {"LocalAlloc", reinterpret_cast<void*>(&CountLocalAlloc), reinterpret_cast<void**>(&gLocalAlloc)},
    {"GlobalAlloc", reinterpret_cast<void*>(&CountGlobalAlloc), reinterpret_cast<void**>(&gGlobalAlloc)},
    {"VirtualAlloc", reinterpret_cast<void*>(&CountVirtualAlloc), reinterpret_cast<void**>(&gVirtualAlloc)},
};

// Points the plug-in's import slots of the allocators above at the counters. Returns the names
// of those it imports.
std::vector<std::string> CountOtherAllocators(HMODULE module) {
    std::vector<std::string> imported;
    for (const Counter& c : kCounters) {
        void* original = dbl::RedirectImport(module, c.name, c.fn);
        if (original == nullptr) continue;
        imported.emplace_back(c.name);
        *c.original = original;
    }
    return imported;
}

// Every allocation the plug-in made through its imports so far.
struct AllocSnapshot {
    std::uint32_t heap = 0, other = 0;
    std::size_t sizes = 0;
};
AllocSnapshot Allocs() { return {dbl::W().imports.heapAllocs, gOtherAllocs, dbl::W().imports.heapAllocSizes.size()}; }
std::uint32_t AllocsSince(const AllocSnapshot& s) {
    const AllocSnapshot now = Allocs();
    return (now.heap - s.heap) + (now.other - s.other);
}
std::vector<SIZE_T> SizesSince(const AllocSnapshot& s) {
    const auto& all = dbl::W().imports.heapAllocSizes;
    return std::vector<SIZE_T>(all.begin() + static_cast<std::ptrdiff_t>(s.sizes), all.end());
}

// ---- The plug-in's imports, as its import slots hold them --------------------------------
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
SystemCalls gSys;

// The host functions the baselines call, at the entries the plug-in calls them by.
template <typename Fn>
Fn HostEntry(const char* name) {
    return reinterpret_cast<Fn>(dbl::StubEntry(dbl::StubIndex(name)));
}

template <typename Fn>
void Resolve(HMODULE module, Fn& fn, const char* name, const char* dll) {
    static char probe;
    void* const held = dbl::RedirectImport(module, name, &probe);
    if (held != nullptr) {
        // Put back at once: the slot keeps what the double gave it.
        dbl::RedirectImport(module, name, held);
        fn = reinterpret_cast<Fn>(held);
    } else {
        fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(dll), name)));
    }
}

void ResolveSystemCalls(HMODULE m) {
    Resolve(m, gSys.foreground, "GetForegroundWindow", "user32.dll");
    Resolve(m, gSys.windowThread, "GetWindowThreadProcessId", "user32.dll");
    Resolve(m, gSys.processId, "GetCurrentProcessId", "kernel32.dll");
    Resolve(m, gSys.keyState, "GetAsyncKeyState", "user32.dll");
    Resolve(m, gSys.findFirst, "FindFirstFileW", "kernel32.dll");
    Resolve(m, gSys.findNext, "FindNextFileW", "kernel32.dll");
    Resolve(m, gSys.findClose, "FindClose", "kernel32.dll");
    Resolve(m, gSys.lengthW, "lstrlenW", "kernel32.dll");
    Resolve(m, gSys.compareW, "lstrcmpiW", "kernel32.dll");
    Resolve(m, gSys.createFile, "CreateFileW", "kernel32.dll");
    Resolve(m, gSys.writeFile, "WriteFile", "kernel32.dll");
    Resolve(m, gSys.readFile, "ReadFile", "kernel32.dll");
    Resolve(m, gSys.fileSize, "GetFileSizeEx", "kernel32.dll");
    Resolve(m, gSys.closeHandle, "CloseHandle", "kernel32.dll");
    Resolve(m, gSys.processHeap, "GetProcessHeap", "kernel32.dll");
    Resolve(m, gSys.heapAlloc, "HeapAlloc", "kernel32.dll");
    Resolve(m, gSys.heapFree, "HeapFree", "kernel32.dll");
    Resolve(m, gSys.debugOutput, "OutputDebugStringA", "kernel32.dll");
}

// ---- Host functions of the bench --------------------------------------------------------
// The host's frame function and text drawing are the host's work, not the plug-in's: by
// default they only count; with gRecordHost they go on to the double's recording functions.
bool gRecordHost = false;
std::uint32_t gTextCalls = 0;
bool gCaptureCounts = false;
char gCountsLine[128];

void DBL_THISCALL CountingFrameFunction(void* frame) {
    if (gRecordHost) return dbl::impl::FrameFunction(frame);
    // The double checks after every frame that the host's frame function ran once.
    ++dbl::W().frameFunctionCalls;
}
void CountingColour(int a, int b, int c, int d) {
    if (gRecordHost) dbl::impl::SetTextColour(a, b, c, d);
}
void CountingText(const char* text, float x, float y, float sx, float sy, int i0, int i1) {
    ++gTextCalls;
    if (gCaptureCounts && y == 0.28f) lstrcpynA(gCountsLine, text, sizeof gCountsLine);
    if (gRecordHost) dbl::impl::DrawLine(text, x, y, sx, sy, i0, i1);
}

// The host's own work on the spawn path (the engine's load of the pair, the template search,
// the creation of the entity) is timed apart while gTimeHost is set, so that the plug-in's
// share can be told.
bool gTimeHost = true;
double gHostSeconds = 0;
double gEngineSeconds = 0;
std::uint32_t DBL_THISCALL TimedLoadModelPair(void* block, const char* texPath, const char* mdlPath) {
    const double t0 = qbench::Now();
    const std::uint32_t r = dbl::impl::LoadModelPair(block, texPath, mdlPath);
    const double t = qbench::Now() - t0;
    gEngineSeconds += t;
    gHostSeconds += t;
    return r;
}
std::uint8_t* TimedFindTemplateByName(const char* name) {
    if (!gTimeHost) return dbl::impl::FindTemplateByName(name);
    const double t0 = qbench::Now();
    std::uint8_t* const r = dbl::impl::FindTemplateByName(name);
    gHostSeconds += qbench::Now() - t0;
    return r;
}
std::uint8_t* TimedCreateEntity(const char* name, std::uint32_t word, float* position) {
    if (!gTimeHost) return dbl::impl::CreateEntity(name, word, position);
    const double t0 = qbench::Now();
    std::uint8_t* const r = dbl::impl::CreateEntity(name, word, position);
    gHostSeconds += qbench::Now() - t0;
    return r;
}
void DBL_THISCALL TimedEntityVirtualOp25(void* entity, int value) {
    if (!gTimeHost) return dbl::impl::EntityVirtualOp25(entity, value);
    const double t0 = qbench::Now();
    dbl::impl::EntityVirtualOp25(entity, value);
    gHostSeconds += qbench::Now() - t0;
}

void InstallBenchHostFunctions() {
    dbl::SetStubImpl(dbl::StubIndex("HostFrameFunction"), reinterpret_cast<void*>(&CountingFrameFunction), 0);
    dbl::SetStubImpl(dbl::StubIndex("HostSetTextColour"), reinterpret_cast<void*>(&CountingColour), 0);
    dbl::SetStubImpl(dbl::StubIndex("HostDrawText"), reinterpret_cast<void*>(&CountingText), 0);
    dbl::SetStubImpl(dbl::StubIndex("HostLoadModelPair"), reinterpret_cast<void*>(&TimedLoadModelPair), 8);
    dbl::SetStubImpl(dbl::StubIndex("HostFindTemplateByName"), reinterpret_cast<void*>(&TimedFindTemplateByName), 0);
    dbl::SetStubImpl(dbl::StubIndex("HostCreateEntity"), reinterpret_cast<void*>(&TimedCreateEntity), 0);
    dbl::SetStubImpl(dbl::StubIndex("EntityVirtualOp25"), reinterpret_cast<void*>(&TimedEntityVirtualOp25), 4);
}

// ---- A plug-in in a fresh host ----------------------------------------------------------
std::vector<std::string> gOtherAllocatorsImported;
std::uint32_t gInstallAllocs = 0;  // allocations made by InitializeASI in the last session

// A fresh host whose executable lies in `dir`, the plug-in loaded and installed, a level with
// a player and a hunter template, the host in front.
bool StartSession(const std::wstring& dir, std::string& why) {
    dbl::ResetWorld();
    dbl::W().imports.exePath = dir + L"\\game.exe";
    if (!dbl::LoadPlugin(gPlugin)) {
        why = dbl::W().faults.empty() ? "the plug-in did not load" : dbl::W().faults.front();
        return false;
    }
    gOtherAllocatorsImported = CountOtherAllocators(dbl::PluginModule());
    ResolveSystemCalls(dbl::PluginModule());
    gUnhookedRel = dbl::Read32(kCallSite + 1);
    const AllocSnapshot beforeInstall = Allocs();
    const bool installed = dbl::InstallPlugin();
    gInstallAllocs = AllocsSince(beforeInstall);
    if (!installed) {
        why = "the plug-in did not install its frame hook";
        return false;
    }
    gHookedRel = dbl::Read32(kCallSite + 1);
    dbl::L().AddDefault();
    dbl::W().imports.front = dbl::Front::Host;
    InstallBenchHostFunctions();
    return true;
}

void PointCallSite(std::uint32_t rel) {
    dbl::Write32(kCallSite + 1, rel);
    FlushInstructionCache(GetCurrentProcess(), reinterpret_cast<void*>(kCallSite), 5);
}

// Points the host's frame call site at the plug-in, or back at the host's own frame function.
void SetHooked(bool hooked) { PointCallSite(hooked ? gHookedRel : gUnhookedRel); }

// Points the host's frame call site at a function of the bench.
void PointCallSiteAt(void* target) {
    PointCallSite(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(target)) -
                  static_cast<std::uint32_t>(kCallSite + 5));
}

// One frame with each key tapped before it; returns the lines it drew.
std::uint32_t Frame(std::initializer_list<int> keys = {}) {
    for (int vk : keys) dbl::W().imports.keys.Tap(vk);
    const std::uint32_t before = gTextCalls;
    dbl::RunFrame();
    return gTextCalls - before;
}

bool EnsureOpen() {
    if (Frame() != 0) return true;
    return Frame({VK_F6}) != 0;
}

bool EnsureClosed() {
    if (Frame() == 0) return true;
    return Frame({VK_F6}) == 0;
}

// Drops what the double recorded, so that the record does not grow over a run.
void ForgetCalls() {
    dbl::W().calls.clear();
    dbl::W().imports.findPatterns.clear();
    dbl::W().imports.createFilePaths.clear();
    dbl::W().imports.createFileAccess.clear();
    dbl::W().imports.createFileShare.clear();
    dbl::W().imports.createFileDisposition.clear();
    dbl::W().imports.createFileFlags.clear();
    dbl::W().imports.debug.clear();
    dbl::W().imports.heapAllocSizes.clear();
}

bool NoFaults(std::string& why) {
    if (dbl::W().faults.empty()) return true;
    why = "the double saw a contract violation: " + dbl::W().faults.front();
    return false;
}

// ---- What a piece of work asked of the host and the imports -----------------------------
// The host calls (with their arguments), the key polls, the searches, the opened paths and
// the debugger lines of one run of `work`, recorded by the double.
struct Trace {
    std::vector<dbl::Call> calls;
    std::vector<std::uint32_t> keyPolls;
    std::vector<std::wstring> searches, opens;
    std::vector<std::string> debug;
};

Trace TraceOf(const std::function<void()>& work) {
    ForgetCalls();
    const std::vector<std::uint32_t> before(std::begin(dbl::W().imports.keys.queries),
                                            std::end(dbl::W().imports.keys.queries));
    gRecordHost = true;
    work();
    gRecordHost = false;
    Trace t;
    t.calls = dbl::W().calls;
    for (int vk = 0; vk < 256; ++vk) t.keyPolls.push_back(dbl::W().imports.keys.queries[vk] - before[vk]);
    t.searches = dbl::W().imports.findPatterns;
    t.opens = dbl::W().imports.createFilePaths;
    t.debug = dbl::W().imports.debug;
    ForgetCalls();
    return t;
}

bool SameArg(const dbl::Arg& a, const dbl::Arg& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case dbl::Arg::Float: return std::memcmp(&a.f, &b.f, sizeof a.f) == 0;
        case dbl::Arg::Str: return a.s == b.s && a.i == b.i;
        case dbl::Arg::Ptr: return true;  // stack and heap addresses differ between the two runs
        default: return a.i == b.i;
    }
}

// Empty when the two traces agree; otherwise the first difference.
std::string Difference(const Trace& plugin, const Trace& bare) {
    const std::size_t n = std::min(plugin.calls.size(), bare.calls.size());
    for (std::size_t i = 0; i < n; ++i) {
        const dbl::Call &a = plugin.calls[i], &b = bare.calls[i];
        bool same = a.fn == b.fn && a.args.size() == b.args.size();
        for (std::size_t k = 0; same && k < a.args.size(); ++k) same = SameArg(a.args[k], b.args[k]);
        if (!same) return Format("host call %u differs (%s / %s)", static_cast<unsigned>(i), a.fn.c_str(), b.fn.c_str());
    }
    if (plugin.calls.size() != bare.calls.size())
        return Format("%u host calls against %u", static_cast<unsigned>(plugin.calls.size()),
                      static_cast<unsigned>(bare.calls.size()));
    if (plugin.keyPolls != bare.keyPolls) return "the key polls differ";
    if (plugin.searches != bare.searches) return "the searches differ";
    if (plugin.opens != bare.opens) return "the opened paths differ";
    if (plugin.debug != bare.debug) return "the debugger lines differ";
    return "";
}

// ---- Files ------------------------------------------------------------------------------
bool MakeFolder(const std::wstring& path) {
    return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool WriteWholeFile(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = bytes.empty() || WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
    return ok && written == bytes.size();
}

// A host folder `name` with an empty ModModels folder and no log; returns the host folder.
std::wstring HostFolder(const wchar_t* name) {
    const std::wstring dir = gRoot + L"\\" + name;
    MakeFolder(dir);
    const std::wstring models = dir + L"\\ModModels";
    MakeFolder(models);
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((models + L"\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) DeleteFileW((models + L"\\" + found.cFileName).c_str());
        while (FindNextFileW(h, &found));
        FindClose(h);
    }
    DeleteFileW((dir + L"\\Quenmarl.log").c_str());
    return dir;
}

// The log path exactly as the plug-in writes it.
std::wstring LogPath(const std::wstring& dir) { return dir + L"\\ModModels\\..\\Quenmarl.log"; }

bool MakeEmptyPairs(const std::wstring& modModels, const wchar_t* stem, int count) {
    for (int i = 0; i < count; ++i) {
        wchar_t name[64];
        StringCchPrintfW(name, 64, L"%ls%03d", stem, i);
        if (!WriteWholeFile(modModels + L"\\" + name + L".mdl", {}) ||
            !WriteWholeFile(modModels + L"\\" + name + L".tex", {}))
            return false;
    }
    return true;
}

// ---- Bare work: the calls the plug-in must make, and nothing else -------------------------
// A whole-file read: one open, one size query, one allocation, one read, one close.
std::uint32_t BareRead(const std::wstring& path) {
    HANDLE f = gSys.createFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (f == INVALID_HANDLE_VALUE) return 0;
    LARGE_INTEGER size;
    size.QuadPart = 0;
    std::uint32_t got = 0;
    if (gSys.fileSize(f, &size) && size.QuadPart > 0) {
        void* data = gSys.heapAlloc(gSys.processHeap(), 0, static_cast<SIZE_T>(size.QuadPart));
        DWORD read = 0;
        if (data && gSys.readFile(f, data, static_cast<DWORD>(size.QuadPart), &read, nullptr)) got = read;
        if (data) gSys.heapFree(gSys.processHeap(), 0, data);
    }
    gSys.closeHandle(f);
    return got;
}

// An open of a file that is not there, as the read of a missing file makes it.
void BareFailedOpen(const std::wstring& path) {
    HANDLE f = gSys.createFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (f != INVALID_HANDLE_VALUE) gSys.closeHandle(f);
}

// A report's output: the debugger line, then the log append (open for appending, the line,
// the line end, close).
void BareReport(const std::wstring& logPath, const std::string& line) {
    gSys.debugOutput(line.c_str());
    HANDLE f = gSys.createFile(logPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    gSys.writeFile(f, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    gSys.writeFile(f, "\r\n", 2, &written, nullptr);
    gSys.closeHandle(f);
}

// A search over `pattern` with the per-name tests the listing must make.
std::uint32_t BareSearch(const wchar_t* pattern, const wchar_t* extension, bool nameTests) {
    WIN32_FIND_DATAW found;
    HANDLE h = gSys.findFirst(pattern, &found);
    if (h == INVALID_HANDLE_VALUE) return 0;
    std::uint32_t n = 0;
    do {
        if (!nameTests) {
            ++n;
            continue;
        }
        const int len = gSys.lengthW(found.cFileName);
        if (len >= 5 && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
            gSys.compareW(found.cFileName + (len - 4), extension) == 0)
            ++n;
    } while (gSys.findNext(h, &found));
    gSys.findClose(h);
    return n;
}

// ---- Bare replays of a frame --------------------------------------------------------------
// The host calls and imports of a frame, made from a frame function of the bench that the
// call site is pointed at, with the arguments taken beforehand from a recorded frame of the
// plug-in. Only the counts line is formatted, as the plug-in must format it in every drawn frame.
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
const Replay* gReplay = nullptr;
const wchar_t* const kExtensions[2] = {L".mdl", L".tex"};

// A closed frame's calls alone, without the open frame's branches.
void DBL_THISCALL ReplayClosedFrame(void* frame) {
    static const auto hostFrame = HostEntry<void(DBL_THISCALL*)(void*)>("HostFrameFunction");
    hostFrame(frame);
    DWORD pid = 0;
    gSys.windowThread(gSys.foreground(), &pid);
    const std::uint32_t inFront = pid == gSys.processId();
    gSink = gSink + inFront + static_cast<std::uint16_t>(gSys.keyState(VK_F6));
}

void DBL_THISCALL ReplayFrame(void* frame) {
    static const auto hostFrame = HostEntry<void(DBL_THISCALL*)(void*)>("HostFrameFunction");
    static const auto colour = HostEntry<void (*)(int, int, int, int)>("HostSetTextColour");
    static const auto text = HostEntry<void (*)(const char*, float, float, float, float, int, int)>("HostDrawText");
    hostFrame(frame);
    DWORD pid = 0;
    gSys.windowThread(gSys.foreground(), &pid);
    std::uint32_t sink = pid == gSys.processId();
    sink += static_cast<std::uint16_t>(gSys.keyState(VK_F6));
    const Replay& r = *gReplay;
    if (r.open) {
        for (int vk : kMenuKeys) sink += static_cast<std::uint16_t>(gSys.keyState(vk));
        for (int k = 0; k < 2; ++k)
            if (!r.patterns[k].empty()) sink += BareSearch(r.patterns[k].c_str(), kExtensions[k], true);
        char counts[128];
        static_cast<void>(StringCchPrintfA(counts, 128, "ModModels: %u MDL / %u TEX (%u listed)", r.counts[0],
                                           r.counts[1], r.counts[2]));
        for (const DrawnLine& l : r.lines) {
            colour(l.colour[0], l.colour[1], l.colour[2], l.colour[3]);
            text(l.counts ? counts : l.text.c_str(), l.x, l.y, l.sx, l.sy, l.i0, l.i1);
        }
    }
    gSink = gSink + sink;
}

// The replay of a recorded frame of the plug-in; `why` says what could not be taken from it.
Replay ReplayOf(const Trace& t, std::string& why) {
    Replay r;
    for (std::size_t i = 0; i < t.calls.size(); ++i) {
        const dbl::Call& c = t.calls[i];
        if (c.fn != "HostSetTextColour") continue;
        if (i + 1 >= t.calls.size() || t.calls[i + 1].fn != "HostDrawText" || c.args.size() != 4 ||
            t.calls[i + 1].args.size() != 7) {
            why = "the recorded frame does not draw colour-and-text pairs";
            return r;
        }
        const auto& a = t.calls[i + 1].args;
        DrawnLine l{{static_cast<int>(c.args[0].i), static_cast<int>(c.args[1].i), static_cast<int>(c.args[2].i),
                     static_cast<int>(c.args[3].i)},
                    a[0].s, a[1].f, a[2].f, a[3].f, a[4].f, static_cast<int>(a[5].i), static_cast<int>(a[6].i),
                    false};
        if (std::sscanf(l.text.c_str(), "ModModels: %u MDL / %u TEX (%u listed)", &r.counts[0], &r.counts[1],
                        &r.counts[2]) == 3)
            l.counts = true;
        r.lines.push_back(l);
    }
    r.open = !r.lines.empty();
    if (t.searches.size() == 2) {
        r.patterns[0] = t.searches[0];
        r.patterns[1] = t.searches[1];
    } else if (!t.searches.empty()) {
        why = "the recorded frame searches other than twice";
    }
    return r;
}

// ---- Kit images -------------------------------------------------------------------------
// A typical pair: a model of 0.5 MiB (the kit's typical shape with fewer vertices, topped up
// with relocation entries) and a plain archive of 2 MiB (eight textures).
qbench::MdlCase TypicalMdl() {
    qelkit::MdlSpec spec = qelkit::TypicalMdlSpec();
    for (qelkit::MeshSpec& mesh : spec.meshes) mesh.vertexCount = 570;
    spec.fillToSize = 0x80000;
    return qbench::MakeMdlCase(spec);
}

// A plain archive of exactly `size` bytes: `textures` payloads of equal size, or the most
// relocation entries that fit when `fillWithRelocations`.
qbench::TexCase PlainTex(std::uint32_t size, std::uint32_t textures, bool fillWithRelocations) {
    qelkit::TexSpec spec;
    spec.textures = qelkit::MakeTextures(textures);
    const qelkit::TexImage base = qelkit::BuildTex(spec);
    const std::uint32_t extra = size - static_cast<std::uint32_t>(base.bytes.size());
    if (fillWithRelocations) {
        spec.relocationEntries = base.layout.relocationCount + extra / 8;
        spec.trailingBytes = extra % 8;
    } else {
        for (qelkit::TextureSpec& t : spec.textures) t.payloadSize += extra / textures;
        spec.trailingBytes = extra % textures;
    }
    return {qelkit::BuildTex(spec)};
}

struct Pair {
    const char* label;  // "typical pair (0.5 + 2 MiB)"
    qbench::MdlCase mdl;
    qbench::TexCase tex;
    std::string modelName;  // the internal name the validator finds
    double validation = 0;  // seconds for both validators, once measured
};

Pair MakePair(const char* label, qbench::MdlCase mdl, qbench::TexCase tex) {
    Pair p{label, std::move(mdl), std::move(tex), ""};
    qelassets::HumanoidModel model;
    std::memset(&model, 0, sizeof model);
    if (qelassets::ValidateHumanoidMdl(p.mdl.image.bytes.data(), static_cast<std::uint32_t>(p.mdl.image.bytes.size()),
                                       model))
        p.modelName = model.name;
    return p;
}

// ---- Figures: frames ----------------------------------------------------------------------
std::string RatioValue(const Spread& s, double plugin, double bare) {
    return Format("%s (%s / %s)", Show(s, 3).c_str(), Duration(plugin).c_str(), Duration(bare).c_str());
}

void* ReplayEntry(const Replay& r) {
    return r.open ? reinterpret_cast<void*>(&ReplayFrame) : reinterpret_cast<void*>(&ReplayClosedFrame);
}

// A replay of the frame that `plugin` drives, checked against it: the same host calls with the
// same arguments, the same key polls, searches, opens and debugger lines.
bool CheckedReplay(const std::function<void()>& pluginFrame, const std::function<void()>& bareFrame, Replay& replay,
                   std::string& why) {
    SetHooked(true);
    const Trace plugin = TraceOf(pluginFrame);
    replay = ReplayOf(plugin, why);
    if (!why.empty()) return false;
    gReplay = &replay;
    PointCallSiteAt(ReplayEntry(replay));
    const Trace bare = TraceOf(bareFrame);
    SetHooked(true);
    const std::string d = Difference(plugin, bare);
    if (!d.empty()) why = "the replay does not make the plug-in's calls: " + d;
    return why.empty();
}

void MeasureFrames() {
    const std::string closedFigure = "frame, closed menu: plug-in's frame / bare replay of its calls";
    const std::string openFigure =
        "frame, open menu (10 entries on the page): plug-in's frame / bare replay of its calls and the counts-line format";
    const std::string heapFigure = "heap allocations: InitializeASI, 1000 closed and 1000 open frames";
    std::string why;
    const std::wstring dir = HostFolder(L"frame");
    if (!MakeEmptyPairs(dir + L"\\ModModels", L"Entry", kEntriesPerPage)) why = "cannot write the model folder";
    if (why.empty()) StartSession(dir, why);
    const std::uint32_t installAllocs = gInstallAllocs;
    Replay closedReplay, openReplay;
    const auto run = [] { dbl::RunFrame(); };
    if (why.empty() && !EnsureClosed()) why = "the menu did not close";
    if (why.empty()) CheckedReplay(run, run, closedReplay, why);
    if (why.empty() && !EnsureOpen()) why = "the menu did not open";
    if (why.empty()) CheckedReplay(run, run, openReplay, why);
    if (why.empty() && openReplay.lines.size() != kLinesOfAFullPage)
        why = Format("an open frame drew %u lines, not %u", static_cast<unsigned>(openReplay.lines.size()),
                     kLinesOfAFullPage);
    if (!why.empty()) {
        NotMeasured(closedFigure, "<= 1.2", why);
        NotMeasured(openFigure, "<= 1.2", why);
        NotMeasured(heapFigure, "0", why);
        return;
    }

    const auto frames = [](int reps) { for (int i = 0; i < reps; ++i) dbl::RunFrame(); };
    std::vector<Probe> probes = {
        {"plug-in, closed", [] { SetHooked(true); EnsureClosed(); ForgetCalls(); }, frames, 0},
        {"replay, closed", [&] { gReplay = &closedReplay; PointCallSiteAt(ReplayEntry(closedReplay)); }, frames, 0},
        {"plug-in, open", [] { SetHooked(true); EnsureOpen(); ForgetCalls(); }, frames, 0},
        {"replay, open", [&] { gReplay = &openReplay; PointCallSiteAt(reinterpret_cast<void*>(&ReplayFrame)); }, frames, 0},
        {"host's own frame", [] { SetHooked(false); }, frames, 0},
        {"counts line", [] {},
         [](int reps) {
             char counts[128];
             for (int i = 0; i < reps; ++i) {
                 static_cast<void>(StringCchPrintfA(counts, 128, "ModModels: %u MDL / %u TEX (%u listed)", 10u, 10u, 10u));
                 gSink = gSink + static_cast<std::uint8_t>(counts[11]);
             }
         }, 0},
    };
    constexpr int batches = 31;
    const auto t = qbench::Interleave(probes, batches, 0.004);
    SetHooked(true);
    const Spread closed = SpreadOf(batches, [&](int i) { return t[0][i] / t[1][i]; });
    const Spread open = SpreadOf(batches, [&](int i) { return t[2][i] / t[3][i]; });
    const double pc = qbench::Median(t[0]), rc = qbench::Median(t[1]), po = qbench::Median(t[2]),
                 ro = qbench::Median(t[3]), host = qbench::Median(t[4]);
    Note(Format("frame: the host's own frame through the call site %s; plug-in closed %s, replay %s; plug-in open "
                "%s, replay %s (of it the counts-line format %s); medians of %d interleaved batches",
                Duration(host).c_str(), Duration(pc).c_str(), Duration(rc).c_str(), Duration(po).c_str(),
                Duration(ro).c_str(), Duration(qbench::Median(t[5])).c_str(), batches));
    Note(Format("frame, the plug-in's own work over the replay: closed %s, open %s", Duration(pc - rc).c_str(),
                Duration(po - ro).c_str()));
    if (!NoFaults(why)) {
        NotMeasured(closedFigure, "<= 1.2", why);
        NotMeasured(openFigure, "<= 1.2", why);
        return;
    }
    Emit({closedFigure, RatioValue(closed, pc, rc), "<= 1.2", Met(closed.median <= 1.2)});
    Emit({openFigure, RatioValue(open, po, ro), "<= 1.2", Met(open.median <= 1.2)});

    // Allocations per frame, closed then open.
    SetHooked(true);
    EnsureClosed();
    const AllocSnapshot s = Allocs();
    for (int i = 0; i < 1000; ++i) dbl::RunFrame();
    const std::uint32_t closedAllocs = AllocsSince(s);
    EnsureOpen();
    const AllocSnapshot s2 = Allocs();
    for (int i = 0; i < 1000; ++i) dbl::RunFrame();
    const std::uint32_t openAllocs = AllocsSince(s2);
    Emit({heapFigure, Format("%u + %u + %u", installAllocs, closedAllocs, openAllocs), "0",
          Met(installAllocs + closedAllocs + openAllocs == 0)});
}

void MeasureListing() {
    const std::string figure =
        "frame, rescan of 600 MDL + 600 TEX: plug-in's frame / bare replay of its calls with the bare search loops";
    const std::string heapFigure = "heap allocations: rescan";
    std::string why;
    const std::wstring dir = HostFolder(L"listing");
    const std::wstring modModels = dir + L"\\ModModels";
    if (!MakeEmptyPairs(modModels, L"Listed_model_", 600)) why = "cannot write the model folder";
    if (why.empty()) StartSession(dir, why);
    gCaptureCounts = true;
    if (why.empty() && !EnsureOpen()) why = "the menu did not open";
    gCaptureCounts = false;
    const std::string counts = gCountsLine;
    if (why.empty() && counts != "ModModels: 600 MDL / 600 TEX (512 listed)") why = "the listing shows \"" + counts + "\"";
    // Up then Enter in one frame: from the first entry to the rescan row, and a rescan.
    const auto tapped = [] {
        dbl::W().imports.keys.Tap(VK_UP);
        dbl::W().imports.keys.Tap(VK_RETURN);
        dbl::RunFrame();
    };
    Replay replay;
    if (why.empty()) CheckedReplay(tapped, tapped, replay, why);
    if (why.empty() && (replay.patterns[0].empty() || replay.lines.size() != kLinesOfAFullPage))
        why = "the recorded rescan frame did not search twice and draw a full page";
    const std::wstring mdlPattern = replay.patterns[0], texPattern = replay.patterns[1];
    if (why.empty() && (BareSearch(mdlPattern.c_str(), L".mdl", true) != 600 ||
                        BareSearch(texPattern.c_str(), L".tex", true) != 600))
        why = "the bare search does not find 600 + 600 files";
    if (!why.empty()) {
        NotMeasured(figure, "<= 1.2", why);
        NotMeasured(heapFigure, "0", why);
        return;
    }

    bool rescanned = true;
    const auto taps = [](int reps) { for (int i = 0; i < reps; ++i) { dbl::W().imports.keys.Tap(VK_UP); dbl::W().imports.keys.Tap(VK_RETURN); dbl::RunFrame(); } };
    std::vector<Probe> probes = {
        {"plug-in, rescan frame", [] { SetHooked(true); ForgetCalls(); },
         [&rescanned](int reps) {
             for (int i = 0; i < reps; ++i) rescanned = Frame({VK_UP, VK_RETURN}) == kLinesOfAFullPage && rescanned;
         }, 4},
        {"replay, rescan frame", [&] { gReplay = &replay; PointCallSiteAt(reinterpret_cast<void*>(&ReplayFrame)); ForgetCalls(); },
         taps, 4},
        {"bare searches alone", [] {},
         [&](int reps) {
             for (int i = 0; i < reps; ++i)
                 gSink = gSink + BareSearch(mdlPattern.c_str(), L".mdl", false) + BareSearch(texPattern.c_str(), L".tex", false);
         }, 4},
    };
    constexpr int batches = 21;
    const auto t = qbench::Interleave(probes, batches, 0.004);
    SetHooked(true);
    const Spread ratio = SpreadOf(batches, [&](int i) { return t[0][i] / t[1][i]; });
    const double mp = qbench::Median(t[0]), mr = qbench::Median(t[1]), mb = qbench::Median(t[2]);
    Note(Format("rescan frame: plug-in %s, replay %s, the two bare search loops alone (no name tests, no frame) %s; "
                "plug-in / bare search loops alone %.3f (%d batches)",
                Duration(mp).c_str(), Duration(mr).c_str(), Duration(mb).c_str(), mp / mb, batches));
    if (!rescanned) why = "a rescan frame did not draw a full page";
    if (why.empty()) NoFaults(why);
    if (!why.empty()) {
        NotMeasured(figure, "<= 1.2", why);
        return;
    }
    Emit({figure, RatioValue(ratio, mp, mr), "<= 1.2", Met(ratio.median <= 1.2)});
    const AllocSnapshot s = Allocs();
    for (int i = 0; i < 10; ++i) Frame({VK_UP, VK_RETURN});
    const std::uint32_t n = AllocsSince(s);
    Emit({heapFigure, Format("%u in 10 rescans", n), "0", Met(n == 0)});
}

// ---- Figures: spawns ----------------------------------------------------------------------
struct Placed {
    std::wstring dir, mdl, tex;  // host folder, the pair's paths
};

bool PlacePair(const wchar_t* folder, const wchar_t* stem, const Pair& pair, Placed& placed, bool withTex = true) {
    placed.dir = HostFolder(folder);
    const std::wstring base = placed.dir + L"\\ModModels\\" + stem;
    placed.mdl = base + L".mdl";
    placed.tex = base + L".tex";
    return WriteWholeFile(placed.mdl, pair.mdl.image.bytes) && (!withTex || WriteWholeFile(placed.tex, pair.tex.image.bytes));
}

// The engine's loads and the creations so far, from the double's level.
bool SpawnedAndLoaded(std::size_t loads, std::size_t creations) {
    return dbl::L().loads.size() == loads && dbl::L().creations.size() == creations;
}

// A spawn that only a fresh plug-in makes (a first spawn, a first failed load): one sample per
// session, its Enter frame, open frames and the bare work in an order that turns from session
// to session.
struct SessionSamples {
    std::vector<double> enter, idle, bare, host, engine;
    std::string why;
    std::uint32_t allocs = 0;
    std::vector<SIZE_T> sizes;
};

SessionSamples SampleSessions(const Placed& p, int sessions, dbl::LoadFault fault, const std::vector<std::string>& reports,
                              std::size_t creations) {
    SessionSamples r;
    constexpr int idleReps = 50;
    const std::wstring log = LogPath(p.dir);
    for (int b = 0; b < sessions && r.why.empty(); ++b) {
        if (!StartSession(p.dir, r.why)) break;
        dbl::L().engine.fault = fault;
        if (!EnsureOpen()) {
            r.why = "the menu did not open";
            break;
        }
        ForgetCalls();
        double enter = 0, idle = 0, bare = 0;
        std::vector<std::string> told;
        for (int k = 0; k < 3; ++k) {
            switch ((k + b) % 3) {
                case 0: {
                    gEngineSeconds = 0;
                    gHostSeconds = 0;
                    const AllocSnapshot s = Allocs();
                    const std::size_t d0 = dbl::W().imports.debug.size();
                    const double t0 = qbench::Now();
                    Frame({VK_RETURN});
                    enter = qbench::Now() - t0;
                    if (b == 0) {
                        r.allocs = AllocsSince(s);
                        r.sizes = SizesSince(s);
                    }
                    told.assign(dbl::W().imports.debug.begin() + static_cast<std::ptrdiff_t>(d0), dbl::W().imports.debug.end());
                    r.engine.push_back(gEngineSeconds);
                    r.host.push_back(gHostSeconds);
                    break;
                }
                case 1: {
                    const double t0 = qbench::Now();
                    for (int i = 0; i < idleReps; ++i) dbl::RunFrame();
                    idle = (qbench::Now() - t0) / idleReps;
                    break;
                }
                default: {
                    const std::size_t d0 = dbl::W().imports.debug.size();
                    const double t0 = qbench::Now();
                    const std::uint32_t n = BareRead(p.mdl) + BareRead(p.tex);
                    for (const std::string& line : reports) BareReport(log, line);
                    bare = qbench::Now() - t0;
                    dbl::W().imports.debug.resize(d0);
                    if (n == 0) r.why = "a bare read came back empty";
                    break;
                }
            }
        }
        if (told != reports) {
            r.why = "the spawn reported \"" + (told.empty() ? std::string() : told.back()) + "\"";
            break;
        }
        if (!SpawnedAndLoaded(1, creations)) {
            r.why = "the spawn did not load the pair once and create the NPCs expected";
            break;
        }
        r.enter.push_back(enter - r.host.back());
        r.idle.push_back(idle);
        r.bare.push_back(bare);
        NoFaults(r.why);
    }
    return r;
}

void MeasureFirstSpawn(const Pair& pair, const wchar_t* folder, int sessions, bool withHeap) {
    const std::string figure = std::string("spawn, first, ") + pair.label +
                               ": plug-in's work / two bare reads and the two reports' bare output";
    const std::string heapFirst = "heap allocations: first spawn (sizes)";
    Placed p;
    std::string why;
    if (!PlacePair(folder, L"Pair", pair, p)) why = "cannot write the pair";
    if (why.empty() && pair.modelName.empty()) why = "the kit's model is not accepted";
    const std::vector<std::string> reports = {"Loaded ModModels archive, internal model " + pair.modelName + ".",
                                              "Static NPC spawned. HP 100."};
    SessionSamples s;
    if (why.empty()) s = SampleSessions(p, sessions, dbl::LoadFault::None, reports, 1);
    if (why.empty()) why = s.why;
    if (!why.empty()) {
        NotMeasured(figure, "<= 1.2", why);
        if (withHeap) NotMeasured(heapFirst, "2", why);
        return;
    }
    const int n = static_cast<int>(s.enter.size());
    const Spread ratio = SpreadOf(n, [&](int i) { return (s.enter[i] - s.idle[i]) / s.bare[i]; });
    const double me = qbench::Median(s.enter), mi = qbench::Median(s.idle), mb = qbench::Median(s.bare);
    Note(Format("spawn, first, %s: Enter frame %s without the host's work (%s, of which the engine's load %s), open "
                "frame %s, two bare reads and two bare reports %s (%d sessions)",
                pair.label, Duration(me).c_str(), Duration(qbench::Median(s.host)).c_str(),
                Duration(qbench::Median(s.engine)).c_str(), Duration(mi).c_str(), Duration(mb).c_str(), n));
    std::string met = Met(ratio.median <= 1.2);
    // Validating the pair is required work that the bare baseline does not do.
    const double above = me - mi - mb;
    if (ratio.median > 1.2 && pair.validation > 0.5 * above)
        met += ": most of the work above the baseline is the required validation of the pair (see its share of reading)";
    Emit({figure,
          RatioValue(ratio, me - mi, mb) +
              (pair.validation > 0 ? Format("; validating the pair alone %s", Duration(pair.validation).c_str()) : ""),
          "<= 1.2", met});
    if (withHeap) {
        const bool sizesRight = s.sizes.size() == 2 && s.sizes[0] == pair.mdl.image.bytes.size() &&
                                s.sizes[1] == pair.tex.image.bytes.size();
        std::string sizes;
        for (SIZE_T z : s.sizes) sizes += (sizes.empty() ? "" : ", ") + std::to_string(z);
        Emit({heapFirst, Format("%u (%s)", s.allocs, sizes.c_str()), "2 (MDL, TEX sizes)",
              Met(s.allocs == 2 && sizesRight)});
    }
}

// The host calls of a cached spawn, made bare with the arguments of a recorded one.
struct HostCalls {
    std::string entityName;
    std::uint32_t word = 0;
    float position[4] = {};
};

void BareHostCalls(const HostCalls& h) {
    static const auto find = HostEntry<std::uint8_t* (*)(const char*)>("HostFindTemplateByName");
    static const auto create = HostEntry<std::uint8_t* (*)(const char*, std::uint32_t, float*)>("HostCreateEntity");
    gSink = gSink + static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(find("asy_bodAwhedH")));
    float position[4] = {h.position[0], h.position[1], h.position[2], h.position[3]};
    std::uint8_t* const entity = create(h.entityName.c_str(), h.word, position);
    if (entity == nullptr) return;
    void* const* table = *reinterpret_cast<void* const* const*>(entity);
    reinterpret_cast<void(DBL_THISCALL*)(void*, int)>(table[dbl::addr::EntityVirtualOp])(entity, 0);
}

void MeasureCachedSpawn(const Pair& pair) {
    const std::string figure = std::string("spawn, cached, ") + pair.label +
                               ": plug-in's work / its report's bare output and its host calls";
    const std::string heapOther = "heap allocations: cached spawn, spawn stopped by the NPC limit";
    Placed p;
    std::string why;
    if (!PlacePair(L"cached", L"Pair", pair, p)) why = "cannot write the pair";
    if (why.empty()) StartSession(p.dir, why);
    if (why.empty() && !EnsureOpen()) why = "the menu did not open";
    if (why.empty()) Frame({VK_RETURN});
    if (why.empty() && !SpawnedAndLoaded(1, 1)) why = "the first spawn did not load the pair and create one NPC";
    gTimeHost = false;
    // One cached spawn, recorded, gives the host calls' arguments; the bare calls are checked against it.
    const auto hostCallsOf = [](const Trace& t) {
        Trace h;
        for (const dbl::Call& c : t.calls)
            if (c.fn != "HostFrameFunction" && c.fn != "HostSetTextColour" && c.fn != "HostDrawText") h.calls.push_back(c);
        return h;
    };
    HostCalls host;
    const std::string report = "Static NPC spawned. HP 100.";
    if (why.empty()) {
        const Trace plugin = hostCallsOf(TraceOf([] { Frame({VK_RETURN}); }));
        if (dbl::L().creations.size() != 2) {
            why = "a cached spawn did not create an NPC";
        } else {
            const dbl::Creation& c = dbl::L().creations.back();
            host.entityName = c.name;
            host.word = c.word;
            std::memcpy(host.position, c.position, sizeof host.position);
            const Trace bare = hostCallsOf(TraceOf([&] { BareHostCalls(host); }));
            const std::string d = Difference(plugin, bare);
            if (!d.empty()) why = "the bare host calls are not the plug-in's: " + d;
        }
    }
    if (!why.empty()) {
        gTimeHost = true;
        NotMeasured(figure, "<= 1.2", why);
        NotMeasured(heapOther, "0", why);
        return;
    }

    // A new player record is a level change: the plug-in's count of NPCs in the level starts
    // again, so a batch can make more spawns than the level's limit of twelve.
    constexpr int cachedReps = 30, perLevel = 10;
    bool allSpawned = true;
    int round = 0;
    const std::wstring log = LogPath(p.dir);
    std::vector<Probe> probes = {
        {"plug-in, cached spawn", [] { dbl::L().AddPlayer(); Frame(); ForgetCalls(); },
         [&allSpawned](int) {
             const std::size_t before = dbl::L().creations.size();
             Frame({VK_RETURN});
             allSpawned = allSpawned && dbl::L().creations.size() == before + 1;
         }, 0},
        {"plug-in, open frame", [] {}, [](int) { dbl::RunFrame(); }, 0},
        {"bare report and host calls", [] {},
         [&](int) {
             BareHostCalls(host);
             BareReport(log, report);
         }, 0},
        {"bare report", [] {}, [&](int) { BareReport(log, report); }, 0},
    };
    constexpr int batches = 31;
    const auto t = qbench::Alternate(probes, batches, cachedReps, [&round] {
        if (++round % perLevel == 0) dbl::L().AddPlayer();
    });
    gTimeHost = true;
    const Spread ratio = SpreadOf(batches, [&](int i) { return (t[0][i] - t[1][i]) / t[2][i]; });
    const double mc = qbench::Median(t[0]), mo = qbench::Median(t[1]), mb = qbench::Median(t[2]),
                 mr = qbench::Median(t[3]);
    Note(Format("spawn, cached, %s: Enter frame %s, open frame %s, bare report and host calls %s, bare report "
                "alone %s (%d batches of %d spawns)",
                pair.label, Duration(mc).c_str(), Duration(mo).c_str(), Duration(mb).c_str(), Duration(mr).c_str(),
                batches, cachedReps));
    if (!allSpawned) why = "a cached spawn created no NPC";
    if (why.empty()) NoFaults(why);
    if (!why.empty()) {
        NotMeasured(figure, "<= 1.2", why);
        NotMeasured(heapOther, "0", why);
        return;
    }
    Emit({figure, RatioValue(ratio, mc - mo, mb), "<= 1.2", Met(ratio.median <= 1.2)});

    // Allocations: one cached spawn, then spawns up to the level's limit and one stopped by it.
    dbl::L().AddPlayer();
    Frame();
    const AllocSnapshot s = Allocs();
    Frame({VK_RETURN});
    const std::uint32_t cachedAllocs = AllocsSince(s);
    for (int i = 0; i < 11; ++i) Frame({VK_RETURN});
    const AllocSnapshot s2 = Allocs();
    Frame({VK_RETURN});
    const std::uint32_t stoppedAllocs = AllocsSince(s2);
    Emit({heapOther, Format("%u + %u", cachedAllocs, stoppedAllocs), "0", Met(cachedAllocs + stoppedAllocs == 0)});
}

// ---- Figures: failure reports -------------------------------------------------------------
// A failure that repeats on every Enter once set up: its Enter frame less an open frame and
// less the host's work, over one bare report and the file work the failure requires first.
struct Failure {
    std::string message;
    std::string required;  // what the baseline adds to the bare report, for the figure's name
    // Writes the files, starts the session and brings the menu to an Enter that fails.
    std::function<bool(const std::wstring& dir, std::string& why)> setUp;
    std::function<void()> requiredWork;
    std::wstring hostFolder;  // when set, the host folder in place of one under the bench's folder
};

void MeasureFailure(const wchar_t* folder, const Failure& f) {
    const std::string figure = "failure report \"" + f.message + "\": plug-in's work / one bare report" +
                               (f.required.empty() ? "" : " and " + f.required);
    std::string why;
    const std::wstring dir = f.hostFolder.empty() ? HostFolder(folder) : f.hostFolder;
    if (!f.setUp(dir, why) && why.empty()) why = "the set-up failed";
    if (why.empty() && Frame({VK_RETURN}) == 0) why = "the menu is closed";
    if (why.empty() && (dbl::W().imports.debug.empty() || dbl::W().imports.debug.back() != f.message))
        why = "the Enter reported \"" + (dbl::W().imports.debug.empty() ? "" : dbl::W().imports.debug.back()) + "\"";
    if (!why.empty()) {
        NotMeasured(figure, "<= 1.2", why);
        return;
    }
    constexpr int reps = 50;
    bool repeated = true;
    double host = 0;
    std::vector<double> hostPerRep;
    // The bare report goes to a log it can write, also where the plug-in's log path is too long;
    // its debugger line is dropped again, so that each Enter's own line can be checked.
    const std::wstring log = f.hostFolder.empty() ? LogPath(dir) : LogPath(HostFolder(folder));
    std::vector<Probe> probes = {
        {"plug-in, failing Enter", [&] { ForgetCalls(); host = 0; },
         [&](int) {
             const double h0 = gHostSeconds;
             const std::size_t lines = dbl::W().imports.debug.size();
             Frame({VK_RETURN});
             host += gHostSeconds - h0;
             const auto& d = dbl::W().imports.debug;
             repeated = repeated && d.size() == lines + 1 && d.back() == f.message;
         }, 0},
        {"plug-in, open frame", [] {}, [](int) { dbl::RunFrame(); }, 0},
        {"bare work", [] {},
         [&](int) {
             if (f.requiredWork) f.requiredWork();
             BareReport(log, f.message);
             dbl::W().imports.debug.pop_back();
         }, 0},
    };
    constexpr int batches = 31;
    int round = 0;
    const auto t = qbench::Alternate(probes, batches, reps, [&] {
        if (++round % reps == 0) hostPerRep.push_back(host / reps);
    });
    if (!repeated) why = "an Enter did not make exactly that one report";
    if (hostPerRep.size() != static_cast<std::size_t>(batches)) why = "the host's share was not taken for every batch";
    if (why.empty()) NoFaults(why);
    if (!why.empty()) {
        NotMeasured(figure, "<= 1.2", why);
        return;
    }
    const Spread ratio = SpreadOf(batches, [&](int i) { return (t[0][i] - hostPerRep[i] - t[1][i]) / t[2][i]; });
    const double mf = qbench::Median(t[0]), mh = qbench::Median(hostPerRep), mo = qbench::Median(t[1]),
                 mb = qbench::Median(t[2]);
    Emit({figure, RatioValue(ratio, mf - mh - mo, mb), "<= 1.2", Met(ratio.median <= 1.2)});
}

bool OpenOnFirstEntry(const std::wstring& dir, std::string& why) {
    if (!StartSession(dir, why)) return false;
    if (!EnsureOpen()) why = "the menu did not open";
    return why.empty();
}

void MeasureFailures(const Pair& typical) {
    const auto write = [](const std::wstring& path, const std::vector<std::uint8_t>& bytes, std::string& why) {
        if (!WriteWholeFile(path, bytes)) why = "cannot write " + dbl::Narrow(path);
        return why.empty();
    };
    const auto pairIn = [&](const std::wstring& dir, const wchar_t* stem, std::string& why) {
        const std::wstring base = dir + L"\\ModModels\\" + stem;
        return write(base + L".mdl", typical.mdl.image.bytes, why) && write(base + L".tex", typical.tex.image.bytes, why);
    };

    MeasureFailure(L"fail-template", {"No active hunter template was found in this level.", "",
                                      [&](const std::wstring& dir, std::string& why) {
                                          if (!pairIn(dir, L"Pair", why) || !OpenOnFirstEntry(dir, why)) return false;
                                          dbl::L().ClearTemplates();
                                          return true;
                                      }, nullptr, {}});
    MeasureFailure(L"fail-limit", {"NPC limit reached or player not ready.", "",
                                   [&](const std::wstring& dir, std::string& why) {
                                       if (!pairIn(dir, L"Pair", why) || !OpenOnFirstEntry(dir, why)) return false;
                                       for (int i = 0; i < 12; ++i) Frame({VK_RETURN});
                                       return SpawnedAndLoaded(1, 12);
                                   }, nullptr, {}});
    MeasureFailure(L"fail-failed", {"This pair failed to load. Restart the game to retry it.", "",
                                    [&](const std::wstring& dir, std::string& why) {
                                        if (!pairIn(dir, L"Pair", why) || !OpenOnFirstEntry(dir, why)) return false;
                                        dbl::L().engine.fault = dbl::LoadFault::ZeroResult;
                                        Frame({VK_RETURN});
                                        return SpawnedAndLoaded(1, 0);
                                    }, nullptr, {}});
    MeasureFailure(L"fail-full", {"Model cache is full. Restart the game to clear it.",
                                  "the twelve comparisons with the cache's keys",
                                  [&](const std::wstring& dir, std::string& why) {
                                      for (int i = 0; i < 13; ++i) {
                                          wchar_t stem[16];
                                          StringCchPrintfW(stem, 16, L"Pair%02d", i);
                                          if (!pairIn(dir, stem, why)) return false;
                                      }
                                      if (!OpenOnFirstEntry(dir, why)) return false;
                                      // Twelve failed loads claim the twelve slots; the thirteenth entry finds none.
                                      dbl::L().engine.fault = dbl::LoadFault::ZeroResult;
                                      // Down is taken before Enter within a frame: entries 0 to 11, then on to 12.
                                      Frame({VK_RETURN});
                                      for (int i = 0; i < 11; ++i) Frame({VK_RETURN, VK_DOWN});
                                      Frame({VK_DOWN});
                                      return SpawnedAndLoaded(12, 0);
                                  },
                                  [] {
                                      // The entry is looked for among the claimed slots before the cache is found full.
                                      static const wchar_t* const keys[12] = {
                                          L"Pair00.mdl", L"Pair01.mdl", L"Pair02.mdl", L"Pair03.mdl",
                                          L"Pair04.mdl", L"Pair05.mdl", L"Pair06.mdl", L"Pair07.mdl",
                                          L"Pair08.mdl", L"Pair09.mdl", L"Pair10.mdl", L"Pair11.mdl"};
                                      for (const wchar_t* key : keys) gSink = gSink + (std::wcscmp(key, L"Pair12.mdl") == 0);
                                  }, {}});
    MeasureFailure(L"fail-encoding", {"File path is unsupported by the game's local encoding.", "",
                                      [&](const std::wstring& dir, std::string& why) {
                                          return pairIn(dir, L"Model\x0416", why) && OpenOnFirstEntry(dir, why);
                                      }, nullptr, {}});
    const std::wstring missingDir = gRoot + L"\\fail-missing";
    MeasureFailure(L"fail-missing", {"Put matching MDL and TEX files with the same base name in ModModels.",
                                     "the bare read of the MDL and the failed open of the TEX",
                                     [&](const std::wstring& dir, std::string& why) {
                                         return write(dir + L"\\ModModels\\Pair.mdl", typical.mdl.image.bytes, why) &&
                                                OpenOnFirstEntry(dir, why);
                                     },
                                     [missingDir] {
                                         BareRead(missingDir + L"\\ModModels\\Pair.mdl");
                                         BareFailedOpen(missingDir + L"\\ModModels\\Pair.tex");
                                     }, {}});
    const std::wstring invalidDir = gRoot + L"\\fail-invalid";
    MeasureFailure(L"fail-invalid", {"Use a single humanoid PC model with a compatible PC TEX archive.",
                                     "two bare reads of the pair",
                                     [&](const std::wstring& dir, std::string& why) {
                                         // A model file in place of the archive: the model passes, the archive does not.
                                         return write(dir + L"\\ModModels\\Pair.mdl", typical.mdl.image.bytes, why) &&
                                                write(dir + L"\\ModModels\\Pair.tex", typical.mdl.image.bytes, why) &&
                                                OpenOnFirstEntry(dir, why);
                                     },
                                     [invalidDir] {
                                         BareRead(invalidDir + L"\\ModModels\\Pair.mdl");
                                         BareRead(invalidDir + L"\\ModModels\\Pair.tex");
                                     }, {}});
    MeasureFailure(L"fail-refused", {"The engine refused to create this NPC.", "",
                                     [&](const std::wstring& dir, std::string& why) {
                                         if (!pairIn(dir, L"Pair", why) || !OpenOnFirstEntry(dir, why)) return false;
                                         dbl::L().create.refuse = true;
                                         Frame({VK_RETURN});
                                         return SpawnedAndLoaded(1, 1);
                                     }, nullptr, {}});

    // A host folder of 243 characters: the ModModels path (253) leaves room for the search
    // pattern, but not for the path of an entry's file nor for the log's path, so this report
    // has no log line to write. Made through the long-path prefix, as the folder is that deep.
    std::wstring deep = gRoot + L"\\";
    deep += std::wstring(243 - deep.size(), L'd');
    MeasureFailure(L"fail-deep", {"The model path is too long.", "",
                                  [&](const std::wstring& dir, std::string& why) {
                                      const std::wstring longDir = L"\\\\?\\" + dir;
                                      if (!MakeFolder(longDir) || !MakeFolder(longDir + L"\\ModModels")) {
                                          why = "cannot make the deep folder";
                                          return false;
                                      }
                                      return write(longDir + L"\\ModModels\\Pair.mdl", typical.mdl.image.bytes, why) &&
                                             OpenOnFirstEntry(dir, why);
                                  },
                                  nullptr, deep});

    Note("failure report \"Select the MDL entry to spawn its character.\": no figure, as no listed entry "
         "reaches it (the listing takes only names that end in .mdl)");

    // A failed engine load happens once per pair and process: one sample per fresh plug-in.
    const std::string message = "The engine could not load this model pair.";
    const std::string figure = "failure report \"" + message + "\": plug-in's work / one bare report and two bare reads of the pair";
    Placed p;
    std::string why;
    if (!PlacePair(L"fail-engine", L"Pair", typical, p)) why = "cannot write the pair";
    SessionSamples s;
    if (why.empty()) s = SampleSessions(p, 21, dbl::LoadFault::ZeroResult, {message}, 0);
    if (why.empty()) why = s.why;
    if (!why.empty()) {
        NotMeasured(figure, "<= 1.2", why);
        return;
    }
    const int n = static_cast<int>(s.enter.size());
    const Spread ratio = SpreadOf(n, [&](int i) { return (s.enter[i] - s.idle[i]) / s.bare[i]; });
    Emit({figure, RatioValue(ratio, qbench::Median(s.enter) - qbench::Median(s.idle), qbench::Median(s.bare)), "<= 1.2",
          Met(ratio.median <= 1.2)});
}

// ---- Figures: validation as a share of reading the pair ---------------------------------------
// The least that any validator of the pair must do in memory: load every relocation entry and
// the word it lists, once. Plain 32-bit sums, nothing judged.
[[gnu::noinline]] std::uint32_t TouchRelocations(const std::uint8_t* d, std::uint32_t table, std::uint32_t count) {
    std::uint32_t acc = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t e, v;
        std::memcpy(&e, d + table + 4 * i, 4);
        std::memcpy(&v, d + e, 4);
        acc += e + v;
    }
    return acc;
}

void MeasureValidationShare(Pair& pair, const Placed& p) {
    const std::string figure = std::string("validation, ") + pair.label + ": share of reading the pair";
    const auto& mdl = pair.mdl.image.bytes;
    const auto& tex = pair.tex.image.bytes;
    const qelkit::MdlLayout& ml = pair.mdl.image.layout;
    const qelkit::TexLayout& tl = pair.tex.image.layout;
    qelassets::HumanoidModel model;
    bool accepted = true;
    std::vector<Probe> probes = {
        {"validators", [] {},
         [&](int reps) {
             for (int i = 0; i < reps; ++i) {
                 std::memset(&model, 0, sizeof model);
                 accepted = qelassets::ValidateHumanoidMdl(mdl.data(), static_cast<std::uint32_t>(mdl.size()), model) &&
                            qelassets::ValidateTextureArchive(tex.data(), static_cast<std::uint32_t>(tex.size())) == 1 &&
                            accepted;
             }
         }, 0},
        {"two bare reads", [] { ForgetCalls(); },
         [&](int reps) { for (int i = 0; i < reps; ++i) gSink = gSink + BareRead(p.mdl) + BareRead(p.tex); }, 0},
        {"relocation touch", [] {},
         [&](int reps) {
             for (int i = 0; i < reps; ++i)
                 gSink = gSink + TouchRelocations(mdl.data(), ml.relocationTable, ml.relocationCount) +
                         TouchRelocations(tex.data(), tl.relocationTable, tl.relocationCount);
         }, 0},
    };
    constexpr int batches = 15;
    const auto t = qbench::Interleave(probes, batches, 0.02);
    if (!accepted) {
        NotMeasured(figure, "<= 1%", "the validators do not accept the pair");
        return;
    }
    const Spread share = SpreadOf(batches, [&](int i) { return t[0][i] / t[1][i]; });
    const Spread touchShare = SpreadOf(batches, [&](int i) { return t[2][i] / t[1][i]; });
    const double mv = qbench::Median(t[0]), mr = qbench::Median(t[1]), mt = qbench::Median(t[2]);
    pair.validation = mv;
    const bool met = share.median <= 0.01;
    std::string metText = Met(met);
    if (!met && touchShare.median > 0.01)
        metText += ": loading each relocation entry and the word it lists once, which every validator of the pair "
                   "must do, is itself above 1% of reading the pair";
    Emit({figure,
          Format("%s (validators %s / two bare reads %s; loading the %u + %u relocation entries and their words "
                 "alone: %s, %s)",
                 Show(share, 2, true).c_str(), Duration(mv).c_str(), Duration(mr).c_str(), ml.relocationCount,
                 tl.relocationCount, Duration(mt).c_str(), Show(touchShare, 2, true).c_str()),
          "<= 1%", metText});
}

// ---- Figures: footprint -------------------------------------------------------------------
// The state the plug-in must hold, in bytes on i686: the listing's two arrays, the model cache,
// the paths, the status line, the key states and the scalars of the menu, the spawns and the hook.
constexpr std::uint32_t kRequiredState =
    512 * 260 * 2 + 512 * 96          // entry file names and labels
    + 12 * (260 * 2 + 16 + 4)         // model cache slots: file name, load block, model handle
    + 260 * 2 + 160 + 256 + 32 + 32   // ModModels folder, status line, key states, pack and hunt names
    + 4 * 9 + 1 * 2;                  // nine 32-bit scalars and pointers; the two bools

void MeasureFootprint() {
    const std::string sizeFigure = "Quenmarl.asi file size";
    const std::string dataFigure = "static data (writable sections but imports and resources) / the state the plug-in must hold";
    HANDLE f = CreateFileW(gPlugin.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        NotMeasured(sizeFigure, "< 65536 bytes", "cannot open the plug-in");
        return;
    }
    LARGE_INTEGER size{};
    GetFileSizeEx(f, &size);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size.QuadPart));
    DWORD got = 0;
    const BOOL ok = ReadFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(f);
    if (!ok || got != bytes.size() || bytes.size() < 512) {
        NotMeasured(sizeFigure, "< 65536 bytes", "cannot read the plug-in");
        return;
    }
    const auto fileSize = static_cast<std::uint32_t>(bytes.size());
    Emit({sizeFigure, Format("%u bytes (%.1f KiB)", fileSize, fileSize / 1024.0), "< 65536 bytes",
          Met(fileSize < 65536)});

    std::uint32_t peOffset = 0;
    std::memcpy(&peOffset, bytes.data() + 0x3C, 4);
    if (peOffset > fileSize - sizeof(IMAGE_NT_HEADERS32)) {
        NotMeasured(dataFigure, "<= 1.01", "no PE header");
        return;
    }
    IMAGE_NT_HEADERS32 nt;
    std::memcpy(&nt, bytes.data() + peOffset, sizeof nt);
    const std::uint32_t sections = peOffset + 4 + sizeof(IMAGE_FILE_HEADER) + nt.FileHeader.SizeOfOptionalHeader;
    // The import table is written by the loader and the resources are read-only data, although
    // the linker marks both sections writable: neither is state of the plug-in.
    const IMAGE_DATA_DIRECTORY& imports = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    const IMAGE_DATA_DIRECTORY& resources = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE];
    std::uint32_t data = 0;
    std::string list, writable;
    for (std::uint32_t i = 0; i < nt.FileHeader.NumberOfSections; ++i) {
        const std::uint32_t at = sections + i * sizeof(IMAGE_SECTION_HEADER);
        if (at > fileSize - sizeof(IMAGE_SECTION_HEADER)) break;
        IMAGE_SECTION_HEADER s;
        std::memcpy(&s, bytes.data() + at, sizeof s);
        char name[9] = {};
        std::memcpy(name, s.Name, 8);
        list += Format("%s%s %u", list.empty() ? "" : ", ", name, static_cast<unsigned>(s.Misc.VirtualSize));
        const auto holds = [&s](const IMAGE_DATA_DIRECTORY& d) {
            return d.VirtualAddress != 0 && d.VirtualAddress >= s.VirtualAddress &&
                   d.VirtualAddress < s.VirtualAddress + s.Misc.VirtualSize;
        };
        if ((s.Characteristics & IMAGE_SCN_MEM_WRITE) != 0 && !holds(imports) && !holds(resources)) {
            data += s.Misc.VirtualSize;
            writable += Format("%s%s %u", writable.empty() ? "" : ", ", name, static_cast<unsigned>(s.Misc.VirtualSize));
        }
    }
    Note("sections (virtual sizes in bytes): " + list);
    const double ratio = static_cast<double>(data) / kRequiredState;
    Emit({dataFigure, Format("%.4f (%u bytes: %s / %u bytes)", ratio, data, writable.c_str(), kRequiredState), "<= 1.01",
          Met(ratio <= 1.01)});
}

}  // namespace

int main(int argc, char** argv) {
    gPlugin = dbl::PluginPathFromArgs(argc, argv);
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    gRoot = std::wstring(temp) + L"quenmarl-bench";
    MakeFolder(gRoot);
    dbl::Boot();

    Pair typical = MakePair("typical pair (0.5 + 2 MiB)", TypicalMdl(), PlainTex(0x200000, 8, false));
    Pair worst = MakePair("worst-case pair (32 + 32 MiB)", qbench::MakeMdlCase(qelkit::WorstCaseMdlSpec()),
                                PlainTex(MaxFileBufferSize, 4096, true));
    Note(Format("typical pair: MDL %u bytes, TEX %u bytes (plain, 8 textures); worst-case pair: MDL %u bytes, TEX %u "
                "bytes (plain, 4096 textures, the rest relocation entries)",
                static_cast<unsigned>(typical.mdl.image.bytes.size()), static_cast<unsigned>(typical.tex.image.bytes.size()),
                static_cast<unsigned>(worst.mdl.image.bytes.size()), static_cast<unsigned>(worst.tex.image.bytes.size())));

    // The validation shares first: the first spawns name the validation time when it stops them.
    for (Pair* pair : {&typical, &worst}) {
        Placed files;
        std::string why;
        if (!PlacePair(pair == &typical ? L"typical" : L"worst", L"Pair", *pair, files)) why = "cannot write the pair";
        // A session gives the plug-in's imports to the bare reads.
        if (why.empty()) StartSession(files.dir, why);
        if (why.empty())
            MeasureValidationShare(*pair, files);
        else
            NotMeasured(std::string("validation, ") + pair->label + ": share of reading the pair", "<= 1%", why);
    }
    MeasureFootprint();
    MeasureFrames();
    MeasureListing();
    MeasureFirstSpawn(typical, L"typical", 21, true);
    MeasureFirstSpawn(worst, L"worst", 11, false);
    MeasureCachedSpawn(typical);
    MeasureFailures(typical);
    if (!gOtherAllocatorsImported.empty()) {
        std::string names;
        for (const std::string& n : gOtherAllocatorsImported) names += (names.empty() ? "" : ", ") + n;
        Note("allocators imported besides HeapAlloc (counted in the heap figures): " + names);
    }
    return 0;
}
