#include "transcript.h"

#include <cstdio>

#include "json.h"

namespace sandbox {
namespace {

std::string ArgJson(const CallArg& a) {
    switch (a.kind) {
        case CallArg::Int: return std::to_string(a.i);
        case CallArg::Float: return JsonFloat(a.f);
        case CallArg::Str: return JsonString(a.s);
        case CallArg::NullStr: return "null";
        case CallArg::Ptr: {
            char buf[32];
            std::snprintf(buf, sizeof buf, "{\"ptr\": \"0x%08llx\"}", static_cast<unsigned long long>(a.i));
            return buf;
        }
    }
    return "null";
}

}  // namespace

std::string FrameJson(const FrameRecord& frame) {
    std::string s = "{\"frame\": " + std::to_string(frame.frame) + ", \"draw\": [";
    for (std::size_t k = 0; k < frame.draw.size(); ++k) {
        const DrawnLine& d = frame.draw[k];
        if (k) s += ", ";
        s += "{\"text\": " + JsonString(d.text) + ", \"colour\": [" + std::to_string(d.colour[0]) + ", " +
             std::to_string(d.colour[1]) + ", " + std::to_string(d.colour[2]) + ", " + std::to_string(d.colour[3]) +
             "], \"x\": " + JsonFloat(d.x) + ", \"y\": " + JsonFloat(d.y) + ", \"sx\": " + JsonFloat(d.sx) +
             ", \"sy\": " + JsonFloat(d.sy) + ", \"i\": [" + std::to_string(d.i0) + ", " + std::to_string(d.i1) + "]}";
    }
    s += "], \"debug\": [";
    for (std::size_t k = 0; k < frame.debug.size(); ++k) {
        if (k) s += ", ";
        s += JsonString(frame.debug[k]);
    }
    s += "], \"status\": " + JsonString(frame.status) + ", \"calls\": [";
    for (std::size_t k = 0; k < frame.calls.size(); ++k) {
        const CallRecord& c = frame.calls[k];
        if (k) s += ", ";
        s += "{\"fn\": " + JsonString(c.fn) + ", \"args\": [";
        for (std::size_t j = 0; j < c.args.size(); ++j) {
            if (j) s += ", ";
            s += ArgJson(c.args[j]);
        }
        s += "]}";
    }
    s += "]}";
    return s;
}

std::string LogJson(const std::string& logBytes) { return "{\"log\": " + JsonString(logBytes) + "}"; }

}  // namespace sandbox
