// The world's shared pieces: the call record, host memory helpers and the reset.

#include <cstring>

#include "double.h"
#include "world_level.h"

namespace dbl {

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
    static std::uint32_t frameObject[16] = {0xF7A3E0B1};
    return frameObject;
}

std::uint32_t Read32(std::uintptr_t address) {
    std::uint32_t v;
    std::memcpy(&v, reinterpret_cast<const void*>(address), 4);
    return v;
}

void Write32(std::uintptr_t address, std::uint32_t value) {
    std::memcpy(reinterpret_cast<void*>(address), &value, 4);
}

std::vector<std::uint8_t> SnapshotHostRange() {
    const auto* p = reinterpret_cast<const std::uint8_t*>(HostRangeBegin);
    return std::vector<std::uint8_t>(p, p + (HostRangeEnd - HostRangeBegin));
}

std::string Narrow(const std::wstring& w) {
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

std::wstring ToWindowsPath(const std::string& path) {
    std::string p = path;
    if (!p.empty() && p[0] == '/') p = "Z:" + p;
    for (char& c : p)
        if (c == '/') c = '\\';
    return Widen(p);
}

void ResetWorld() {
    Boot();
    World& w = W();
    w.calls.clear();
    w.faults.clear();
    w.frame = 0;
    w.imports = Imports{};
    L().Reset();  // the level and the host data items: no templates, player, entities or AI
    WriteFingerprint();
}

}  // namespace dbl
