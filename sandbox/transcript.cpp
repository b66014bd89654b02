/*
 * Turns recorded frames and the log's bytes into JSON text by appending to one string. FrameJson
 * walks a frame's drawn lines, debug texts, status and calls in their stored order, and sends
 * arguments and results alike through ArgJson. Recorded texts go through Str, so both kinds of
 * line treat bytes the same way. Nothing is kept between calls.
 */
#include "transcript.h"

#include <cstdio>

#include "json.h"

namespace sandbox {
namespace {

// The plug-in's texts are bytes of the host's code page: each byte is one character.
std::string Str(const std::string& bytes) { return qeljson::String(bytes, qeljson::Bytes::Latin1); }

std::string ArgJson(const CallArg& a) {
    switch (a.kind) {
        case CallArg::Int: return std::to_string(a.i);
        case CallArg::Float: return qeljson::Float(a.f);
        case CallArg::Str: return Str(a.s);
        case CallArg::NullStr: return "null";
        case CallArg::Ptr: {
            char buf[32];
            // Pads to at least eight hex digits, so 0x1234 becomes "0x00001234"; a wider value is
            // printed in full. Sixteen digits make 29 characters plus the terminator, which still
            // fits in buf.
            std::snprintf(buf, sizeof buf, "{\"ptr\": \"0x%08llx\"}", static_cast<unsigned long long>(a.i));
            return buf;
        }
    }
    // A kind outside the cases above still yields a valid JSON value, though it then reads like a
    // NullStr.
    return "null";
}

}  // namespace

std::string FrameJson(const FrameRecord& frame) {
    std::string s = "{\"frame\": " + std::to_string(frame.frame) + ", \"draw\": [";
    for (std::size_t k = 0; k < frame.draw.size(); ++k) {
        const DrawnLine& d = frame.draw[k];
        if (k) s += ", ";
        s += "{\"text\": " + Str(d.text) + ", \"colour\": [" + std::to_string(d.colour[0]) + ", " +
             std::to_string(d.colour[1]) + ", " + std::to_string(d.colour[2]) + ", " + std::to_string(d.colour[3]) +
             "], \"x\": " + qeljson::Float(d.x) + ", \"y\": " + qeljson::Float(d.y) + ", \"sx\": " + qeljson::Float(d.sx) +
             ", \"sy\": " + qeljson::Float(d.sy) + ", \"i\": [" + std::to_string(d.i0) + ", " + std::to_string(d.i1) + "]}";
    }
    s += "], \"debug\": [";
    for (std::size_t k = 0; k < frame.debug.size(); ++k) {
        if (k) s += ", ";
        s += Str(frame.debug[k]);
    }
    s += "], \"status\": " + Str(frame.status) + ", \"calls\": [";
    for (std::size_t k = 0; k < frame.calls.size(); ++k) {
        const CallRecord& c = frame.calls[k];
        if (k) s += ", ";
        s += "{\"fn\": " + Str(c.fn) + ", \"args\": [";
        for (std::size_t j = 0; j < c.args.size(); ++j) {
            if (j) s += ", ";
            s += ArgJson(c.args[j]);
        }
        s += "]";
        // The key is left out when the call returns nothing, which keeps that case distinct from a
        // null result.
        if (c.returns) s += ", \"ret\": " + ArgJson(c.result);
        if (c.creation) {
            s += ", \"position\": [";
            for (int j = 0; j < 4; ++j) s += (j ? ", " : "") + qeljson::Float(c.position[j]);
            s += "], \"templates\": [";
            for (std::size_t j = 0; j < c.templates.size(); ++j) {
                const TemplateState& t = c.templates[j];
                // The std::string wrapper is needed because two character pointers cannot be
                // added. A missing head name is written as null, an empty one as "".
                s += std::string(j ? ", " : "") + "{\"name\": " + Str(t.name) + ", \"word\": " + std::to_string(t.word) +
                     ", \"model\": " + std::to_string(t.model) +
                     ", \"headName\": " + (t.headName ? Str(t.headNameText) : std::string("null")) +
                     ", \"headWord\": " + std::to_string(t.headWord) + "}";
            }
            s += "]";
        }
        s += "}";
    }
    s += "]}";
    return s;
}

std::string LogJson(const std::string& logBytes) { return "{\"log\": " + Str(logBytes) + "}"; }

}  // namespace sandbox
