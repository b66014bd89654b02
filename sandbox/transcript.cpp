/*
 * Turns the recorded frames of a run into JSON text, built by plain string concatenation with
 * strings and floats going through qeljson. FrameJson walks a frame's drawn lines, debug texts,
 * status and calls, and hands arguments, results and template models to the helpers that consult
 * Roles. Roles remembers the numbers it has given out, so one object has to serve all frames of a
 * run, in order, for a block to keep its number from line to line. Without a Roles, raw addresses
 * and paths are written instead.
 */
#include "sandbox/transcript.h"

#include <cstdio>
#include <utility>

#include "tools/common/json.h"

namespace sandbox {
namespace {

// The plug-in's texts are bytes of the host's code page: each byte is one character.
std::string Str(const std::string& bytes) { return qeljson::String(bytes, qeljson::Bytes::Latin1); }

// The role lookup comes first for a pointer; an empty answer means that it has no role name and is
// written as a hexadecimal "ptr" object. A null string becomes JSON null, distinct from an empty
// string.
std::string ArgJson(const CallArg& a, Roles* roles) {
    switch (a.kind) {
        case CallArg::Int:
            return std::to_string(a.i);
        case CallArg::Float:
            return qeljson::Float(a.f);
        case CallArg::Str:
            return Str(roles != nullptr ? roles->Text(a.s) : a.s);
        case CallArg::NullStr:
            return "null";
        case CallArg::Ptr: {
            if (roles != nullptr) {
                std::string named = roles->Pointer(static_cast<std::uint64_t>(a.i));
                if (!named.empty()) return named;
            }
            char buf[32];
            // Even 16 hexadecimal digits fit: 29 characters and the terminator, in 32 bytes.
            std::snprintf(buf, sizeof buf, "{\"ptr\": \"0x%08llx\"}", static_cast<unsigned long long>(a.i));
            return buf;
        }
    }
    return "null";
}

// A word that may be an address (the engine's model handles are), as a JSON value.
std::string WordJson(std::uint32_t word, Roles* roles) {
    // Unlike a pointer argument, a word without a role is written as a plain decimal number, since
    // it may be no address at all.
    if (roles != nullptr) {
        std::string named = roles->Pointer(word);
        if (!named.empty()) return named;
    }
    return std::to_string(word);
}

}  // namespace

Roles::Roles(std::string gameFolder, Locate locate) : gameFolder_(std::move(gameFolder)), locate_(std::move(locate)) {}

std::string Roles::Pointer(std::uint64_t address) {
    // Without a locator each address counts as Fixed, so the result is empty and the caller writes
    // the raw value.
    const Place p = locate_ ? locate_(address) : Place{};
    static const char* const kKeys[] = {"", "block", "plugin", "stack"};
    if (p.kind == Place::Fixed) return {};
    if (p.kind == Place::Plugin) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "{\"plugin\": \"+0x%08llx\"}", static_cast<unsigned long long>(p.offset));
        return buf;
    }
    // The offset is left out of the key, so pointers to different fields of one block share its
    // number.
    const auto key = std::make_pair(static_cast<int>(p.kind), p.item);
    auto found = numbers_.find(key);
    // The count is raised before use, so numbers start at 1, separately for each kind: the first
    // block and the first stack address both get 1.
    if (found == numbers_.end()) found = numbers_.emplace(key, ++counts_[p.kind]).first;
    std::string s = std::string("{\"") + kKeys[p.kind] + "\": " + std::to_string(found->second);
    if (p.offset != 0) s += ", \"offset\": " + std::to_string(p.offset);
    return s + "}";
}

std::string Roles::Text(const std::string& bytes) const {
    // An empty search text would match at every position without advancing, and the loop below
    // would never end.
    if (gameFolder_.empty()) return bytes;
    std::string out;
    std::size_t from = 0;
    // The search resumes behind each match, and the rest is appended at the end. With the folder
    // "C:\T", "C:\T\a.mdl" becomes "<game>\a.mdl". The match is byte for byte, so another case or
    // slash style stays as it is.
    for (std::size_t at; (at = bytes.find(gameFolder_, from)) != std::string::npos; from = at + gameFolder_.size())
        out += bytes.substr(from, at - from) + "<game>";
    return out + bytes.substr(from);
}

std::string FrameJson(const FrameRecord& frame, Roles* roles) {
    std::string s = "{\"frame\": " + std::to_string(frame.frame) + ", \"draw\": [";
    for (std::size_t k = 0; k < frame.draw.size(); ++k) {
        const DrawnLine& d = frame.draw[k];
        if (k) s += ", ";
        s += "{\"text\": " + Str(d.text) + ", \"colour\": [" + std::to_string(d.colour[0]) + ", " +
             std::to_string(d.colour[1]) + ", " + std::to_string(d.colour[2]) + ", " + std::to_string(d.colour[3]) +
             "], \"x\": " + qeljson::Float(d.x) + ", \"y\": " + qeljson::Float(d.y) +
             ", \"sx\": " + qeljson::Float(d.sx) + ", \"sy\": " + qeljson::Float(d.sy) + ", \"i\": [" +
             std::to_string(d.i0) + ", " + std::to_string(d.i1) + "]}";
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
            // Numbers are given on first sight, so the order of arguments, then result, then
            // templates decides them; reordering these steps renumbers the transcript.
            s += ArgJson(c.args[j], roles);
        }
        s += "]";
        if (c.returns) s += ", \"ret\": " + ArgJson(c.result, roles);
        if (c.creation) {
            s += ", \"position\": [";
            for (int j = 0; j < 4; ++j) s += (j ? ", " : "") + qeljson::Float(c.position[j]);
            s += "], \"templates\": [";
            for (std::size_t j = 0; j < c.templates.size(); ++j) {
                const TemplateState& t = c.templates[j];
                s += std::string(j ? ", " : "") + "{\"name\": " + Str(t.name) +
                     ", \"word\": " + std::to_string(t.word) + ", \"model\": " + WordJson(t.model, roles) +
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
