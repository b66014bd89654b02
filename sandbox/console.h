// Interactive mode in a Windows console: key presses from the console's input, the screen
// drawn with the console's own output functions (no escape sequences, so any console shows it,
// Wine's included).
#pragma once

#include <cstddef>
#include <functional>

#include "sandbox/record.h"
#include "sandbox/script.h"
#include "sandbox/session.h"

namespace sandbox {

// True when standard input is a console (a window, or Wine's console on a terminal).
[[nodiscard]] bool StdinIsConsole();

// One frame per key press until q (or Ctrl-C); `onFrame` sees each frame as a script line and
// its record. Returns the exit status.
int RunConsole(Session& session, const std::function<void(const ScriptFrame&, const FrameRecord&)>& onFrame,
               std::size_t logLines);

}  // namespace sandbox
