// The host double: a simulated supported host build for running Quenmarl.asi without the
// game. The executable's image sits at 0x400000 and carries the build's fingerprint; a jump
// stub at every host function address leads to the double's implementation; a world model
// records every call. See docs/host-double.md.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

namespace dbl {

// The supported build as the double knows it: its fingerprint, the frame call site and the
// host data items at their fixed addresses (the host functions' addresses are in the stub
// table, stubs.cpp). The plug-in states the same facts in host/addresses.h, on its own;
// tests/wine/layout_test.cpp holds the two statements equal.
namespace addr {
constexpr std::uintptr_t kImageBase = 0x400000;
constexpr std::uintptr_t kTitleMarker = 0x63BC93;
constexpr char kTitleMarkerText[4] = {'Q', 'o', 'r', 'v'};
constexpr std::uint32_t kTimeDateStamp = 0x4992F67C, kSizeOfImage = 0x3D9000;
constexpr std::uintptr_t kFrameCallSite = 0x5455AE;
constexpr std::uint32_t kFrameCallDisplacement = 0xFFF9BB9D;  // call 0x4E1150, the host's frame function
constexpr std::uintptr_t kPlayer = 0x789490, kTemplateList = 0x757608, kLoadContext = 0x7897B0, kAiRoster = 0x6E5FF0,
                         kPackRegistry = 0x6E5968, kPackSlots = 0x6E5C78, kAiManager = 0x6E5F78, kAiCount = 0x6E61B4;
constexpr std::uint32_t kPackSlotCount = 32;
}  // namespace addr

// ---- Recorded host calls -------------------------------------------------------------
struct Arg {
    enum Kind { Int, Float, Str, Ptr } kind = Int;
    std::int64_t i = 0;  // Int, and Ptr as an address
    float f = 0;         // Float
    std::string s;       // Str
    static Arg OfInt(std::int64_t v) {
        Arg a;
        a.kind = Int;
        a.i = v;
        return a;
    }
    static Arg OfFloat(float v) {
        Arg a;
        a.kind = Float;
        a.f = v;
        return a;
    }
    static Arg OfStr(const char* v) {
        Arg a;
        a.kind = Str;
        a.s = v ? v : "";
        a.i = v ? 1 : 0;
        return a;
    }
    static Arg OfPtr(const void* v) {
        Arg a;
        a.kind = Ptr;
        a.i = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(v));
        return a;
    }
};

struct Call {
    std::string fn;
    std::vector<Arg> args;
    std::uint32_t frame = 0;  // the frame during which it happened (0 before the first)
    bool returns = false;     // the function answers a value (false for the void ones)
    Arg result;               // what it answered, when `returns`
};

// ---- Imports of the plug-in that the double controls ----------------------------------
enum class Front { Host, Other, None };

struct Keyboard {
    bool down[256] = {};
    bool pressedSinceQuery[256] = {};
    std::uint32_t queries[256] = {};  // GetAsyncKeyState calls per key
    void Press(int vk) {
        if (!down[vk]) pressedSinceQuery[vk] = true;
        down[vk] = true;
    }
    void Release(int vk) { down[vk] = false; }
    void Tap(int vk) { pressedSinceQuery[vk] = true; }  // down and up again between two polls
};

// A fault that a test arms on one import: fail the next `count` calls after `skip` calls.
struct Fault {
    std::uint32_t skip = 0;
    std::uint32_t count = 0;
    bool Fire() {
        if (skip > 0) {
            --skip;
            return false;
        }
        if (count > 0) {
            --count;
            return true;
        }
        return false;
    }
};

struct Imports {
    // Window and process.
    Front front = Front::Host;
    Keyboard keys;
    // Module and memory.
    HMODULE moduleHandle = reinterpret_cast<HMODULE>(addr::kImageBase);
    std::wstring exePath;  // what GetModuleFileNameW(NULL) reports
    bool readProcessMemoryFails = false;
    bool virtualProtectRefused = false;  // refuses PAGE_EXECUTE_READWRITE
    std::uint32_t virtualProtectCalls = 0;
    std::uint32_t flushCalls = 0;
    // Every call of the three memory functions with its arguments, in order.
    struct ProtectCall {
        std::uintptr_t address;
        SIZE_T size;
        DWORD protect;
        DWORD previous;
        BOOL result;
    };
    struct FlushCall {
        HANDLE process;
        std::uintptr_t address;
        SIZE_T size;
    };
    struct ReadMemoryCall {
        HANDLE process;
        std::uintptr_t address;
        SIZE_T size;
        const SIZE_T* read;
    };
    std::vector<ProtectCall> protects;
    std::vector<FlushCall> flushes;
    std::vector<ReadMemoryCall> memoryReads;
    std::uint32_t moduleFileNameCalls = 0;  // GetModuleFileNameW with a null module
    // The system's ANSI code page as WideCharToMultiByte sees it for CP_ACP and the engine for
    // the paths it opens: 1252, or 65001 (the UTF-8 option of current Windows). The parameter
    // rules that Windows documents for each are checked here (Wine accepts more).
    UINT ansiCodePage = 1252;
    // Names the folder search reports in place of a file's real name (first: the real name),
    // for names that this file system cannot hold, such as an unpaired surrogate.
    std::vector<std::pair<std::wstring, std::wstring>> reportedNames;
    bool restoreProtectFails = false;  // the second VirtualProtect call fails
    bool flushFails = false;
    // Debugger output, each OutputDebugStringA call as one string.
    std::vector<std::string> debug;
    // Files, search and heap: faults and counters.
    Fault createFile, writeFile, readFile, getFileSize, heapAlloc, findFirst, findNext;
    std::uint32_t shortReadBy = 0;  // the next ReadFile reports this many bytes fewer
    std::uint32_t heapAllocs = 0, heapFrees = 0, createFileCalls = 0, readFileCalls = 0;
    std::vector<std::wstring> createFilePaths;
    std::vector<std::wstring> findPatterns;
    std::vector<DWORD> createFileAccess, createFileShare, createFileDisposition, createFileFlags;
    std::vector<SIZE_T> heapAllocSizes;  // every HeapAlloc request, failed ones included
    long long fileSizeOverride = -1;     // when >= 0, GetFileSizeEx reports this size
    std::int32_t openHandles = 0;        // file handles opened by the plug-in and not closed
    std::int32_t openFinds = 0;          // searches started and not closed
    std::uint32_t foreignCloses = 0;     // CloseHandle on a handle the plug-in did not open here
    // A folder that stands in for another: a path at or under `from` (compared without regard
    // to case, as Windows compares paths) is opened and searched under `to` instead, by the
    // plug-in's file and search imports and by the engine. Empty `from`: no alias.
    struct {
        std::wstring from, to;
    } folderAlias;
};

// The path that the file and search functions really use for `path` (see folderAlias).
std::wstring ResolveAlias(const std::wstring& path);

// ---- The world ------------------------------------------------------------------------
struct World {
    std::vector<Call> calls;          // every host call, in order (frame function included)
    std::vector<std::string> faults;  // calling-convention and contract violations seen by the double
    std::uint32_t frame = 0;          // frames driven so far
    Imports imports;
    // Within the frame being run: calls of host functions and imports so far, and of
    // HostFrameFunction. The host's frame function must come first and exactly once.
    std::uint32_t frameEvents = 0;
    std::uint32_t frameFunctionCalls = 0;
    bool inFrame = false;
    const char* lastImport = nullptr;  // the plug-in's last import call, for crash reports

    // Appends a call and returns its index, for Returned().
    std::size_t Record(const char* fn, std::vector<Arg> args) {
        ++frameEvents;
        calls.push_back({fn, std::move(args), frame, false, {}});
        return calls.size() - 1;
    }
    // Notes what call `index` answered and hands the value back, for `return Returned(k, v);`.
    template <typename T>
    T Returned(std::size_t index, T value) {
        Arg a;
        if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>)
            a = Arg::OfPtr(value);
        else
            a = Arg::OfInt(static_cast<std::int64_t>(value));
        calls[index].returns = true;
        calls[index].result = a;
        return value;
    }
    void NoteImport(const char* fn) {
        ++frameEvents;
        lastImport = fn;
    }
    void Fault(const std::string& what) { faults.push_back(what); }
    std::vector<Call> CallsOf(const std::string& fn) const;
    std::size_t CountOf(const std::string& fn) const;
};

World& W();

// The object that the host's frame code passes in ECX.
void* FrameObject();

// ---- Start-up, fingerprint and the plug-in --------------------------------------------
// Idempotent: writes the stubs and the fingerprint into the host image range, moves the PE
// header to kHostPeHeaderOffset, installs the crash handler and protects the image as loaded.
void Boot();
// Puts the build's fingerprint back: marker, time stamp, image size, call site bytes.
void WriteFingerprint();
// Resets the world and every world part to its start state (host data included).
void ResetWorld();

struct LoadOptions {
    // Away from its preferred base, as Windows loads a module marked DYNAMIC_BASE (Wine loads it
    // at that base when the range is free): a value that the relocations miss then fails.
    bool relocate = true;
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
// A Unix path as Wine's Z: drive sees it ("/home/a" -> "Z:\\home\\a"); a relative path gets
// backslashes; a Windows path stays as it is.
std::wstring ToWindowsPath(const std::wstring& path);
std::wstring ToWindowsPath(const std::string& path);

// ---- Frames ---------------------------------------------------------------------------
// Executes the host's frame call site once with ECX = the frame object, checking that ESP,
// the callee-saved registers, the direction flag, the x87 control word and stack, and the
// MXCSR control bits come back as the host set them, and that HostFrameFunction ran once,
// first. A crash inside fails the test with its address and the last host call.
void RunFrame();

// The CPU state that the host sets before it enters the plug-in: unusual but legal, so a
// plug-in that resets it shows (x87 precision at 24 bits, as games run, and flush-to-zero).
constexpr std::uint16_t kHostX87ControlWord = 0x007F;
constexpr std::uint32_t kHostMxcsr = 0x9F80;
// Calls `fn` (cdecl, or thiscall with `ecx`) as the host calls the plug-in, with the checks of
// RunFrame on return; `what` names the call in the faults.
void EnterPlugin(const char* what, void* fn, void* ecx = nullptr);

// ---- Host memory helpers --------------------------------------------------------------
template <typename T>
T& At(std::uintptr_t address) {
    return *reinterpret_cast<T*>(address);
}
std::uint32_t Read32(std::uintptr_t address);
void Write32(std::uintptr_t address, std::uint32_t value);  // through WriteHost

// Bytes of the whole host image range (0x401000..0x7D9000) for before/after comparisons;
// a page that is not readable reads as 0xEE bytes.
std::vector<std::uint8_t> SnapshotHostRange();
constexpr std::uintptr_t kHostRangeBegin = addr::kImageBase + 0x1000;  // after the headers' page
constexpr std::uintptr_t kHostRangeEnd = addr::kImageBase + addr::kSizeOfImage;
// The host image's sections, protected as a loaded image is: header and read-only data
// read-only, code execute-read, data read-write.
constexpr std::uintptr_t kHostCodeBegin = 0x401000, kHostCodeEnd = 0x600000;
constexpr std::uintptr_t kHostReadOnlyEnd = 0x6E5000;  // read-only data from kHostCodeEnd
// The header's own offset of the PE header (e_lfanew), as a common linker writes it.
constexpr std::uint32_t kHostPeHeaderOffset = 0xF0;
std::uintptr_t PeHeader();
// Puts the section protections back (ResetWorld does this).
void ProtectHostImage();
// The protection of the page holding `address`, as VirtualQuery reports it.
DWORD HostProtection(std::uintptr_t address);
// Sets the protection of the pages holding [address, address + size).
void SetHostProtection(std::uintptr_t address, std::size_t size, DWORD protect);
// Writes host memory whatever its protection, which it leaves as it was.
void WriteHost(std::uintptr_t address, const void* bytes, std::size_t size);
void Write8(std::uintptr_t address, std::uint8_t value);

// Text helpers.
std::string Narrow(const std::wstring& w);
std::wstring Widen(const std::string& s);

}  // namespace dbl
