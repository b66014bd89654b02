// The host's own frame function: it only records that it ran, and on which object.

#include "double.h"
#include "impls.h"

namespace dbl::impl {

void DBL_THISCALL FrameFunction(void* frame) {
    World& w = W();
    w.Record("HostFrameFunction", {Arg::OfPtr(frame)});
    if (frame != FrameObject()) w.Fault("HostFrameFunction: called on another object than the frame object");
}

}  // namespace dbl::impl
