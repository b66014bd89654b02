// The host's own frame function: it only records that it ran, and on which object.

#include "double/calls.h"
#include "double/impls.h"
#include "double/world.h"

namespace dbl::impl {

void DBL_THISCALL FrameFunction(void* frame) {
    World& w = W();
    if (w.inFrame && w.frameEvents != 0)
        w.Fault("frame " + std::to_string(w.frame) + ": HostFrameFunction was not the first call of the frame" +
                (w.calls.empty() || w.calls.back().frame != w.frame ? "" : " (after " + w.calls.back().fn + ")"));
    ++w.frameFunctionCalls;
    w.Record("HostFrameFunction", {Arg::OfPtr(frame)});
    if (frame != FrameObject()) w.Fault("HostFrameFunction: called on another object than the frame object");
}

}  // namespace dbl::impl
