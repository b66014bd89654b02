// What a piece of work asked of the host and the imports: the host calls (with their
// arguments), the key polls, the searches, the opened paths and the debugger lines of one run,
// recorded by the double, so that a baseline can be checked to make the plug-in's calls.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "double/double.h"

namespace qbench {

struct Trace {
    std::vector<dbl::Call> calls;
    std::vector<std::uint32_t> keyPolls;
    std::vector<std::wstring> searches, opens;
    std::vector<std::string> debug;
};

// The trace of one run of `work`, the host's functions recording.
Trace TraceOf(const std::function<void()>& work);

// Empty when the two traces agree; otherwise the first difference.
std::string Difference(const Trace& plugin, const Trace& bare);

}  // namespace qbench
