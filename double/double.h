// The host double: a simulated supported host build for running Quenmarl.asi without the
// game. The executable's image sits at 0x400000 and carries the build's fingerprint; a jump
// stub at every host function address leads to the double's implementation; a world model
// records every call. See docs/host-double.md.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace dbl {

// The supported build as the double knows it: its fingerprint, the frame call site and the
// host data items at their fixed addresses (the host functions' addresses are in the stub
// table, stubs.cpp). The plug-in states the same facts in host/host.h, on its own;
// tests/wine/layout_test.cpp holds the two statements equal.
namespace addr {
constexpr std::uintptr_t ImageBase = 0x400000;
constexpr std::uintptr_t TitleMarker = 0x63BC93;
constexpr char TitleMarkerText[4] = {'Q', 'o', 'r', 'v'};
constexpr std::uint32_t TimeDateStamp = 0x4992F67C, SizeOfImage = 0x3D9000;
constexpr std::uintptr_t FrameCallSite = 0x5455AE;
constexpr std::uint32_t FrameCallDisplacement = 0xFFF9BB9D;  // call 0x4E1150, the host's frame function
constexpr std::uintptr_t Player = 0x789490, TemplateList = 0x757608, LoadContext = 0x7897B0, AiRoster = 0x6E5FF0,
                         PackRegistry = 0x6E5968, PackSlots = 0x6E5C78, AiManager = 0x6E5F78, AiCount = 0x6E61B4;
constexpr std::uint32_t PackSlotCount = 32;
constexpr unsigned EntityVirtualOp = 25;  // the slot of the entity's table that the spawn calls
}  // namespace addr

// ---- Recorded host calls -------------------------------------------------------------
struct Arg {
    enum Kind { Int, Float, Str, Ptr } kind = Int;
    std::int64_t i = 0;  // Int, and Ptr as an address
    float f = 0;         // Float
    std::string s;       // Str
    static Arg OfInt(std::int64_t v) { Arg a; a.kind = Int; a.i = v; return a; }
    static Arg OfFloat(float v) { Arg a; a.kind = Float; a.f = v; return a; }
    static Arg OfStr(const char* v) { Arg a; a.kind = Str; a.s = v ? v : ""; a.i = v ? 1 : 0; return a; }
    static Arg OfPtr(const void* v) { Arg a; a.kind = Ptr; a.i = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(v)); return a; }
};

struct Call {
    std::string fn;
    std::vector<Arg> args;
    std::uint32_t frame = 0;  // the frame during which it happened (0 before the first)
};

// ---- Imports of the plug-in that the double controls ----------------------------------
enum class Front { Host, Other, None };

struct Keyboard {
    bool down[256] = {};
    bool pressedSinceQuery[256] = {};
    std::uint32_t queries[256] = {};  // GetAsyncKeyState calls per key
    void Press(int vk) { if (!down[vk]) pressedSinceQuery[vk] = true; down[vk] = true; }
    void Release(int vk) { down[vk] = false; }
    void Tap(int vk) { pressedSinceQuery[vk] = true; }  // down and up again between two polls
};

// A fault that a test arms on one import: fail the next `count` calls after `skip` calls.
struct Fault {
    std::uint32_t skip = 0;
    std::uint32_t count = 0;
    bool Fire() {
        if (skip > 0) { --skip; return false; }
        if (count > 0) { --count; return true; }
        return false;
    }
};

struct Imports {
    // Window and process.
    Front front = Front::Host;
    Keyboard keys;
    // Module and memory.
    HMODULE moduleHandle = reinterpret_cast<HMODULE>(addr::ImageBase);
    std::wstring exePath;                 // what GetModuleFileNameW(NULL) reports
    bool readProcessMemoryFails = false;
    bool virtualProtectRefused = false;   // refuses PAGE_EXECUTE_READWRITE
    std::uint32_t virtualProtectCalls = 0;
    std::uint32_t flushCalls = 0;
    bool restoreProtectFails = false;     // the second VirtualProtect call fails
    bool flushFails = false;
    // Debugger output, each OutputDebugStringA call as one string.
    std::vector<std::string> debug;
    // Files, search and heap: faults and counters.
    Fault createFile, writeFile, readFile, getFileSize, heapAlloc, findFirst, findNext;
    std::uint32_t shortReadBy = 0;        // the next ReadFile reports this many bytes fewer
    std::uint32_t heapAllocs = 0, heapFrees = 0, createFileCalls = 0, readFileCalls = 0;
    std::vector<std::wstring> createFilePaths;
    std::vector<std::wstring> findPatterns;
    std::vector<DWORD> createFileAccess, createFileShare, createFileDisposition, createFileFlags;
    std::vector<SIZE_T> heapAllocSizes;   // every HeapAlloc request, failed ones included
    long long fileSizeOverride = -1;      // when >= 0, GetFileSizeEx reports this size
    std::int32_t openHandles = 0;         // file handles opened by the plug-in and not closed
    std::int32_t openFinds = 0;           // searches started and not closed
    std::uint32_t foreignCloses = 0;      // CloseHandle on a handle the plug-in did not open here
};

// ---- The world ------------------------------------------------------------------------
struct World {
    std::vector<Call> calls;         // every host call, in order (frame function included)
    std::vector<std::string> faults; // calling-convention and contract violations seen by the double
    std::uint32_t frame = 0;         // frames driven so far
    Imports imports;

    void Record(const char* fn, std::vector<Arg> args) { calls.push_back({fn, std::move(args), frame}); }
    void Fault(const std::string& what) { faults.push_back(what); }
    std::vector<Call> CallsOf(const std::string& fn) const;
    std::size_t CountOf(const std::string& fn) const;
};

World& W();

// The object that the host's frame code passes in ECX.
void* FrameObject();

// ---- Start-up, fingerprint and the plug-in --------------------------------------------
// Idempotent: maps the host image range writable and executable, writes the stubs.
void Boot();
// Puts the build's fingerprint back: marker, time stamp, image size, call site bytes.
void WriteFingerprint();
// Resets the world and every world part to its start state (host data included).
void ResetWorld();

struct LoadOptions {
    bool relocate = false;  // load the plug-in away from its preferred base
};
// Loads the plug-in afresh (unloading any earlier one) and replaces its imports.
// Returns false (and records why in W().faults) when it cannot.
bool LoadPlugin(const std::wstring& path, const LoadOptions& options = {});
void UnloadPlugin();
HMODULE PluginModule();
std::uintptr_t PluginPreferredBase();
void CallInitializeASI();
// Calls InitializeASI; true when that call sent the install line to the debugger output.
bool InstallPlugin();
// Points the module's import slot of `function` (imported by name) at `replacement` and
// returns what the slot held, or null when the module does not import it.
void* RedirectImport(HMODULE module, const char* function, void* replacement);
// Names the plug-in imports, as "DLL!Function".
std::vector<std::string> PluginImports();
std::vector<std::string> PluginExports();
// The plug-in's path from the command line (--plugin=PATH) or QUENMARL_ASI.
std::wstring PluginPathFromArgs(int argc, char** argv);
std::wstring ToWindowsPath(const std::string& path);

// ---- Frames ---------------------------------------------------------------------------
// Executes the host's frame call site once with ECX = the frame object, checking that ESP
// and the callee-saved registers come back unchanged.
void RunFrame();

// ---- Host memory helpers --------------------------------------------------------------
template <typename T>
T& At(std::uintptr_t address) { return *reinterpret_cast<T*>(address); }
std::uint32_t Read32(std::uintptr_t address);
void Write32(std::uintptr_t address, std::uint32_t value);

// Bytes of the whole host image range (0x401000..0x7D9000) for before/after comparisons.
std::vector<std::uint8_t> SnapshotHostRange();
constexpr std::uintptr_t HostRangeBegin = addr::ImageBase + 0x1000;  // after the headers' page
constexpr std::uintptr_t HostRangeEnd = addr::ImageBase + addr::SizeOfImage;
std::uintptr_t PeHeader();

// Text helpers.
std::string Narrow(const std::wstring& w);
std::wstring Widen(const std::string& s);

}  // namespace dbl
