// Text drawing: the host draws nothing; each call is recorded with its exact values.

#include "double/calls.h"
#include "double/impls.h"
#include "double/world.h"

namespace dbl::impl {

void SetTextColour(int colour1, int colour2, int colour3, int colour4) {
    W().Record("HostSetTextColour",
               {Arg::OfInt(colour1), Arg::OfInt(colour2), Arg::OfInt(colour3), Arg::OfInt(colour4)});
}

void DrawLine(const char* text, float x, float y, float scaleX, float scaleY, int further1, int further2) {
    W().Record("HostDrawText", {Arg::OfStr(text), Arg::OfFloat(x), Arg::OfFloat(y), Arg::OfFloat(scaleX),
                                Arg::OfFloat(scaleY), Arg::OfInt(further1), Arg::OfInt(further2)});
}

}  // namespace dbl::impl
