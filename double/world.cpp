// The world's shared pieces: the call record, host memory helpers and the reset.

#include <cstring>

#include "double/addresses.h"
#include "double/calls.h"
#include "double/memory.h"
#include "double/startup.h"
#include "double/text.h"
#include "double/world.h"
#include "double/world_level.h"

namespace dbl {

// Holds the one World that the double's parts share, along with queries over its call record,
// reads of host memory, text and path conversion, and the reset. The World is built on first use,
// so it does not depend on the order in which other files' statics are set up. ResetWorld returns
// this state, the image's protections, the level and the fingerprint to their start, in that
// order.
World& W() {
    static World world;
    return world;
}

std::vector<Call> World::CallsOf(const std::string& fn) const {
    std::vector<Call> out;
    for (const Call& c : calls)
        if (c.fn == fn) out.push_back(c);
    return out;
}

std::size_t World::CountOf(const std::string& fn) const {
    std::size_t n = 0;
    for (const Call& c : calls)
        if (c.fn == fn) ++n;
    return n;
}

void* FrameObject() {
    // Static, so each call answers the same address; the 15 words after the first are 0.
    static std::uint32_t frameObject[16] = {0xF7A3E0B1};
    return frameObject;
}

std::uint32_t Read32(std::uintptr_t address) {
    // Copying bytes means the address needs no alignment, which suits the displacement read at
    // kFrameCallSite + 1. The page must be readable.
    std::uint32_t v;
    std::memcpy(&v, reinterpret_cast<const void*>(address), 4);
    return v;
}

void Write32(std::uintptr_t address, std::uint32_t value) { WriteHost(address, &value, 4); }

std::vector<std::uint8_t> SnapshotHostRange() {
    const auto* p = reinterpret_cast<const std::uint8_t*>(kHostRangeBegin);
    std::vector<std::uint8_t> out(p, p + 0);
    out.reserve(kHostRangeEnd - kHostRangeBegin);
    // Protection is set per page, and each page adds 0x1000 bytes whether readable or not, so
    // offsets stay true: address 0x402010 is at offset 0x1010.
    for (std::uintptr_t page = kHostRangeBegin; page < kHostRangeEnd; page += 0x1000) {
        const DWORD protection = HostProtection(page);
        const bool readable = protection != 0 && !(protection & (PAGE_NOACCESS | PAGE_GUARD));
        const auto* q = reinterpret_cast<const std::uint8_t*>(page);
        if (readable)
            out.insert(out.end(), q, q + 0x1000);
        else
            out.insert(out.end(), 0x1000, 0xEE);
    }
    return out;
}

std::string Narrow(const std::wstring& w) {
    // The conversion call treats a length of 0 as an error, so empty text is answered first. The
    // explicit length leaves out the terminator, which makes `n` the exact size.
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

std::wstring Widen(const std::string& s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

std::wstring ToWindowsPath(const std::wstring& path) {
    std::wstring p = path;
    // This test must come before the loop, which turns the leading slash into a backslash.
    if (!p.empty() && p[0] == L'/') p = L"Z:" + p;
    for (wchar_t& c : p)
        if (c == L'/') c = L'\\';
    return p;
}

std::wstring ToWindowsPath(const std::string& path) { return ToWindowsPath(Widen(path)); }

std::wstring ResolveAlias(const std::wstring& path) {
    const auto& alias = W().imports.folderAlias;
    const std::size_t n = alias.from.size();
    // With no alias set, an empty prefix would match every path.
    if (n == 0 || path.empty()) return path;
    // Compared in full form: "ModModels\\..\\Quenmarl.log" (the log) lies beside the folder,
    // not in it.
    const DWORD need = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (need == 0) return path;
    std::wstring p(need, L'\0');
    const DWORD got = GetFullPathNameW(path.c_str(), need, p.data(), nullptr);
    // The first call counts the terminator and the second does not, so success means got < need.
    if (got == 0 || got >= need) return path;
    p.resize(got);
    // The folder name must end where the prefix ends. With `from` as "C:\Mods", 7 characters,
    // "C:\Mods\a.txt" goes on, but "C:\ModsOld\a.txt" has an 'O' at index 7 and is returned
    // unchanged. `from` itself must be a full path without a closing backslash.
    if (p.size() < n || (p.size() > n && p[n] != L'\\')) return path;
    if (CompareStringOrdinal(p.c_str(), static_cast<int>(n), alias.from.c_str(), static_cast<int>(n), TRUE) !=
        CSTR_EQUAL)
        return path;
    return alias.to + p.substr(n);
}

void ResetWorld() {
    Boot();
    World& w = W();
    // Indexes handed out by Record() are void from here on.
    w.calls.clear();
    w.faults.clear();
    w.frame = 0;
    w.imports = Imports{};
    w.frameEvents = 0;
    w.frameFunctionCalls = 0;
    w.inFrame = false;
    w.lastImport = nullptr;
    // Comes before L().Reset(), which clears the pack slots with a plain memset and so needs their
    // pages writable.
    ProtectHostImage();
    L().Reset();  // the level and the host data items: no templates, player, entities or AI
    WriteFingerprint();
}

}  // namespace dbl
