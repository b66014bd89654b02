#include "sandbox/console.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sandbox/screen.h"

namespace sandbox {
namespace {

// Fallback size, used only when the output handle gives no screen buffer information.
constexpr int kCols = 80;
constexpr int kRows = 24;
constexpr WORD kNormal = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
constexpr WORD kMarked = FOREGROUND_GREEN | FOREGROUND_INTENSITY;
constexpr WORD kTitle = BACKGROUND_BLUE | FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE | FOREGROUND_INTENSITY;

// The script token for a key press, "quit", or "" for keys that do nothing.
std::string TokenFor(const KEY_EVENT_RECORD& key) {
    switch (key.wVirtualKeyCode) {
        case VK_F6:
            return "tap:F6";
        case VK_UP:
            return "tap:UP";
        case VK_DOWN:
            return "tap:DOWN";
        case VK_LEFT:
            return "tap:LEFT";
        case VK_RIGHT:
            return "tap:RIGHT";
        case VK_RETURN:
            return "tap:ENTER";
        case VK_ESCAPE:
            return "tap:ESC";
        default:
            break;
    }
    const wchar_t c = key.uChar.UnicodeChar;
    if (c == L'q' || c == L'Q' || c == 3) return "quit";
    return "";
}

class Console {
public:
    Console() : in_(GetStdHandle(STD_INPUT_HANDLE)), out_(GetStdHandle(STD_OUTPUT_HANDLE)), shown_(out_) {
        GetConsoleMode(in_, &inMode_);
        // A screen buffer of its own, as a terminal's alternate screen: the console's earlier
        // output stays as it was and shows again when the sandbox ends.
        HANDLE own = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                               nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
        if (own != INVALID_HANDLE_VALUE && SetConsoleActiveScreenBuffer(own)) {
            own_ = own;
            out_ = own;
        } else if (own != INVALID_HANDLE_VALUE) {
            CloseHandle(own);
        }
        // Keys one at a time, Ctrl-C as a key, and size changes as events.
        SetConsoleMode(in_, ENABLE_WINDOW_INPUT);
        haveCursor_ = GetConsoleCursorInfo(out_, &cursor_) != 0;
        CONSOLE_CURSOR_INFO hidden = cursor_;
        hidden.bVisible = FALSE;
        if (haveCursor_) SetConsoleCursorInfo(out_, &hidden);
        Clear();
    }
    ~Console() {
        if (own_ != nullptr) {
            // Blank first: a console drawn on a terminal (Wine's) keeps showing the last cells it
            // drew, and does not draw the earlier buffer again.
            Clear();
            SetConsoleActiveScreenBuffer(shown_);
            CloseHandle(own_);
        } else {
            Clear();
            SetConsoleCursorPosition(out_, Origin());
            if (haveCursor_) SetConsoleCursorInfo(out_, &cursor_);
        }
        SetConsoleMode(in_, inMode_);
    }
    HANDLE Input() const { return in_; }

    void Draw(const FrameRecord& r, const WorldView& world, std::size_t frames) {
        const int width = std::max(20, Width());
        const int height = std::max(1, Height());
        // The same screen as on a terminal: it fits 80 x 24, the world beside the menu where the
        // width allows, below it (compact when short of rows) elsewhere.
        const auto lines = RenderTerminalRows(r.draw, world, r.status, frames, width, height, false,
                                              "quenmarl-sandbox " QUENMARL_VERSION);
        std::vector<std::pair<std::string, WORD>> rows;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            WORD attr = k == 0 ? kTitle : kNormal;
            // The plain screen marks the selected row with '>' in its second cell.
            if (k > 0 && k < static_cast<std::size_t>(kMenuBottom) && lines[k].size() > 1 && lines[k][1] == '>')
                attr = kMarked;
            rows.emplace_back(lines[k], attr);
        }
        // One write of the whole block, so the console never shows half a frame.
        const int block = std::max<int>(static_cast<int>(rows.size()), lastRows_);
        std::vector<CHAR_INFO> cells(static_cast<std::size_t>(width) * static_cast<std::size_t>(block));
        for (int y = 0; y < block; ++y) {
            const bool have = y < static_cast<int>(rows.size());
            const std::string& row = have ? rows[y].first : std::string();
            const WORD attr = have ? rows[y].second : kNormal;
            for (int x = 0; x < width; ++x) {
                CHAR_INFO& c = cells[static_cast<std::size_t>(y) * width + x];
                c.Char.AsciiChar = x < static_cast<int>(row.size()) ? row[x] : ' ';
                c.Attributes = attr;
            }
        }
        const COORD origin = Origin();
        SMALL_RECT area{origin.X, origin.Y, static_cast<SHORT>(origin.X + width - 1),
                        static_cast<SHORT>(origin.Y + block - 1)};
        WriteConsoleOutputA(out_, cells.data(), {static_cast<SHORT>(width), static_cast<SHORT>(block)}, {0, 0}, &area);
        lastRows_ = static_cast<int>(rows.size());
    }

private:
    CONSOLE_SCREEN_BUFFER_INFO Info() const {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (!GetConsoleScreenBufferInfo(out_, &info)) {
            info.dwSize = {kCols, kRows + 1};
            info.srWindow = {0, 0, kCols - 1, kRows};
        }
        return info;
    }
    int Width() const {
        const CONSOLE_SCREEN_BUFFER_INFO info = Info();
        return info.srWindow.Right - info.srWindow.Left + 1;
    }
    int Height() const {
        const CONSOLE_SCREEN_BUFFER_INFO info = Info();
        return info.srWindow.Bottom - info.srWindow.Top + 1;
    }
    COORD Origin() const {
        const CONSOLE_SCREEN_BUFFER_INFO info = Info();
        return {info.srWindow.Left, info.srWindow.Top};
    }
    void Clear() {
        const CONSOLE_SCREEN_BUFFER_INFO info = Info();
        const COORD origin = Origin();
        const DWORD cells =
            static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(std::max(0, info.dwSize.Y - origin.Y));
        DWORD done = 0;
        FillConsoleOutputCharacterA(out_, ' ', cells, {0, origin.Y}, &done);
        FillConsoleOutputAttribute(out_, kNormal, cells, {0, origin.Y}, &done);
        lastRows_ = 0;
    }

    HANDLE in_;
    HANDLE out_;
    HANDLE shown_;          // the buffer the console showed before
    HANDLE own_ = nullptr;  // the sandbox's own buffer, when the console gave one
    DWORD inMode_ = 0;
    CONSOLE_CURSOR_INFO cursor_{};
    bool haveCursor_ = false;
    // Rows of the last drawn frame, 0 after a clear.
    int lastRows_ = 0;
};

}  // namespace

// GetConsoleMode fails on a pipe or a file, which tells redirected input from a real console.
bool StdinIsConsole() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

// Returns 0 when the user quits and 1 when reading the input fails.
int RunConsole(Session& session, const std::function<void(const ScriptFrame&, const FrameRecord&)>& onFrame,
               std::size_t logLines) {
    Console console;
    std::size_t frames = 1;
    // One frame without keys comes first, so there is a screen to show before any input; the frame
    // count starts at 1 for it.
    FrameRecord last = session.Step({});
    onFrame(ScriptFrame{}, last);
    console.Draw(last, session.World(logLines), frames);
    INPUT_RECORD events[16];
    for (;;) {
        DWORD count = 0;
        if (!ReadConsoleInputW(console.Input(), events, 16, &count)) return 1;
        bool redraw = false;
        for (DWORD i = 0; i < count; ++i) {
            const INPUT_RECORD& e = events[i];
            if (e.EventType == WINDOW_BUFFER_SIZE_EVENT) {
                // A resize only redraws the last frame in the new size; the session does not
                // advance.
                redraw = true;
                continue;
            }
            if (e.EventType != KEY_EVENT || !e.Event.KeyEvent.bKeyDown) continue;
            const std::string token = TokenFor(e.Event.KeyEvent);
            // Leaves at once: later records of the batch are dropped, and frames already stepped
            // in it have reached onFrame but are not drawn.
            if (token == "quit") return 0;
            if (token.empty()) continue;
            Script s;
            std::string error;
            if (!ParseScript(token, s, error) || s.frames.size() != 1) continue;
            // A key held down repeats: one frame per repeat, as a press each.
            for (WORD k = 0; k < std::max<WORD>(1, e.Event.KeyEvent.wRepeatCount); ++k) {
                last = session.Step(s.frames[0]);
                onFrame(s.frames[0], last);
                ++frames;
            }
            redraw = true;
        }
        if (redraw) console.Draw(last, session.World(logLines), frames);
    }
}

}  // namespace sandbox
