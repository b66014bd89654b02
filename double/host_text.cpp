// Text drawing: the host draws nothing; each call is recorded with its exact values.

#include "double.h"
#include "impls.h"

namespace dbl::impl {

void SetTextColour(int a, int b, int c, int d) {
    W().Record("HostSetTextColour", {Arg::OfInt(a), Arg::OfInt(b), Arg::OfInt(c), Arg::OfInt(d)});
}

void DrawLine(const char* text, float x, float y, float sx, float sy, int i0, int i1) {
    W().Record("HostDrawText", {Arg::OfStr(text), Arg::OfFloat(x), Arg::OfFloat(y), Arg::OfFloat(sx),
                                Arg::OfFloat(sy), Arg::OfInt(i0), Arg::OfInt(i1)});
}

}  // namespace dbl::impl
