/*
 * Records what one run of some work asked of the double, and compares two such records. A baseline
 * is accepted only when its trace matches the plug-in's, so Difference is strict about order,
 * count and argument values.
 */
#include "bench/wine/trace.h"

#include <algorithm>
#include <iterator>

#include <cstring>

#include "bench/wine/harness.h"
#include "bench/wine/session.h"

namespace qbench {

Trace TraceOf(const std::function<void()>& work) {
    ForgetCalls();
    // Key polls are running counters, so they are taken as differences: 40 before and 43 after
    // gives 3. The other records are copied whole and rely on the ForgetCalls above to start
    // empty.
    const std::vector<std::uint32_t> before(std::begin(dbl::W().imports.keys.queries),
                                            std::end(dbl::W().imports.keys.queries));
    gRecordHost = true;
    work();
    gRecordHost = false;
    Trace t;
    t.calls = dbl::W().calls;
    for (int vk = 0; vk < 256; ++vk) t.keyPolls.push_back(dbl::W().imports.keys.queries[vk] - before[vk]);
    t.searches = dbl::W().imports.findPatterns;
    t.opens = dbl::W().imports.createFilePaths;
    t.debug = dbl::W().imports.debug;
    // Must follow the copies above, since it drops the records they are taken from.
    ForgetCalls();
    return t;
}

namespace {

// Floats are compared by their bits, so 0.0 and -0.0 differ while identical NaNs agree.
bool SameArg(const dbl::Arg& a, const dbl::Arg& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case dbl::Arg::Float:
            return std::memcmp(&a.f, &b.f, sizeof a.f) == 0;
        case dbl::Arg::Str:
            return a.s == b.s && a.i == b.i;
        case dbl::Arg::Ptr:
            return true;  // stack and heap addresses differ between the two runs
        default:
            return a.i == b.i;
    }
}

}  // namespace

// Calls are compared over the shorter length first, so a differing call is named before a
// differing count. If three calls match and one side has a fourth, the result is "3 host calls
// against 4". The reported index starts at 0.
std::string Difference(const Trace& plugin, const Trace& bare) {
    const std::size_t n = std::min(plugin.calls.size(), bare.calls.size());
    for (std::size_t i = 0; i < n; ++i) {
        const dbl::Call &a = plugin.calls[i], &b = bare.calls[i];
        bool same = a.fn == b.fn && a.args.size() == b.args.size();
        for (std::size_t k = 0; same && k < a.args.size(); ++k) same = SameArg(a.args[k], b.args[k]);
        if (!same)
            return Format("host call %u differs (%s / %s)", static_cast<unsigned>(i), a.fn.c_str(), b.fn.c_str());
    }
    if (plugin.calls.size() != bare.calls.size())
        return Format("%u host calls against %u", static_cast<unsigned>(plugin.calls.size()),
                      static_cast<unsigned>(bare.calls.size()));
    if (plugin.keyPolls != bare.keyPolls) return "the key polls differ";
    if (plugin.searches != bare.searches) return "the searches differ";
    if (plugin.opens != bare.opens) return "the opened paths differ";
    if (plugin.debug != bare.debug) return "the debugger lines differ";
    return "";
}

}  // namespace qbench
