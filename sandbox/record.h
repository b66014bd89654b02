// What one frame of the sandbox produced, in plain portable types: the lines the plug-in drew,
// its debugger output, the status line, the host calls and the world as the host sees it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sandbox {

struct DrawnLine {
    std::string text;
    int colour[4] = {0, 0, 0, 0};  // the last HostSetTextColour before the line
    float x = 0, y = 0, sx = 0, sy = 0;
    int i0 = 0, i1 = 0;
};

struct CallArg {
    enum Kind { Int, Float, Str, NullStr, Ptr } kind = Int;
    std::int64_t i = 0;  // Int, and Ptr as an address
    float f = 0;
    std::string s;
};

// A template's fields that a creation swaps, as they stood during the HostCreateEntity call.
struct TemplateState {
    std::string name;  // the name the template is known by
    std::uint32_t word = 0, model = 0, headWord = 0;
    bool headName = false;  // +416 points to a name
    std::string headNameText;
};

struct CallRecord {
    std::string fn;
    std::vector<CallArg> args;
    bool returns = false;  // false for the functions that answer nothing
    CallArg result;
    // HostCreateEntity: the position it was given and every template during the call.
    bool creation = false;
    float position[4] = {};
    std::vector<TemplateState> templates;
};

struct FrameRecord {
    std::uint32_t frame = 0;
    std::vector<DrawnLine> draw;
    std::vector<std::string> debug;
    std::string status;
    std::vector<CallRecord> calls;
};

// The world beside the menu.
struct NpcView {
    std::string name;
    float x = 0, y = 0, z = 0;
    float health = 0;
    std::string behaviour;  // "static", "hunter" or "hunter (fallback)"
    std::string pack;       // empty when in none
};

struct WorldView {
    bool player = false;
    std::string front;  // "host", "other" or "none"
    std::vector<NpcView> npcs;
    std::vector<std::string> packs;  // "name: leader, members"
    std::vector<std::string> hunts;  // "name -> target"
    std::vector<std::string> logTail;
};

}  // namespace sandbox
