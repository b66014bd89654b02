/*
 * Feeds key taps to the host double, runs its frames and rebuilds the drawn lines from the calls
 * it recorded. The world behind dbl::W() is the shared state: keys go in through its imports,
 * drawing comes back through its call list, and helper failures are reported as its faults.
 * MenuTestBase installs the plug-in and sets a player before a test opens the menu. The file
 * helpers prepare the folder that the plug-in searches and repeat that search to learn the
 * expected order.
 */
#include "tests/wine/menu_helpers.h"

#include <cstring>
#include <filesystem>

namespace qtest {

// The mask keeps the index in range, so 5 picks record 1. The records are static: zero at the
// start, and what a test writes stays for later tests.
std::uint8_t* TestPlayer(int which) {
    static std::uint8_t players[4][256];
    return players[which & 3];
}

// The host's cell is 32 bits wide, so the pointer is narrowed to fit; null writes 0, which means
// no player.
void SetPlayer(const void* player) {
    dbl::Write32(dbl::addr::kPlayer, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(player)));
}

// The keys are tapped before the one frame, so the plug-in meets them together. An empty list just
// runs a frame.
void TapFrame(std::initializer_list<int> keys) {
    for (int vk : keys) dbl::W().imports.keys.Tap(vk);
    dbl::RunFrame();
}

void TapFrames(int vk, int count) {
    for (int i = 0; i < count; ++i) TapFrame({vk});
}

// F6 toggles, so calling this with the menu already open closes it and returns false.
bool OpenMenu() {
    TapFrame({VK_F6});
    return MenuDrawn();
}

std::vector<DrawnLine> DrawnLines() {
    dbl::World& w = dbl::W();
    std::vector<DrawnLine> lines;
    const dbl::Call* colour = nullptr;
    for (const dbl::Call& c : w.calls) {
        // The call list also holds calls of other frames.
        if (c.frame != w.frame) continue;
        if (c.fn == "HostSetTextColour") {
            colour = &c;
        } else if (c.fn == "HostDrawText") {
            if (colour == nullptr) {
                w.Fault("HostDrawText without a colour call before it");
                continue;
            }
            DrawnLine l;
            for (int i = 0; i < 4; ++i) l.colour[i] = static_cast<int>(colour->args[i].i);
            l.text = c.args[0].s;
            l.x = c.args[1].f;
            l.y = c.args[2].f;
            l.sx = c.args[3].f;
            l.sy = c.args[4].f;
            l.i0 = c.args[5].i;
            l.i1 = c.args[6].i;
            lines.push_back(l);
            // A colour serves one text call, so a second text without its own colour becomes a
            // fault.
            colour = nullptr;
        }
    }
    return lines;
}

std::vector<std::string> DrawnTexts() {
    std::vector<std::string> out;
    for (const DrawnLine& l : DrawnLines()) out.push_back(l.text);
    return out;
}

std::vector<std::string> HighlightedTexts() {
    std::vector<std::string> out;
    for (const DrawnLine& l : DrawnLines())
        if (l.Highlighted()) out.push_back(l.text);
    return out;
}

bool MenuDrawn() { return !DrawnLines().empty(); }

// Place 2 gives 0.086 + 0.33, about 0.416, rounded to float after the product and again after the
// sum.
float EntryY(int t) {
    // volatile keeps the compiler from folding the sum in another precision.
    volatile float place = static_cast<float>(t);
    volatile float product = place * 0.043f;
    volatile float sum = product + 0.33f;
    return sum;
}

// Replaces an existing file. Empty content skips WriteFile, and written stays 0, which matches the
// size.
void WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        dbl::W().Fault("test cannot create " + dbl::Narrow(path));
        return;
    }
    DWORD written = 0;
    if (!bytes.empty()) WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
    if (written != bytes.size()) dbl::W().Fault("test cannot write " + dbl::Narrow(path));
}

// A missing file and an empty one both give ""; FileExists tells them apart.
std::string ReadFileBytes(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    std::string out;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(h, buffer, sizeof buffer, &n, nullptr) && n > 0) out.append(buffer, n);
    CloseHandle(h);
    return out;
}

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void MakeFiles(const std::wstring& folder, const std::vector<std::wstring>& names) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (const std::wstring& name : names) WriteFileBytes(folder + L"\\" + name, {});
}

// Applies no filter of its own: a folder named like a model would be returned too.
std::vector<std::wstring> SearchOrder(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((folder + L"\\*.mdl").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do names.emplace_back(found.cFileName);
    while (FindNextFileW(h, &found));
    FindClose(h);
    return names;
}

std::uint32_t Bits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

void MenuTestBase::SetUp() {
    PluginTest::SetUp();
    // A failed ASSERT in the base only leaves that function, so without this check the install
    // would run on a half-prepared host.
    if (HasFatalFailure()) return;
    InstallOrFail();
    SetPlayer(TestPlayer());
}

// Returns whatever *.mdl the folder now holds, including models made earlier, in search order
// rather than by number.
std::vector<std::string> MenuTestBase::ListModels(int count) {
    std::vector<std::wstring> names;
    for (int i = 0; i < count; ++i) {
        wchar_t name[16];
        swprintf(name, 16, L"m%02d.mdl", i);
        names.emplace_back(name);
    }
    MakeFiles(ModModels(), names);
    std::vector<std::string> labels;
    for (const std::wstring& n : SearchOrder(ModModels())) labels.push_back(dbl::Narrow(n));
    return labels;
}

}  // namespace qtest
