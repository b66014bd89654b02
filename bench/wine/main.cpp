// double-bench: the plug-in's figures in the host double under Wine, each a ratio of two things
// timed side by side in the same run: the frame against one real GetAsyncKeyState call, the
// listing against a bare directory search, the spawn against bare whole-file reads, and the
// footprint (file size, static data, heap allocations).
//
//   double-bench --plugin=PATH   prints "@row" lines (figure, value, goal, met) and "@note" lines

#include <windows.h>
#include <strsafe.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "double.h"
#include "harness.h"
#include "impls.h"
#include "imports.h"
#include "qelkit.h"
#include "stubs.h"
#include "plugin/facts.h"
#include "world_level.h"

namespace {

using qbench::Duration;
using qbench::Emit;
using qbench::Format;
using qbench::Note;
using qbench::Probe;
using qbench::Row;

constexpr std::uintptr_t kCallSite = dbl::addr::FrameCallSite;
constexpr int kEntriesPerPage = 10;
constexpr std::uint32_t kLinesOfAFullPage = 5 + kEntriesPerPage + 1;

std::wstring gPlugin;
std::wstring gRoot;  // the benchmark's own folder under the temporary folder
std::uint32_t gUnhookedRel = 0;
std::uint32_t gHookedRel = 0;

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

// ---- Host functions of the bench --------------------------------------------------------
// The host's text drawing is the host's work, not the plug-in's: by default these only count;
// with gForwardText they also go on to the double's recording implementations.
bool gForwardText = false;
std::uint32_t gTextCalls = 0;
bool gCaptureCounts = false;
char gCountsLine[128];

void CountingColour(int a, int b, int c, int d) {
    if (gForwardText) dbl::impl::SetTextColour(a, b, c, d);
}
void CountingText(const char* text, float x, float y, float sx, float sy, int i0, int i1) {
    ++gTextCalls;
    if (gCaptureCounts && y == 0.28f) lstrcpynA(gCountsLine, text, sizeof gCountsLine);
    if (gForwardText) dbl::impl::DrawLine(text, x, y, sx, sy, i0, i1);
}

// The host's own work on the spawn path (the engine's load of the pair, the template search,
// the creation of the entity) is timed apart, so that the plug-in's share can be told.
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
    const double t0 = qbench::Now();
    std::uint8_t* const r = dbl::impl::FindTemplateByName(name);
    gHostSeconds += qbench::Now() - t0;
    return r;
}
std::uint8_t* TimedCreateEntity(const char* name, std::uint32_t word, float* position) {
    const double t0 = qbench::Now();
    std::uint8_t* const r = dbl::impl::CreateEntity(name, word, position);
    gHostSeconds += qbench::Now() - t0;
    return r;
}
void DBL_THISCALL TimedEntityVirtualOp25(void* entity, int value) {
    const double t0 = qbench::Now();
    dbl::impl::EntityVirtualOp25(entity, value);
    gHostSeconds += qbench::Now() - t0;
}

void InstallBenchHostFunctions() {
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

// Points the host's frame call site at the plug-in, or back at the host's own frame function.
void SetHooked(bool hooked) {
    dbl::Write32(kCallSite + 1, hooked ? gHookedRel : gUnhookedRel);
    FlushInstructionCache(GetCurrentProcess(), reinterpret_cast<void*>(kCallSite), 5);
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

// A host folder `name` with its ModModels folder; returns the host folder.
std::wstring HostFolder(const wchar_t* name) {
    const std::wstring dir = gRoot + L"\\" + name;
    MakeFolder(dir);
    MakeFolder(dir + L"\\ModModels");
    DeleteFileW((dir + L"\\Quenmarl.log").c_str());
    return dir;
}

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

// The same calls as the plug-in's whole-file read, and nothing else.
std::uint32_t BareRead(const std::wstring& path) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (f == INVALID_HANDLE_VALUE) return 0;
    LARGE_INTEGER size;
    size.QuadPart = 0;
    std::uint32_t got = 0;
    if (GetFileSizeEx(f, &size) && size.QuadPart > 0) {
        void* data = HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(size.QuadPart));
        DWORD read = 0;
        if (data && ReadFile(f, data, static_cast<DWORD>(size.QuadPart), &read, nullptr)) got = read;
        if (data) HeapFree(GetProcessHeap(), 0, data);
    }
    CloseHandle(f);
    return got;
}

// A bare search over `pattern`: the system's calls and a count.
std::uint32_t BareSearch(const std::wstring& pattern) {
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(pattern.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return 0;
    std::uint32_t n = 0;
    do ++n;
    while (FindNextFileW(h, &found));
    FindClose(h);
    return n;
}

// The calls of one log line as a report makes them: open for appending, two writes, close.
void BareLogAppend(const std::wstring& path) {
    static const char line[] = "Static NPC spawned. HP 100.";
    HANDLE f = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(f, line, sizeof line - 1, &written, nullptr);
    WriteFile(f, "\r\n", 2, &written, nullptr);
    CloseHandle(f);
}

// ---- Kit images -------------------------------------------------------------------------
// A typical pair: a model of 0.5 MiB (the kit's typical shape with fewer vertices, topped up
// with relocation entries) and a plain archive of 2 MiB (eight textures).
qelkit::Image TypicalMdl() {
    qelkit::MdlSpec spec = qelkit::TypicalMdlSpec();
    for (qelkit::MeshSpec& mesh : spec.meshes) mesh.vertexCount = 570;
    spec.fillToSize = 0x80000;
    return qelkit::BuildMdl(spec).bytes;
}

// A plain archive of exactly `size` bytes: `textures` payloads of equal size, or the most
// relocation entries that fit when `fillWithRelocations`.
qelkit::Image PlainTex(std::uint32_t size, std::uint32_t textures, bool fillWithRelocations) {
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
    return qelkit::BuildTex(spec).bytes;
}

// What a closed frame asks of its imports: the three window and process queries and one key
// poll, answered by the double exactly as they are answered for the plug-in.
void ClosedFrameImports(int reps) {
    static const auto foreground = dbl::ReplacementFor<HWND(WINAPI*)()>("GetForegroundWindow");
    static const auto thread = dbl::ReplacementFor<DWORD(WINAPI*)(HWND, LPDWORD)>("GetWindowThreadProcessId");
    static const auto process = dbl::ReplacementFor<DWORD(WINAPI*)()>("GetCurrentProcessId");
    static const auto key = dbl::ReplacementFor<SHORT(WINAPI*)(int)>("GetAsyncKeyState");
    volatile DWORD sink = 0;
    for (int i = 0; i < reps; ++i) {
        DWORD pid = 0;
        thread(foreground(), &pid);
        sink = sink + (pid == process()) + static_cast<DWORD>(key(VK_F6));
    }
}

// The sixteen text calls of an open frame, made straight at the host's addresses.
void OpenFrameHostCalls(int reps) {
    const auto colour = reinterpret_cast<void (*)(int, int, int, int)>(0x53F490);
    const auto text = reinterpret_cast<void (*)(const char*, float, float, float, float, int, int)>(0x5443A0);
    for (int i = 0; i < reps; ++i)
        for (std::uint32_t line = 0; line < kLinesOfAFullPage; ++line) {
            colour(240, 255, 240, 255);
            text("Entry000.mdl", 0.055f, 0.33f, 0.6f, 0.6f, 0, 2);
        }
}

// The counts line as an open frame formats it.
void CountsLine(int reps) {
    char counts[128];
    volatile char sink = 0;
    for (int i = 0; i < reps; ++i) {
        static_cast<void>(StringCchPrintfA(counts, 128, "ModModels: %u MDL / %u TEX (%u listed)", 10u, 10u, 10u));
        sink = static_cast<char>(sink + counts[11]);
    }
}

// One GetAsyncKeyState call after a pause long enough for the system to ask afresh rather than
// answer from a recent poll; a few samples, their median.
double SpacedGetAsyncKeyState() {
    std::vector<double> samples;
    for (int i = 0; i < 7; ++i) {
        Sleep(80);
        const double t0 = qbench::Now();
        GetAsyncKeyState(VK_F6);
        samples.push_back(qbench::Now() - t0);
    }
    return qbench::Median(samples);
}

// ---- Figures ----------------------------------------------------------------------------
void MeasureFrames() {
    const std::string closedFigure = "frame, closed menu: plug-in's work / one GetAsyncKeyState call";
    const std::string openFigure = "frame, open menu (10 entries on the page): plug-in's work / one GetAsyncKeyState call";
    const std::string heapFigure = "heap allocations: InitializeASI, 1000 closed and 1000 open frames";
    std::string why;
    const std::wstring dir = HostFolder(L"frame");
    if (!MakeEmptyPairs(dir + L"\\ModModels", L"Entry", kEntriesPerPage)) why = "cannot write the model folder";
    if (why.empty()) StartSession(dir, why);
    const std::uint32_t installAllocs = gInstallAllocs;
    if (!why.empty()) {
        NotMeasured(closedFigure, "< 0.10", why);
        NotMeasured(openFigure, "< 1", why);
        NotMeasured(heapFigure, "0", why);
        return;
    }

    std::uint32_t openLines = 0;
    std::vector<Probe> probes = {
        {"unhooked frame", [] { SetHooked(false); ForgetCalls(); },
         [](int reps) { for (int i = 0; i < reps; ++i) dbl::RunFrame(); }, 0},
        {"closed frame", [] { SetHooked(true); gForwardText = false; EnsureClosed(); ForgetCalls(); },
         [](int reps) { for (int i = 0; i < reps; ++i) dbl::RunFrame(); }, 0},
        {"open frame", [] { SetHooked(true); gForwardText = false; EnsureOpen(); ForgetCalls(); },
         [&openLines](int reps) {
             const std::uint32_t before = gTextCalls;
             for (int i = 0; i < reps; ++i) dbl::RunFrame();
             openLines = (gTextCalls - before) / static_cast<std::uint32_t>(reps);
         }, 0},
        {"open frame, recorded", [] { SetHooked(true); gForwardText = true; EnsureOpen(); ForgetCalls(); },
         [](int reps) { for (int i = 0; i < reps; ++i) dbl::RunFrame(); }, 0},
        {"GetAsyncKeyState", [] {},
         [](int reps) {
             volatile SHORT sink = 0;
             for (int i = 0; i < reps; ++i) sink = static_cast<SHORT>(sink ^ GetAsyncKeyState(VK_F6));
         }, 0},
        {"closed-frame imports", [] {}, ClosedFrameImports, 0},
        {"open-frame host calls", [] { gForwardText = false; ForgetCalls(); }, OpenFrameHostCalls, 0},
        {"counts line", [] {}, CountsLine, 0},
    };
    constexpr int batches = 31;
    const auto t = qbench::Interleave(probes, batches, 0.004);
    gForwardText = false;
    const auto &unhooked = t[0], &closed = t[1], &open = t[2], &openRec = t[3], &gaks = t[4];
    const auto &imports = t[5], &hostCalls = t[6], &counts = t[7];
    const double spaced = SpacedGetAsyncKeyState();
    // Each batch's difference over the same batch's call, so that a slow spell cancels out.
    const double closedRatio = qbench::MedianOf(batches, [&](int i) { return (closed[i] - unhooked[i]) / gaks[i]; });
    const double openRatio = qbench::MedianOf(batches, [&](int i) { return (open[i] - unhooked[i]) / gaks[i]; });
    const double openNetRatio = qbench::MedianOf(
        batches, [&](int i) { return (open[i] - unhooked[i] - hostCalls[i]) / gaks[i]; });
    const double mu = qbench::Median(unhooked), mc = qbench::Median(closed), mo = qbench::Median(open),
                 mr = qbench::Median(openRec), mg = qbench::Median(gaks);
    Note(Format("frame: unhooked %s, closed %s, open %s (%s with the double recording its 16 text calls); "
                "one GetAsyncKeyState %s; medians of %d interleaved batches of %d / %d / %d / %d / %d",
                Duration(mu).c_str(), Duration(mc).c_str(), Duration(mo).c_str(), Duration(mr).c_str(),
                Duration(mg).c_str(), batches, probes[0].reps, probes[1].reps, probes[2].reps, probes[3].reps,
                probes[4].reps));
    Note(Format("frame, parts: the double's answers to a closed frame's four imports %s; an open frame's 16 text "
                "calls through the double's stubs into functions that only count %s (the open-frame ratio "
                "without them: %.3f); one counts-line format %s",
                Duration(qbench::Median(imports)).c_str(), Duration(qbench::Median(hostCalls)).c_str(), openNetRatio,
                Duration(qbench::Median(counts)).c_str()));
    Note(Format("frame: one GetAsyncKeyState after an 80 ms pause takes %s; against it the closed frame's work "
                "is %.4f and the open frame's %.4f",
                Duration(spaced).c_str(), (mc - mu) / spaced, (mo - mu) / spaced));
    if (!NoFaults(why)) {
        NotMeasured(closedFigure, "< 0.10", why);
        NotMeasured(openFigure, "< 1", why);
        return;
    }
    Emit({closedFigure, Format("%.3f (%s / %s)", closedRatio, Duration(mc - mu).c_str(), Duration(mg).c_str()),
          "< 0.10", Met(closedRatio < 0.10)});
    if (openLines == kLinesOfAFullPage)
        Emit({openFigure, Format("%.3f (%s / %s)", openRatio, Duration(mo - mu).c_str(), Duration(mg).c_str()),
              "< 1", Met(openRatio < 1.0)});
    else
        NotMeasured(openFigure, "< 1", Format("an open frame drew %u lines, not %u", openLines, kLinesOfAFullPage));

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
    const std::string figure = "listing: rescan of 600 MDL + 600 TEX (Scan twice) / bare FindFirstFileW loops";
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
    const std::wstring mdlPattern = modModels + L"\\*.mdl", texPattern = modModels + L"\\*.tex";
    if (why.empty() && (BareSearch(mdlPattern) != 600 || BareSearch(texPattern) != 600))
        why = "the bare search does not find 600 + 600 files";
    if (!why.empty()) {
        NotMeasured(figure, "<= 1.2", why);
        NotMeasured(heapFigure, "0", why);
        return;
    }

    bool rescanned = true;
    std::vector<Probe> probes = {
        // Up then Enter in one frame: from the first entry to the rescan row, and a rescan.
        {"rescan frame", [] { ForgetCalls(); },
         [&rescanned](int reps) {
             for (int i = 0; i < reps; ++i) rescanned = Frame({VK_UP, VK_RETURN}) == kLinesOfAFullPage && rescanned;
         }, 4},
        {"open frame", [] { ForgetCalls(); }, [](int reps) { for (int i = 0; i < reps; ++i) dbl::RunFrame(); }, 0},
        {"bare search", [] {},
         [&](int reps) {
             for (int i = 0; i < reps; ++i) {
                 BareSearch(mdlPattern);
                 BareSearch(texPattern);
             }
         }, 4},
    };
    // The per-name tests of a rescan on their own: 1200 lengths and 1200 extension comparisons.
    probes.push_back({"name tests", [] {},
                      [](int reps) {
                          volatile int sink = 0;
                          for (int i = 0; i < reps; ++i)
                              for (int n = 0; n < 1200; ++n) {
                                  const wchar_t* name = n % 2 ? L"Listed_model_123.tex" : L"Listed_model_123.mdl";
                                  const int len = lstrlenW(name);
                                  sink = sink + lstrcmpiW(name + len - 4, n % 2 ? L".tex" : L".mdl");
                              }
                      }, 0});
    constexpr int batches = 21;
    const auto t = qbench::Interleave(probes, batches, 0.004);
    const double ratio = qbench::MedianOf(batches, [&](int i) { return (t[0][i] - t[1][i]) / t[2][i]; });
    const double mr = qbench::Median(t[0]), mo = qbench::Median(t[1]), mb = qbench::Median(t[2]);
    Note(Format("listing: rescan frame %s, open frame %s, bare searches (*.mdl and *.tex) %s; the rescan's "
                "1200 lstrlenW and 1200 lstrcmpiW calls on their own %s (%d batches)",
                Duration(mr).c_str(), Duration(mo).c_str(), Duration(mb).c_str(), Duration(qbench::Median(t[3])).c_str(),
                batches));
    if (!rescanned) why = "a rescan frame did not draw a full page";
    if (why.empty()) NoFaults(why);
    if (!why.empty()) {
        NotMeasured(figure, "<= 1.2", why);
        return;
    }
    Emit({figure, Format("%.3f (%s / %s)", ratio, Duration(mr - mo).c_str(), Duration(mb).c_str()), "<= 1.2",
          Met(ratio <= 1.2)});
    const AllocSnapshot s = Allocs();
    for (int i = 0; i < 10; ++i) Frame({VK_UP, VK_RETURN});
    const std::uint32_t n = AllocsSince(s);
    Emit({heapFigure, Format("%u in 10 rescans", n), "0", Met(n == 0)});
}

// The engine's loads and the creations so far, from the double's level.
bool SpawnedAndLoaded(std::size_t loads, std::size_t creations) {
    return dbl::L().loads.size() == loads && dbl::L().creations.size() == creations;
}

struct SpawnCase {
    const wchar_t* folder;
    const wchar_t* stem;
    std::vector<std::uint8_t> mdl, tex;
};

struct SpawnTimes {
    std::vector<double> first, idle, bare, cached, engine, host, logAppend;
    std::string why;
    std::uint32_t firstAllocs = 0, cachedAllocs = 0, stoppedAllocs = 0;
    std::vector<SIZE_T> firstSizes;
};

SpawnTimes TimeSpawns(const SpawnCase& c, int batches, bool withCached) {
    SpawnTimes r;
    const std::wstring dir = HostFolder(c.folder);
    const std::wstring base = dir + L"\\ModModels\\" + c.stem;
    if (!WriteWholeFile(base + L".mdl", c.mdl) || !WriteWholeFile(base + L".tex", c.tex)) {
        r.why = "cannot write the pair";
        return r;
    }
    constexpr int idleReps = 50;
    constexpr int cachedReps = 10;
    for (int b = 0; b < batches && r.why.empty(); ++b) {
        if (!StartSession(dir, r.why)) break;
        if (!EnsureOpen()) {
            r.why = "the menu did not open";
            break;
        }
        ForgetCalls();
        double first = 0, idle = 0, bare = 0;
        for (int k = 0; k < 3; ++k) {
            switch ((k + b) % 3) {
                case 0: {
                    gEngineSeconds = 0;
                    gHostSeconds = 0;
                    const AllocSnapshot s = Allocs();
                    const double t0 = qbench::Now();
                    Frame({VK_RETURN});
                    first = qbench::Now() - t0;
                    if (b == 0) {
                        r.firstAllocs = AllocsSince(s);
                        r.firstSizes = SizesSince(s);
                    }
                    r.engine.push_back(gEngineSeconds);
                    r.host.push_back(gHostSeconds);
                    first -= gHostSeconds;
                    break;
                }
                case 1: {
                    const double t0 = qbench::Now();
                    for (int i = 0; i < idleReps; ++i) dbl::RunFrame();
                    idle = (qbench::Now() - t0) / idleReps;
                    break;
                }
                default: {
                    const double t0 = qbench::Now();
                    const std::uint32_t n = BareRead(base + L".mdl") + BareRead(base + L".tex");
                    bare = qbench::Now() - t0;
                    if (n != c.mdl.size() + c.tex.size()) r.why = "a bare read came back short";
                    break;
                }
            }
        }
        if (!SpawnedAndLoaded(1, 1)) {
            r.why = "the first spawn did not load the pair and create one NPC";
            break;
        }
        r.first.push_back(first);
        r.idle.push_back(idle);
        r.bare.push_back(bare);
        if (withCached) {
            const AllocSnapshot s = Allocs();
            gHostSeconds = 0;
            const double t0 = qbench::Now();
            for (int i = 0; i < cachedReps; ++i) Frame({VK_RETURN});
            r.cached.push_back((qbench::Now() - t0 - gHostSeconds) / cachedReps);
            // The append that every report makes, bare, right after: the part of the cost that every report must pay.
            const double t1 = qbench::Now();
            for (int i = 0; i < cachedReps; ++i) BareLogAppend(dir + L"\\bench.log");
            r.logAppend.push_back((qbench::Now() - t1) / cachedReps);
            if (b == 0) r.cachedAllocs = AllocsSince(s);
            if (!SpawnedAndLoaded(1, 1 + cachedReps)) {
                r.why = "a cached spawn loaded again or created no NPC";
                break;
            }
            if (b == 0) {
                // Up to the level's limit of twelve; the next spawn stops before any read.
                Frame({VK_RETURN});
                const AllocSnapshot s2 = Allocs();
                Frame({VK_RETURN});
                r.stoppedAllocs = AllocsSince(s2);
            }
        }
        NoFaults(r.why);
    }
    return r;
}

void MeasureSpawns() {
    const std::string firstFigure = "spawn, first, typical pair (0.5 + 2 MiB): plug-in's work / two bare reads";
    const std::string cachedFigure = "spawn, cached, typical pair / first spawn";
    const std::string worstFigure = "spawn, first, worst-case pair (32 + 32 MiB): plug-in's work / two bare reads";
    const std::string heapFirst = "heap allocations: first spawn (sizes)";
    const std::string heapOther = "heap allocations: cached spawn, spawn stopped by the NPC limit";

    SpawnCase typical{L"typical", L"Typical", TypicalMdl(), PlainTex(0x200000, 8, false)};
    Note(Format("typical pair: MDL %u bytes, TEX %u bytes (plain, 8 textures)", static_cast<unsigned>(typical.mdl.size()),
                static_cast<unsigned>(typical.tex.size())));
    constexpr int batches = 21;
    const SpawnTimes t = TimeSpawns(typical, batches, true);
    if (!t.why.empty()) {
        NotMeasured(firstFigure, "<= 1.3", t.why);
        NotMeasured(cachedFigure, "< 0.01", t.why);
        NotMeasured(heapFirst, "2", t.why);
    } else {
        const int n = static_cast<int>(t.first.size());
        const double firstRatio = qbench::MedianOf(n, [&](int i) { return (t.first[i] - t.idle[i]) / t.bare[i]; });
        const double cachedRatio =
            qbench::MedianOf(n, [&](int i) { return (t.cached[i] - t.idle[i]) / (t.first[i] - t.idle[i]); });
        const double mf = qbench::Median(t.first), mi = qbench::Median(t.idle), mb = qbench::Median(t.bare),
                     mc = qbench::Median(t.cached), me = qbench::Median(t.engine), mh = qbench::Median(t.host),
                     ml = qbench::Median(t.logAppend);
        Note(Format("spawn, typical: first-spawn frame %s without the host's work (%s, of which the engine's load "
                    "%s), open frame %s, two bare reads %s, cached-spawn frame %s without the host's work; "
                    "one bare log append %s (%d sessions)",
                    Duration(mf).c_str(), Duration(mh).c_str(), Duration(me).c_str(), Duration(mi).c_str(),
                    Duration(mb).c_str(), Duration(mc).c_str(), Duration(ml).c_str(), n));
        const double cachedLessLog =
            qbench::MedianOf(n, [&](int i) { return (t.cached[i] - t.idle[i] - t.logAppend[i]) / (t.first[i] - t.idle[i]); });
        Note(Format("spawn, cached: without its one log append the ratio would be %.4f", cachedLessLog));
        Emit({firstFigure, Format("%.3f (%s / %s)", firstRatio, Duration(mf - mi).c_str(), Duration(mb).c_str()),
              "<= 1.3", Met(firstRatio <= 1.3)});
        Emit({cachedFigure, Format("%.4f (%s / %s)", cachedRatio, Duration(mc - mi).c_str(), Duration(mf - mi).c_str()),
              "< 0.01", Met(cachedRatio < 0.01)});
        const bool sizesRight = t.firstSizes.size() == 2 && t.firstSizes[0] == typical.mdl.size() &&
                                t.firstSizes[1] == typical.tex.size();
        std::string sizes;
        for (SIZE_T s : t.firstSizes) sizes += (sizes.empty() ? "" : ", ") + std::to_string(s);
        Emit({heapFirst, Format("%u (%s)", t.firstAllocs, sizes.c_str()), "2 (MDL, TEX sizes)",
              Met(t.firstAllocs == 2 && sizesRight)});
        Emit({heapOther, Format("%u + %u", t.cachedAllocs, t.stoppedAllocs), "0",
              Met(t.cachedAllocs + t.stoppedAllocs == 0)});
    }

    SpawnCase worst{L"worst", L"Worst", qelkit::BuildMdl(qelkit::WorstCaseMdlSpec()).bytes,
                    PlainTex(MaxFileBufferSize, 4096, true)};
    Note(Format("worst-case pair: MDL %u bytes, TEX %u bytes (plain, 4096 textures, the rest relocation entries)",
                static_cast<unsigned>(worst.mdl.size()), static_cast<unsigned>(worst.tex.size())));
    const SpawnTimes w = TimeSpawns(worst, 7, false);
    if (!w.why.empty()) {
        NotMeasured(worstFigure, "(none)", w.why);
    } else {
        const int n = static_cast<int>(w.first.size());
        const double ratio = qbench::MedianOf(n, [&](int i) { return (w.first[i] - w.idle[i]) / w.bare[i]; });
        const double mf = qbench::Median(w.first), mi = qbench::Median(w.idle), mb = qbench::Median(w.bare);
        Emit({worstFigure, Format("%.3f (%s / %s)", ratio, Duration(mf - mi).c_str(), Duration(mb).c_str()), "(none)",
              "-"});
    }
}

// The plug-in file: its size, and its static data from the section headers.
void MeasureFootprint() {
    const std::string sizeFigure = "Quenmarl.asi file size";
    const std::string dataFigure = "static data (.data + .bss)";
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
        NotMeasured(dataFigure, "(none)", "no PE header");
        return;
    }
    IMAGE_NT_HEADERS32 nt;
    std::memcpy(&nt, bytes.data() + peOffset, sizeof nt);
    const std::uint32_t sections = peOffset + 4 + sizeof(IMAGE_FILE_HEADER) + nt.FileHeader.SizeOfOptionalHeader;
    std::uint32_t data = 0, bss = 0;
    std::string list;
    for (std::uint32_t i = 0; i < nt.FileHeader.NumberOfSections; ++i) {
        const std::uint32_t at = sections + i * sizeof(IMAGE_SECTION_HEADER);
        if (at > fileSize - sizeof(IMAGE_SECTION_HEADER)) break;
        IMAGE_SECTION_HEADER s;
        std::memcpy(&s, bytes.data() + at, sizeof s);
        char name[9] = {};
        std::memcpy(name, s.Name, 8);
        list += Format("%s%s %u", list.empty() ? "" : ", ", name, static_cast<unsigned>(s.Misc.VirtualSize));
        if (std::strcmp(name, ".data") == 0) data += s.Misc.VirtualSize;
        if (std::strcmp(name, ".bss") == 0) bss += s.Misc.VirtualSize;
    }
    Note("sections (virtual sizes in bytes): " + list);
    Emit({dataFigure, Format("%u bytes (.data %u, .bss %u)", data + bss, data, bss), "(none)", "-"});
}

}  // namespace

int main(int argc, char** argv) {
    gPlugin = dbl::PluginPathFromArgs(argc, argv);
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    gRoot = std::wstring(temp) + L"quenmarl-bench";
    MakeFolder(gRoot);
    dbl::Boot();

    MeasureFootprint();
    MeasureFrames();
    MeasureListing();
    MeasureSpawns();
    if (!gOtherAllocatorsImported.empty()) {
        std::string names;
        for (const std::string& n : gOtherAllocatorsImported) names += (names.empty() ? "" : ", ") + n;
        Note("allocators imported besides HeapAlloc (counted in the heap figures): " + names);
    }
    return 0;
}
