// Replacements for the plug-in's imports: the keyboard, the foreground window, the
// executable's path, the debugger output and the build checks are answered from W().imports;
// file, search and heap calls pass through to the system unless a test arms a fault.

#include <algorithm>
#include <cstring>
#include <set>

#include "double.h"
#include "imports.h"

namespace dbl {
namespace {

Imports& I() { return W().imports; }

constexpr std::uintptr_t kHostWindow = 0xC0FFEE0;
constexpr std::uintptr_t kOtherWindow = 0xBADF000;

std::set<HANDLE>& FileHandles() {
    static std::set<HANDLE> handles;
    return handles;
}

SHORT WINAPI FakeGetAsyncKeyState(int vk) {
    Keyboard& k = I().keys;
    if (vk < 0 || vk > 255) return 0;
    ++k.queries[vk];
    SHORT s = 0;
    if (k.down[vk]) s = static_cast<SHORT>(s | 0x8000);
    if (k.pressedSinceQuery[vk]) s = static_cast<SHORT>(s | 0x0001);
    k.pressedSinceQuery[vk] = false;
    return s;
}

HWND WINAPI FakeGetForegroundWindow() {
    switch (I().front) {
        case Front::Host: return reinterpret_cast<HWND>(kHostWindow);
        case Front::Other: return reinterpret_cast<HWND>(kOtherWindow);
        case Front::None: return nullptr;
    }
    return nullptr;
}

DWORD WINAPI FakeGetWindowThreadProcessId(HWND window, LPDWORD pid) {
    const auto w = reinterpret_cast<std::uintptr_t>(window);
    if (w == kHostWindow) {
        if (pid) *pid = GetCurrentProcessId();
        return 1;
    }
    if (w == kOtherWindow) {
        if (pid) *pid = GetCurrentProcessId() + 4;
        return 2;
    }
    return 0;  // no window: the process id is left as it was
}

DWORD WINAPI FakeGetCurrentProcessId() { return GetCurrentProcessId(); }

void WINAPI FakeOutputDebugStringA(LPCSTR text) { I().debug.emplace_back(text ? text : ""); }

HMODULE WINAPI FakeGetModuleHandleW(LPCWSTR name) {
    if (name == nullptr) return I().moduleHandle;
    return GetModuleHandleW(name);
}

// Windows semantics: at or above the buffer size the path is cut to size - 1 characters,
// terminated, and the result is the size.
DWORD WINAPI FakeGetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
    if (module != nullptr) return GetModuleFileNameW(module, buffer, size);
    const std::wstring& path = I().exePath;
    if (size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (path.size() >= size) {
        std::memcpy(buffer, path.data(), (size - 1) * sizeof(wchar_t));
        buffer[size - 1] = L'\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(buffer, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
    return static_cast<DWORD>(path.size());
}

BOOL WINAPI FakeReadProcessMemory(HANDLE process, LPCVOID address, LPVOID buffer, SIZE_T size, SIZE_T* read) {
    if (I().readProcessMemoryFails) {
        SetLastError(ERROR_PARTIAL_COPY);
        return FALSE;
    }
    return ReadProcessMemory(process, address, buffer, size, read);
}

BOOL WINAPI FakeVirtualProtect(LPVOID address, SIZE_T size, DWORD protect, PDWORD old) {
    Imports& im = I();
    ++im.virtualProtectCalls;
    if (im.virtualProtectRefused && protect == PAGE_EXECUTE_READWRITE) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (im.restoreProtectFails && protect != PAGE_EXECUTE_READWRITE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return VirtualProtect(address, size, protect, old);
}

BOOL WINAPI FakeFlushInstructionCache(HANDLE process, LPCVOID address, SIZE_T size) {
    ++I().flushCalls;
    if (I().flushFails) return FALSE;
    return FlushInstructionCache(process, address, size);
}

HANDLE WINAPI FakeCreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                              DWORD flags, HANDLE templ) {
    Imports& im = I();
    ++im.createFileCalls;
    im.createFilePaths.emplace_back(path ? path : L"");
    im.createFileAccess.push_back(access);
    im.createFileShare.push_back(share);
    im.createFileDisposition.push_back(disposition);
    im.createFileFlags.push_back(flags);
    if (im.createFile.Fire()) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = CreateFileW(path, access, share, sa, disposition, flags, templ);
    if (h != INVALID_HANDLE_VALUE) {
        FileHandles().insert(h);
        ++im.openHandles;
    }
    return h;
}

BOOL WINAPI FakeWriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED ov) {
    if (I().writeFile.Fire()) {
        if (written) *written = 0;
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return WriteFile(file, data, size, written, ov);
}

BOOL WINAPI FakeReadFile(HANDLE file, LPVOID data, DWORD size, LPDWORD read, LPOVERLAPPED ov) {
    Imports& im = I();
    ++im.readFileCalls;
    if (im.readFile.Fire()) {
        if (read) *read = 0;
        SetLastError(ERROR_READ_FAULT);
        return FALSE;
    }
    const DWORD shortBy = std::min<DWORD>(im.shortReadBy, size);
    im.shortReadBy = 0;
    return ReadFile(file, data, size - shortBy, read, ov);
}

BOOL WINAPI FakeGetFileSizeEx(HANDLE file, PLARGE_INTEGER size) {
    if (I().getFileSize.Fire()) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    if (I().fileSizeOverride >= 0) {
        size->QuadPart = I().fileSizeOverride;
        return TRUE;
    }
    return GetFileSizeEx(file, size);
}

LPVOID WINAPI FakeHeapAlloc(HANDLE heap, DWORD flags, SIZE_T size) {
    Imports& im = I();
    im.heapAllocSizes.push_back(size);
    if (im.heapAlloc.Fire()) return nullptr;
    ++im.heapAllocs;
    return HeapAlloc(heap, flags, size);
}

BOOL WINAPI FakeHeapFree(HANDLE heap, DWORD flags, LPVOID p) {
    ++I().heapFrees;
    return HeapFree(heap, flags, p);
}

HANDLE WINAPI FakeFindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
    I().findPatterns.emplace_back(pattern ? pattern : L"");
    if (I().findFirst.Fire()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE h = FindFirstFileW(pattern, data);
    if (h != INVALID_HANDLE_VALUE) ++I().openFinds;
    return h;
}

BOOL WINAPI FakeFindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data) {
    if (I().findNext.Fire()) {
        SetLastError(ERROR_UNEXP_NET_ERR);
        return FALSE;
    }
    return FindNextFileW(find, data);
}

BOOL WINAPI FakeFindClose(HANDLE find) {
    --I().openFinds;
    return FindClose(find);
}

BOOL WINAPI FakeCloseHandle(HANDLE h) {
    auto& handles = FileHandles();
    auto it = handles.find(h);
    if (it != handles.end()) {
        handles.erase(it);
        --I().openHandles;
    } else {
        ++I().foreignCloses;
    }
    return CloseHandle(h);
}

const Replacement kReplacements[] = {
    {"GetAsyncKeyState", reinterpret_cast<void*>(&FakeGetAsyncKeyState)},
    {"GetForegroundWindow", reinterpret_cast<void*>(&FakeGetForegroundWindow)},
    {"GetWindowThreadProcessId", reinterpret_cast<void*>(&FakeGetWindowThreadProcessId)},
    {"GetCurrentProcessId", reinterpret_cast<void*>(&FakeGetCurrentProcessId)},
    {"OutputDebugStringA", reinterpret_cast<void*>(&FakeOutputDebugStringA)},
    {"GetModuleHandleW", reinterpret_cast<void*>(&FakeGetModuleHandleW)},
    {"GetModuleFileNameW", reinterpret_cast<void*>(&FakeGetModuleFileNameW)},
    {"ReadProcessMemory", reinterpret_cast<void*>(&FakeReadProcessMemory)},
    {"VirtualProtect", reinterpret_cast<void*>(&FakeVirtualProtect)},
    {"FlushInstructionCache", reinterpret_cast<void*>(&FakeFlushInstructionCache)},
    {"CreateFileW", reinterpret_cast<void*>(&FakeCreateFileW)},
    {"WriteFile", reinterpret_cast<void*>(&FakeWriteFile)},
    {"ReadFile", reinterpret_cast<void*>(&FakeReadFile)},
    {"GetFileSizeEx", reinterpret_cast<void*>(&FakeGetFileSizeEx)},
    {"HeapAlloc", reinterpret_cast<void*>(&FakeHeapAlloc)},
    {"HeapFree", reinterpret_cast<void*>(&FakeHeapFree)},
    {"FindFirstFileW", reinterpret_cast<void*>(&FakeFindFirstFileW)},
    {"FindNextFileW", reinterpret_cast<void*>(&FakeFindNextFileW)},
    {"FindClose", reinterpret_cast<void*>(&FakeFindClose)},
    {"CloseHandle", reinterpret_cast<void*>(&FakeCloseHandle)},
};

}  // namespace

const Replacement* Replacements(std::size_t& count) {
    count = sizeof kReplacements / sizeof kReplacements[0];
    return kReplacements;
}

void* FindReplacement(const char* name) {
    for (const Replacement& r : kReplacements)
        if (std::strcmp(r.name, name) == 0) return r.fn;
    return nullptr;
}

}  // namespace dbl
