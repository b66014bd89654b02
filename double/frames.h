// Running the plug-in as the host does: a frame through the call site, or any entry, in the
// CPU state the host sets, with every rule of the host's convention checked on return.
#pragma once

#include <cstdint>

namespace dbl {

// Executes the host's frame call site once with ECX = the frame object, checking that ESP,
// the callee-saved registers, the direction flag, the x87 control word and stack, and the
// MXCSR control bits come back as the host set them, and that HostFrameFunction ran once,
// first. A crash inside fails the test with its address and the last host call.
void RunFrame();

// The CPU state that the host sets before it enters the plug-in: unusual but legal, so a
// plug-in that resets it shows (x87 precision at 24 bits, as games run, and flush-to-zero).
constexpr std::uint16_t kHostX87ControlWord = 0x007F;
constexpr std::uint32_t kHostMxcsr = 0x9F80;
// Calls `fn` (cdecl, or thiscall with `ecx`) as the host calls the plug-in, with the checks of
// RunFrame on return; `what` names the call in the faults.
void EnterPlugin(const char* what, void* fn, void* ecx = nullptr);

}  // namespace dbl
