// The host calls that the double records: each call's function, arguments, frame and answer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dbl {

struct Arg {
    enum Kind { Int, Float, Str, Ptr } kind = Int;
    std::int64_t i = 0;  // Int, and Ptr as an address
    float f = 0;         // Float
    std::string s;       // Str
    static Arg OfInt(std::int64_t v) {
        Arg a;
        a.kind = Int;
        a.i = v;
        return a;
    }
    static Arg OfFloat(float v) {
        Arg a;
        a.kind = Float;
        a.f = v;
        return a;
    }
    static Arg OfStr(const char* v) {
        Arg a;
        a.kind = Str;
        a.s = v ? v : "";
        a.i = v ? 1 : 0;
        return a;
    }
    static Arg OfPtr(const void* v) {
        Arg a;
        a.kind = Ptr;
        a.i = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(v));
        return a;
    }
};

struct Call {
    std::string fn;
    std::vector<Arg> args;
    std::uint32_t frame = 0;  // the frame during which it happened (0 before the first)
    bool returns = false;     // the function answers a value (false for the void ones)
    Arg result;               // what it answered, when `returns`
};

}  // namespace dbl
