// A plug-in in a fresh host, and what the benchmark puts around it: the allocators it could
// reach, its imports as its slots hold them, the host functions of the bench, the folders and
// files of a session, and the first-spawn sessions.
#include "bench/wine/session.h"

#include <strsafe.h>

#include "bench/wine/bare.h"
#include "bench/wine/harness.h"
#include "bench/wine/pairs.h"
#include "double/impls.h"
#include "double/world_level.h"

namespace qbench {

std::wstring gPlugin;
std::wstring gRoot;
std::uint32_t gUnhookedRel = 0;
std::uint32_t gHookedRel = 0;
volatile std::uint32_t gSink = 0;

// ---- Counting allocators the plug-in could reach besides HeapAlloc ------------------------
// The double counts HeapAlloc; these catch the C runtime's and the other system allocators,
// so that "no allocation" also covers a route around the process heap import.
namespace {

std::uint32_t gOtherAllocs = 0;
void* (*gMalloc)(size_t);
void* (*gCalloc)(size_t, size_t);
void* (*gRealloc)(void*, size_t);
LPVOID(WINAPI* gHeapReAlloc)(HANDLE, DWORD, LPVOID, SIZE_T);
HLOCAL(WINAPI* gLocalAlloc)(UINT, SIZE_T);
HGLOBAL(WINAPI* gGlobalAlloc)(UINT, SIZE_T);
LPVOID(WINAPI* gVirtualAlloc)(LPVOID, SIZE_T, DWORD, DWORD);

void* CountMalloc(size_t n) {
    ++gOtherAllocs;
    return gMalloc(n);
}
void* CountCalloc(size_t n, size_t m) {
    ++gOtherAllocs;
    return gCalloc(n, m);
}
void* CountRealloc(void* p, size_t n) {
    ++gOtherAllocs;
    return gRealloc(p, n);
}
LPVOID WINAPI CountHeapReAlloc(HANDLE h, DWORD f, LPVOID p, SIZE_T n) {
    ++gOtherAllocs;
    return gHeapReAlloc(h, f, p, n);
}
HLOCAL WINAPI CountLocalAlloc(UINT f, SIZE_T n) {
    ++gOtherAllocs;
    return gLocalAlloc(f, n);
}
HGLOBAL WINAPI CountGlobalAlloc(UINT f, SIZE_T n) {
    ++gOtherAllocs;
    return gGlobalAlloc(f, n);
}
LPVOID WINAPI CountVirtualAlloc(LPVOID a, SIZE_T n, DWORD t, DWORD p) {
    ++gOtherAllocs;
    return gVirtualAlloc(a, n, t, p);
}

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

}  // namespace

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
SystemCalls gSys;

namespace {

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

}  // namespace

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
    Resolve(m, gSys.compareOrdinal, "CompareStringOrdinal", "kernel32.dll");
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
void CountingColour(int colour1, int colour2, int colour3, int colour4) {
    if (gRecordHost) dbl::impl::SetTextColour(colour1, colour2, colour3, colour4);
}
void CountingText(const char* text, float x, float y, float scaleX, float scaleY, int further1, int further2) {
    ++gTextCalls;
    if (gCaptureCounts && y == 0.28f) lstrcpynA(gCountsLine, text, sizeof gCountsLine);
    if (gRecordHost) dbl::impl::DrawLine(text, x, y, scaleX, scaleY, further1, further2);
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
std::uint32_t Frame(std::initializer_list<int> keys) {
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
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                DeleteFileW((models + L"\\" + found.cFileName).c_str());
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

SessionSamples SampleSessions(const Placed& p, int sessions, dbl::LoadFault fault,
                              const std::vector<std::string>& reports, std::size_t creations) {
    SessionSamples r;
    constexpr int kIdleReps = 50;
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
                    told.assign(dbl::W().imports.debug.begin() + static_cast<std::ptrdiff_t>(d0),
                                dbl::W().imports.debug.end());
                    r.engine.push_back(gEngineSeconds);
                    r.host.push_back(gHostSeconds);
                    break;
                }
                case 1: {
                    const double t0 = qbench::Now();
                    for (int i = 0; i < kIdleReps; ++i) dbl::RunFrame();
                    idle = (qbench::Now() - t0) / kIdleReps;
                    break;
                }
                default: {
                    const std::size_t d0 = dbl::W().imports.debug.size();
                    const double t0 = qbench::Now();
                    BareEntryTest(L"Pair.mdl");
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

}  // namespace qbench
