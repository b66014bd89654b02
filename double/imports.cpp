// Replacements for the plug-in's imports: the keyboard, the foreground window, the
// executable's path, the debugger output and the build checks are answered from W().imports;
// file, search and heap calls pass through to the system unless a test arms a fault.

#include <algorithm>
#include <cstring>
#include <set>

#include "double/import_state.h"
#include "double/imports.h"
#include "double/world.h"

namespace dbl {
namespace {

Imports& I() { return W().imports; }

// Both window values are only handed out and compared here, so neither has to name a real window.
// They must differ from each other and from null, because FakeGetWindowThreadProcessId tells the
// cases apart by value.
constexpr std::uintptr_t kHostWindow = 0xC0FFEE0;
constexpr std::uintptr_t kOtherWindow = 0xBADF000;

// Holds the handles that FakeCreateFileW opened and FakeCloseHandle has not yet closed. The set is
// a function static outside W().imports, so resetting that state does not empty it.
std::set<HANDLE>& FileHandles() {
    static std::set<HANDLE> handles;
    return handles;
}

SHORT WINAPI FakeGetAsyncKeyState(int vk) {
    W().NoteImport("GetAsyncKeyState");
    Keyboard& k = I().keys;
    // Keys outside 0 to 255 would index past the Keyboard arrays, so they read as not pressed and
    // are not counted.
    if (vk < 0 || vk > 255) return 0;
    ++k.queries[vk];
    SHORT s = 0;
    // Bit 15 means held now, bit 0 pressed since the last query. A key pressed and kept down gives
    // 0x8001 on the first poll and 0x8000 on the next; a Tap gives 0x0001, then 0.
    if (k.down[vk]) s = static_cast<SHORT>(s | 0x8000);
    if (k.pressedSinceQuery[vk]) s = static_cast<SHORT>(s | 0x0001);
    // The query consumes the press, so each one is reported once. A further Press on a key still
    // down does not set it again.
    k.pressedSinceQuery[vk] = false;
    return s;
}

HWND WINAPI FakeGetForegroundWindow() {
    W().NoteImport("GetForegroundWindow");
    switch (I().front) {
        case Front::Host:
            return reinterpret_cast<HWND>(kHostWindow);
        case Front::Other:
            return reinterpret_cast<HWND>(kOtherWindow);
        case Front::None:
            return nullptr;
    }
    return nullptr;
}

DWORD WINAPI FakeGetWindowThreadProcessId(HWND window, LPDWORD pid) {
    W().NoteImport("GetWindowThreadProcessId");
    const auto w = reinterpret_cast<std::uintptr_t>(window);
    if (w == kHostWindow) {
        if (pid) *pid = GetCurrentProcessId();
        return 1;
    }
    if (w == kOtherWindow) {
        // Any id other than the caller's own will do: the offset makes the window belong to a
        // different process.
        if (pid) *pid = GetCurrentProcessId() + 4;
        return 2;
    }
    return 0;  // no window: the process id is left as it was
}

DWORD WINAPI FakeGetCurrentProcessId() {
    W().NoteImport("GetCurrentProcessId");
    return GetCurrentProcessId();
}

void WINAPI FakeOutputDebugStringA(LPCSTR text) {
    W().NoteImport("OutputDebugStringA");
    // A null text is stored as an empty string, since building a std::string from null is
    // undefined. Nothing is passed on to a real debugger.
    I().debug.emplace_back(text ? text : "");
}

HMODULE WINAPI FakeGetModuleHandleW(LPCWSTR name) {
    W().NoteImport("GetModuleHandleW");
    if (name == nullptr) return I().moduleHandle;
    return GetModuleHandleW(name);
}

// Windows semantics: at or above the buffer size the path is cut to size - 1 characters,
// terminated, and the result is the size.
DWORD WINAPI FakeGetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
    W().NoteImport("GetModuleFileNameW");
    if (module != nullptr) return GetModuleFileNameW(module, buffer, size);
    ++I().moduleFileNameCalls;
    const std::wstring& path = I().exePath;
    // This check must come first: with size 0, size - 1 would wrap round and the copy below would
    // run far past the buffer.
    if (size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Equality counts as too small because the terminator needs a place. A path of 10 characters
    // in a buffer of 10 yields 9 characters, a terminator and the result 10; a buffer of 11 takes
    // the whole path and also returns 10. The caller has to compare the result with its buffer
    // size.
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
    W().NoteImport("ReadProcessMemory");
    // Recorded before the fault check, so failed calls are listed too. Only the pointer `read` is
    // kept, not the count behind it, and it may dangle once the caller has returned.
    I().memoryReads.push_back({process, reinterpret_cast<std::uintptr_t>(address), size, read});
    if (I().readProcessMemoryFails) {
        SetLastError(ERROR_PARTIAL_COPY);
        return FALSE;
    }
    return ReadProcessMemory(process, address, buffer, size, read);
}

BOOL WINAPI FakeVirtualProtect(LPVOID address, SIZE_T size, DWORD protect, PDWORD old) {
    W().NoteImport("VirtualProtect");
    Imports& im = I();
    ++im.virtualProtectCalls;
    // The entry starts as a failure with previous protection 0. The two refusals below leave it
    // so, and only the system's answer overwrites it.
    im.protects.push_back({reinterpret_cast<std::uintptr_t>(address), size, protect, 0, FALSE});
    if (im.virtualProtectRefused && protect == PAGE_EXECUTE_READWRITE) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // A restore is recognised by the protection asked for, not by its place in the order of calls:
    // every request other than PAGE_EXECUTE_READWRITE fails while this is set.
    if (im.restoreProtectFails && protect != PAGE_EXECUTE_READWRITE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const BOOL ok = VirtualProtect(address, size, protect, old);
    im.protects.back().result = ok;
    if (ok && old) im.protects.back().previous = *old;
    return ok;
}

BOOL WINAPI FakeFlushInstructionCache(HANDLE process, LPCVOID address, SIZE_T size) {
    W().NoteImport("FlushInstructionCache");
    ++I().flushCalls;
    I().flushes.push_back({process, reinterpret_cast<std::uintptr_t>(address), size});
    // The armed failure sets no last error, so the caller sees whatever value was there before.
    if (I().flushFails) return FALSE;
    return FlushInstructionCache(process, address, size);
}

HANDLE WINAPI FakeCreateFileW(LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES sa, DWORD disposition,
                              DWORD flags, HANDLE templ) {
    W().NoteImport("CreateFileW");
    Imports& im = I();
    ++im.createFileCalls;
    // The five lists grow together and before the fault check, so one index describes one call,
    // failed calls included. The path is kept as the plug-in gave it, before any alias is applied.
    im.createFilePaths.emplace_back(path ? path : L"");
    im.createFileAccess.push_back(access);
    im.createFileShare.push_back(share);
    im.createFileDisposition.push_back(disposition);
    im.createFileFlags.push_back(flags);
    if (im.createFile.Fire()) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    const std::wstring real = ResolveAlias(path ? path : L"");
    // A null path is passed on as null, so the system and not the double decides how that call
    // fails.
    HANDLE h = CreateFileW(path ? real.c_str() : nullptr, access, share, sa, disposition, flags, templ);
    if (h != INVALID_HANDLE_VALUE) {
        FileHandles().insert(h);
        ++im.openHandles;
    }
    return h;
}

BOOL WINAPI FakeWriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED ov) {
    W().NoteImport("WriteFile");
    if (I().writeFile.Fire()) {
        if (written) *written = 0;
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return WriteFile(file, data, size, written, ov);
}

BOOL WINAPI FakeReadFile(HANDLE file, LPVOID data, DWORD size, LPDWORD read, LPOVERLAPPED ov) {
    W().NoteImport("ReadFile");
    Imports& im = I();
    ++im.readFileCalls;
    if (im.readFile.Fire()) {
        if (read) *read = 0;
        SetLastError(ERROR_READ_FAULT);
        return FALSE;
    }
    // Capping at the requested size keeps the subtraction below from wrapping. With size 100 and
    // shortReadBy 30 the system is asked for 70 bytes, and the rest stays in the file for the next
    // read; with shortReadBy 200 it is asked for 0.
    const DWORD shortBy = std::min<DWORD>(im.shortReadBy, size);
    // The shortfall serves one read. A read failed by the fault above returns earlier and leaves
    // it for the next.
    im.shortReadBy = 0;
    return ReadFile(file, data, size - shortBy, read, ov);
}

BOOL WINAPI FakeGetFileSizeEx(HANDLE file, PLARGE_INTEGER size) {
    W().NoteImport("GetFileSizeEx");
    if (I().getFileSize.Fire()) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    // Only the reported size changes. Reads still go to the real file, so a test can make size and
    // content disagree.
    if (I().fileSizeOverride >= 0) {
        size->QuadPart = I().fileSizeOverride;
        return TRUE;
    }
    return GetFileSizeEx(file, size);
}

LPVOID WINAPI FakeHeapAlloc(HANDLE heap, DWORD flags, SIZE_T size) {
    W().NoteImport("HeapAlloc");
    Imports& im = I();
    im.heapAllocSizes.push_back(size);
    // The size is recorded before this point and the allocation counted after it. With skip 2 and
    // count 1, three calls leave three sizes but heapAllocs at 2. HeapAlloc sets no last error on
    // failure, so none is set here.
    if (im.heapAlloc.Fire()) return nullptr;
    ++im.heapAllocs;
    return HeapAlloc(heap, flags, size);
}

BOOL WINAPI FakeHeapFree(HANDLE heap, DWORD flags, LPVOID p) {
    W().NoteImport("HeapFree");
    ++I().heapFrees;
    return HeapFree(heap, flags, p);
}

// Renames a search result in place. The comparison is exact, including case, and the first usable
// entry wins. A reported name must leave room for the terminator in cFileName, so one of MAX_PATH
// characters or more is passed over.
void ReportName(LPWIN32_FIND_DATAW data) {
    for (const auto& [real, reported] : I().reportedNames)
        if (real == data->cFileName && reported.size() < MAX_PATH) {
            std::memcpy(data->cFileName, reported.c_str(), (reported.size() + 1) * sizeof(wchar_t));
            return;
        }
}

HANDLE WINAPI FakeFindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
    W().NoteImport("FindFirstFileW");
    I().findPatterns.emplace_back(pattern ? pattern : L"");
    if (I().findFirst.Fire()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    const std::wstring real = ResolveAlias(pattern ? pattern : L"");
    HANDLE h = FindFirstFileW(pattern ? real.c_str() : nullptr, data);
    if (h != INVALID_HANDLE_VALUE) {
        ++I().openFinds;
        ReportName(data);
    }
    return h;
}

BOOL WINAPI FakeFindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data) {
    W().NoteImport("FindNextFileW");
    if (I().findNext.Fire()) {
        // This error differs from ERROR_NO_MORE_FILES, which the system sets at the normal end of
        // a search, so a caller can tell a broken search from a finished one.
        SetLastError(ERROR_UNEXP_NET_ERR);
        return FALSE;
    }
    const BOOL ok = FindNextFileW(find, data);
    if (ok) ReportName(data);
    return ok;
}

BOOL WINAPI FakeFindClose(HANDLE find) {
    W().NoteImport("FindClose");
    // Counted down whatever the system answers, so an extra close takes the count below zero.
    --I().openFinds;
    return FindClose(find);
}

BOOL WINAPI FakeCloseHandle(HANDLE h) {
    W().NoteImport("CloseHandle");
    auto& handles = FileHandles();
    auto it = handles.find(h);
    if (it != handles.end()) {
        // Once erased, the same value closed again counts as a foreign close, and a handle value
        // that the system reuses for something else is not mistaken for a file.
        handles.erase(it);
        --I().openHandles;
    } else {
        ++I().foreignCloses;
    }
    return CloseHandle(h);
}

// The system's ANSI code page with the parameter rules Windows documents: for UTF-8 only the
// flag WC_ERR_INVALID_CHARS and no default character; for the other code pages no
// WC_ERR_INVALID_CHARS. Wine accepts every combination, so the rules are checked here.
int WINAPI FakeWideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int length, LPSTR out, int size,
                                   LPCSTR defaultChar, LPBOOL usedDefault) {
    W().NoteImport("WideCharToMultiByte");
    // Both symbolic code pages become the configured one, so the rules below and the conversion
    // follow the test's setting and not the machine's. An explicit code page is kept.
    const UINT cp = codePage == CP_ACP || codePage == CP_THREAD_ACP ? I().ansiCodePage : codePage;
    if (cp == CP_UTF8) {
        if ((flags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) != 0) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        if (defaultChar != nullptr || usedDefault != nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        if (flags & WC_ERR_INVALID_CHARS) {
            // An unpaired surrogate has no UTF-8 form.
            const int n = length < 0 ? lstrlenW(text) : length;
            for (int i = 0; i < n; ++i) {
                const wchar_t c = text[i];
                const bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
                // A high surrogate followed by a low one is a valid pair, and both are skipped:
                // D83D DE00 passes, while D83D 0041 or a lone DE00 fails. The bound on i + 1 keeps
                // the look-ahead inside the text, so a high surrogate at the very end also fails.
                if (high && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                    ++i;
                    continue;
                }
                if (high || low) {
                    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                    return 0;
                }
            }
        }
        return WideCharToMultiByte(CP_UTF8, flags, text, length, out, size, nullptr, nullptr);
    }
    if (flags & WC_ERR_INVALID_CHARS) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    return WideCharToMultiByte(cp, flags, text, length, out, size, defaultChar, usedDefault);
}

// The casts to void* drop the signatures, so the compiler cannot check them. Each function must
// keep the calling convention and parameters of the import it replaces, and each name its exact
// spelling, because ReplacementFor compares case-sensitively.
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
    {"WideCharToMultiByte", reinterpret_cast<void*>(&FakeWideCharToMultiByte)},
};

}  // namespace

const Replacement* Replacements(std::size_t& count) {
    count = sizeof kReplacements / sizeof kReplacements[0];
    return kReplacements;
}

// Gives null for an import that has no entry in the table. `name` itself must not be null, since
// it goes straight to strcmp.
void* ReplacementFor(const char* name) {
    for (const Replacement& r : kReplacements)
        if (std::strcmp(r.name, name) == 0) return r.fn;
    return nullptr;
}

}  // namespace dbl
