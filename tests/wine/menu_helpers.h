// Driving the menu from key presses and reading back what one frame drew.
#pragma once

#include <windows.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "double/double.h"
#include "tests/wine/fixture.h"

namespace qtest {

// A zeroed player record of the host (256 bytes); `which` picks one of four.
std::uint8_t* TestPlayer(int which = 0);
// Writes the host's player pointer.
void SetPlayer(const void* player);

// Taps each key (down and up again between two polls), then runs one frame.
void TapFrame(std::initializer_list<int> keys = {});
// Runs `count` frames, tapping `vk` before each.
void TapFrames(int vk, int count);
// With a player set and the host in front: opens the menu with an F6 tap. False when the
// frame drew nothing.
[[nodiscard]] bool OpenMenu();

// One drawn line: the colour call and the text call that follows it.
struct DrawnLine {
    int colour[4] = {};
    std::string text;
    float x = 0, y = 0, sx = 0, sy = 0;
    std::int64_t i0 = 0, i1 = 0;
    bool Highlighted() const { return colour[0] == 160 && colour[1] == 255 && colour[2] == 130 && colour[3] == 255; }
};
// The lines of the last frame, in drawing order. Records a double fault for any text call
// not preceded by its colour call.
std::vector<DrawnLine> DrawnLines();
std::vector<std::string> DrawnTexts();
// Texts of the highlighted lines of the last frame.
std::vector<std::string> HighlightedTexts();
// True when the last frame drew the menu.
bool MenuDrawn();

// The float that an entry line at place t of its page is drawn at, single precision.
float EntryY(int t);

// Files in the test's folders.
void WriteFileBytes(const std::wstring& path, const std::string& bytes);
std::string ReadFileBytes(const std::wstring& path);
bool FileExists(const std::wstring& path);
// Creates empty files `folder\name` for each name, creating the folder when missing.
void MakeFiles(const std::wstring& folder, const std::vector<std::wstring>& names);
// The names that the system's search returns for `folder\*.mdl`, in its order.
std::vector<std::wstring> SearchOrder(const std::wstring& folder);

// The bits of a float, so that drawn and computed values are compared exactly.
std::uint32_t Bits(float f);

// A plug-in installed in a host whose player is TestPlayer(): the menu can open.
class MenuTestBase : public PluginTest {
protected:
    void SetUp() override;

    // Lists `count` models m00.mdl, m01.mdl, ... and returns their labels in listing order.
    std::vector<std::string> ListModels(int count);
};

}  // namespace qtest
