// The entry point: checks the host build, derives the ModModels path and redirects the
// host's per-frame call to OnFrame.

#include <windows.h>
#include <strsafe.h>

#include <cstddef>
#include <cstdint>

#include "host/host.h"
#include "menu/frame.h"
#include "plugin/hook.h"
#include "plugin/state.h"
#include "plugin/words.h"

namespace {

typedef std::uint32_t __attribute__((aligned(1))) UnalignedWord;

std::uint32_t ReadWord(std::uintptr_t address) { return *reinterpret_cast<const volatile UnalignedWord*>(address); }

// Makes the call site writable, records the original target, rewrites the displacement
// with one 32-bit store, puts the protection back and flushes. False when the site stays
// read-only; then nothing of the host has changed.
bool RedirectFrameCall() {
    void* site = reinterpret_cast<void*>(hostaddr::kFrameCallSite);
    DWORD previous = 0;
    if (!VirtualProtect(site, kCallInstructionLength, PAGE_EXECUTE_READWRITE, &previous)) return false;
    gOriginalFrameFn = hostaddr::kFrameFunction;
    const auto target = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&OnFrame));
    *reinterpret_cast<volatile UnalignedWord*>(hostaddr::kFrameCallSite + 1) =
        CallDisplacement(static_cast<std::uint32_t>(hostaddr::kFrameCallSite), target);
    DWORD unused = 0;
    VirtualProtect(site, kCallInstructionLength, previous, &unused);
    // Just-in-case measure: x86 keeps its instruction cache coherent.
    FlushInstructionCache(GetCurrentProcess(), site, kCallInstructionLength);
    return true;
}

// Fills gModModelsDir from the executable's path. False when the path is unusable or the
// folder plus "ModModels" does not fit (the buffer then holds the cut, terminated text).
bool DeriveModModelsDir() {
    const DWORD n = GetModuleFileNameW(nullptr, gModModelsDir, MAX_PATH);
    if (n < 1 || n > MAX_PATH - 1) return false;
    DWORD i = n;
    while (i > 0 && gModModelsDir[i - 1] != L'\\') --i;
    if (i == 0) return false;
    // Just after the last backslash, in the characters left there, the terminator included.
    return !FAILED(StringCchCopyW(gModModelsDir + i, MAX_PATH - i, kModModelsFolder));
}

}  // namespace

// The module's entry point, in place of a C runtime start-up: the plug-in does no work at
// attach, detach or thread start.
extern "C" BOOL WINAPI DllEntry(HINSTANCE, DWORD, LPVOID) { return TRUE; }

extern "C" void InitializeASI() {
    if (gOriginalFrameFn != 0) return;
    if (GetModuleHandleW(nullptr) != reinterpret_cast<HMODULE>(hostaddr::kImageBase)) return;

    char marker[4] = {0, 0, 0, 0};
    if (!ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<LPCVOID>(hostaddr::kTitleMarker), marker,
                           sizeof marker, nullptr))
        return;
    for (int i = 0; i < 4; ++i)
        if (marker[i] != hostaddr::kTitleMarkerText[i]) return;

    const std::uintptr_t peHeader =
        hostaddr::kImageBase + ReadWord(hostaddr::kImageBase + offsetof(IMAGE_DOS_HEADER, e_lfanew));
    if (ReadWord(peHeader + offsetof(IMAGE_NT_HEADERS32, FileHeader.TimeDateStamp)) != hostaddr::kTimeDateStamp) return;
    if (ReadWord(peHeader + offsetof(IMAGE_NT_HEADERS32, OptionalHeader.SizeOfImage)) != hostaddr::kSizeOfImage) return;

    if (!DeriveModModelsDir()) return;

    if (*reinterpret_cast<const volatile std::uint8_t*>(hostaddr::kFrameCallSite) != 0xE8 ||
        ReadWord(hostaddr::kFrameCallSite + 1) != hostaddr::kFrameCallDisplacement) {
        OutputDebugStringA(kUnsupportedHookMessage);
        return;
    }
    if (!RedirectFrameCall()) return;
    OutputDebugStringA(kInstalledMessage);
}
