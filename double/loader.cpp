// Loads Quenmarl.asi as a plug-in loader would (LoadLibraryW, then InitializeASI by name),
// replacing the imports that the tests control before the entry point runs.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "double/addresses.h"
#include "double/frames.h"
#include "double/imports.h"
#include "double/memory.h"
#include "double/startup.h"
#include "double/text.h"
#include "double/world.h"
#include "plugin/words.h"

namespace dbl {
namespace {

// Maps the plug-in into this process, points chosen slots of its import table at the double's
// functions and runs its InitializeASI export. LoadPlugin sets gModule and gPreferredBase, and the
// install and the import and export lists read gModule, so a successful load has to come first.
// ForEachImport is the one walk over the import table; RedirectImport stops it at a match, while
// PluginImports lets it run to the end. Failures are recorded in W().faults instead of being
// thrown.
HMODULE gModule = nullptr;
std::uintptr_t gPreferredBase = 0;

// Serves a mapped module and a buffer with the start of a file alike, because the headers lie at
// the same offsets in both.
const IMAGE_NT_HEADERS32* NtHeaders(const std::uint8_t* base) {
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    return reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
}

// Calls visit(dll, name, ordinal, slot) for each import of the loaded module at `base`, in table
// order, until it returns true: `name` is null for an import by ordinal, `slot` is the import's
// address slot.
template <typename Visit>
void ForEachImport(std::uint8_t* base, Visit visit) {
    const auto& dir = NtHeaders(base)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // Without an import directory the address would be `base` itself, and the DOS header would be
    // read as descriptors.
    if (dir.VirtualAddress == 0) return;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name != 0; ++d) {
        const char* dll = reinterpret_cast<const char*>(base + d->Name);
        // The two tables run in parallel. The first keeps the names after loading, while the
        // second holds the resolved addresses, so an import can still be found by name after its
        // slot has been redirected.
        auto* entries = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + d->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + d->FirstThunk);
        for (; entries->u1.AddressOfData != 0; ++entries, ++slots) {
            const char* name = nullptr;
            // The top bit marks an import by ordinal: 0x80000017 leaves `name` null and passes
            // 0x17, that is 23. For a named import the number passed is just the low half of an
            // offset, so a visitor should use it only when `name` is null.
            if ((entries->u1.Ordinal & IMAGE_ORDINAL_FLAG32) == 0) {
                const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + entries->u1.AddressOfData);
                name = reinterpret_cast<const char*>(byName->Name);
            }
            if (visit(dll, name, entries->u1.Ordinal & 0xFFFF, *slots)) return;
        }
    }
}

// The preferred base and image size from the file's own headers.
bool ReadFileHeaders(const std::wstring& path, std::uintptr_t& base, std::uint32_t& size) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    std::uint8_t head[4096];
    DWORD got = 0;
    const BOOL ok = ReadFile(f, head, sizeof head, &got, nullptr);
    CloseHandle(f);
    if (!ok || got < 512) return false;
    const auto* nt = NtHeaders(head);
    base = nt->OptionalHeader.ImageBase;
    size = nt->OptionalHeader.SizeOfImage;
    return true;
}

// A replacement that the plug-in does not import is passed over: RedirectImport then returns null,
// which is ignored here.
void ReplaceImports(HMODULE module) {
    std::size_t count = 0;
    const Replacement* table = Replacements(count);
    for (std::size_t i = 0; i < count; ++i) RedirectImport(module, table[i].name, table[i].fn);
}

}  // namespace

bool LoadPlugin(const std::wstring& path, const LoadOptions& options) {
    // Unloading first matters, since LoadLibraryW on a module that is still loaded only raises its
    // reference count and would keep its old globals and redirected slots.
    UnloadPlugin();
    std::uint32_t size = 0;
    if (!ReadFileHeaders(path, gPreferredBase, size)) {
        W().Fault("cannot read the plug-in's headers: " + Narrow(path));
        return false;
    }
    // Holding the preferred range while the module loads forces it to another address, so its
    // relocations are applied. If the reservation fails, `reserved` stays null and the base check
    // below still decides.
    void* reserved = nullptr;
    if (options.relocate)
        reserved = VirtualAlloc(reinterpret_cast<void*>(gPreferredBase), size, MEM_RESERVE, PAGE_NOACCESS);
    gModule = LoadLibraryW(path.c_str());
    if (reserved) VirtualFree(reserved, 0, MEM_RELEASE);
    if (!gModule) {
        W().Fault("LoadLibraryW failed for " + Narrow(path) + ", error " + std::to_string(GetLastError()));
        return false;
    }
    if (options.relocate && reinterpret_cast<std::uintptr_t>(gModule) == gPreferredBase) {
        W().Fault("the plug-in loaded at its preferred base although it was reserved");
        return false;
    }
    // This has to precede InitializeASI, whose calls then go through the replaced slots. Code that
    // runs inside LoadLibraryW, such as a DllMain, still reaches the system's functions.
    ReplaceImports(gModule);
    return true;
}

void* RedirectImport(HMODULE module, const char* function, void* replacement) {
    void* original = nullptr;
    auto* base = reinterpret_cast<std::uint8_t*>(module);
    ForEachImport(base, [&](const char*, const char* name, DWORD, IMAGE_THUNK_DATA32& slot) {
        // The comparison is case-sensitive and ignores the DLL, and the walk ends at the first
        // match, so a name imported from two DLLs is redirected only in the first.
        if (name == nullptr || std::strcmp(name, function) != 0) return false;
        original = reinterpret_cast<void*>(slot.u1.Function);
        DWORD old = 0;
        // The slot's page may be read-only once the module is loaded, so it is opened for the
        // write and then given back its earlier protection.
        VirtualProtect(&slot.u1.Function, 4, PAGE_READWRITE, &old);
        slot.u1.Function = reinterpret_cast<std::uintptr_t>(replacement);
        VirtualProtect(&slot.u1.Function, 4, old, &old);
        return true;
    });
    return original;
}

// Harmless when nothing is loaded, which LoadPlugin relies on for its first call. The preferred
// base is kept.
void UnloadPlugin() {
    if (gModule) FreeLibrary(gModule);
    gModule = nullptr;
}

HMODULE PluginModule() { return gModule; }
std::uintptr_t PluginPreferredBase() { return gPreferredBase; }

void CallInitializeASI() {
    auto entry = reinterpret_cast<void (*)()>(GetProcAddress(gModule, "InitializeASI"));
    if (!entry) {
        W().Fault("the plug-in exports no InitializeASI");
        return;
    }
    constexpr std::uintptr_t kSite = addr::kFrameCallSite;
    const DWORD protection = HostProtection(kSite);
    const bool readable = protection != 0 && !(protection & (PAGE_NOACCESS | PAGE_GUARD));
    // The call is 5 bytes long, an opcode and then a 4-byte displacement. An unreadable page is
    // not touched; the 0 used instead is never compared, because the later check also requires
    // `readable`.
    const std::uint32_t displacement = readable ? Read32(kSite + 1) : 0;
    const std::size_t flushes = W().imports.flushes.size();
    EnterPlugin("InitializeASI", reinterpret_cast<void*>(entry));
    World& w = W();
    // An install leaves the call site's page as it found it and flushes exactly the call.
    if (HostProtection(kSite) != protection)
        w.Fault("InitializeASI: the call site's page has protection " + std::to_string(HostProtection(kSite)) +
                " after the call, " + std::to_string(protection) + " before");
    if (readable && Read32(kSite + 1) != displacement) {
        bool flushed = false;
        for (std::size_t i = flushes; i < w.imports.flushes.size(); ++i) {
            const auto& f = w.imports.flushes[i];
            // Only a flush made during this call, of exactly these 5 bytes in this process,
            // counts. Comparing process ids accepts a real handle as well as the pseudo-handle. An
            // unchanged displacement needs no flush.
            if (f.address == kSite && f.size == 5 && GetProcessId(f.process) == GetCurrentProcessId()) flushed = true;
        }
        if (!flushed) w.Fault("InitializeASI: the call site was patched without a flush of its 5 bytes");
    }
}

bool InstallPlugin() {
    // The old length marks where this call's messages begin, so an install line from an earlier
    // call is not counted.
    const std::size_t before = W().imports.debug.size();
    CallInitializeASI();
    const auto& debug = W().imports.debug;
    for (std::size_t i = before; i < debug.size(); ++i)
        if (debug[i] == kInstalledMessage) return true;
    return false;
}

std::vector<std::string> PluginImports() {
    std::vector<std::string> out;
    auto* base = reinterpret_cast<std::uint8_t*>(gModule);
    ForEachImport(base, [&](const char* dll, const char* name, DWORD ordinal, IMAGE_THUNK_DATA32&) {
        // An import by ordinal 23 from WS2_32.dll is listed as "WS2_32.dll!#23". Returning false
        // keeps the walk going to the end of the table.
        out.push_back(std::string(dll) + "!" + (name ? name : "#" + std::to_string(ordinal)));
        return false;
    });
    return out;
}

std::vector<std::string> PluginExports() {
    std::vector<std::string> out;
    auto* base = reinterpret_cast<std::uint8_t*>(gModule);
    const auto& dir = NtHeaders(base)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (dir.VirtualAddress == 0) return out;
    const auto* ex = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    const auto* names = reinterpret_cast<const DWORD*>(base + ex->AddressOfNames);
    for (DWORD i = 0; i < ex->NumberOfNames; ++i) out.emplace_back(reinterpret_cast<const char*>(base + names[i]));
    // Two functions with one name give that name plus this marker, so a comparison with an
    // expected list notices the extra export.
    if (ex->NumberOfFunctions != ex->NumberOfNames) out.push_back("(unnamed exports)");
    return out;
}

// The first --plugin= argument wins over the environment variable, which wins over the bare file
// name; 9 is the length of "--plugin=".
std::wstring PluginPathFromArgs(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--plugin=", 9) == 0) return ToWindowsPath(argv[i] + 9);
    if (const char* env = std::getenv("QUENMARL_ASI")) return ToWindowsPath(env);
    return L"Quenmarl.asi";
}

}  // namespace dbl
