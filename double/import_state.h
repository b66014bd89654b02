// The plug-in's imports as the double answers them: the keyboard, the foreground window, the
// module and memory calls, the code page, the debugger output and the file, search and heap
// calls, with the faults a test arms and the counters it reads (double/imports.cpp answers).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "double/addresses.h"

namespace dbl {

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

}  // namespace dbl
