// The double's world: every recorded host call, the contract violations seen, the frame count
// and the imports' state, with the frame's ordering rule (HostFrameFunction first, once).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "double/calls.h"
#include "double/import_state.h"

namespace dbl {

struct World {
    std::vector<Call> calls;          // every host call, in order (frame function included)
    std::vector<std::string> faults;  // calling-convention and contract violations seen by the double
    std::uint32_t frame = 0;          // frames driven so far
    Imports imports;
    // Within the frame being run: calls of host functions and imports so far, and of
    // HostFrameFunction. The host's frame function must come first and exactly once.
    std::uint32_t frameEvents = 0;
    std::uint32_t frameFunctionCalls = 0;
    bool inFrame = false;
    const char* lastImport = nullptr;  // the plug-in's last import call, for crash reports

    // Appends a call and returns its index, for Returned().
    std::size_t Record(const char* fn, std::vector<Arg> args) {
        ++frameEvents;
        calls.push_back({fn, std::move(args), frame, false, {}});
        return calls.size() - 1;
    }
    // Notes what call `index` answered and hands the value back, for `return Returned(k, v);`.
    template <typename T>
    T Returned(std::size_t index, T value) {
        Arg a;
        if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>)
            a = Arg::OfPtr(value);
        else
            a = Arg::OfInt(static_cast<std::int64_t>(value));
        calls[index].returns = true;
        calls[index].result = a;
        return value;
    }
    void NoteImport(const char* fn) {
        ++frameEvents;
        lastImport = fn;
    }
    void Fault(const std::string& what) { faults.push_back(what); }
    std::vector<Call> CallsOf(const std::string& fn) const;
    std::size_t CountOf(const std::string& fn) const;
};

World& W();

// The object that the host's frame code passes in ECX.
void* FrameObject();

}  // namespace dbl
