// The sandbox's script format: one line per frame, tokens separated by spaces, '#' starts a
// comment. Portable: no platform header, so the parser can be tested anywhere.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sandbox {

// The seven keys that the menu reads, by Windows virtual-key code.
enum class Key : std::uint8_t {
    F6 = 0x75,
    Esc = 0x1B,
    Enter = 0x0D,
    Left = 0x25,
    Up = 0x26,
    Right = 0x27,
    Down = 0x28
};

enum class PlayerAction : std::uint8_t { Keep, None, New, Back };
enum class FrontAction : std::uint8_t { Keep, Host, Other, None };

struct ScriptFrame {
    std::vector<Key> held;  // down during this frame
    std::vector<Key> taps;  // down and up again between the previous frame and this one
    PlayerAction player = PlayerAction::Keep;
    FrontAction front = FrontAction::Keep;
    std::string comment;     // the text after '#', trimmed; shown as the step's title
    std::uint32_t line = 0;  // 1-based line in the script
    bool HasInput() const {
        return !held.empty() || !taps.empty() || player != PlayerAction::Keep || front != FrontAction::Keep;
    }
};

struct Script {
    std::vector<ScriptFrame> frames;
};

// The key of a script name (F6, ESC, ENTER, LEFT, UP, RIGHT, DOWN; exact case); false if none.
[[nodiscard]] bool KeyByName(const std::string& name, Key& key);
const char* KeyName(Key key);

// Parses a whole script. On a bad token returns false with `error` naming the line and token.
// A final line without a line feed is a frame; a line feed at the very end adds no frame.
[[nodiscard]] bool ParseScript(const std::string& text, Script& script, std::string& error);

}  // namespace sandbox
