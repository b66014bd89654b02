// The sandbox's run modes besides the console's (console.h): a script, shown step by step or
// not, and the protocol of the Linux terminal front-end. Each runs frames on a started session
// and hands every frame to `onFrame`, which keeps the transcript and the double's faults.
#pragma once

#include <functional>
#include <string>

#include "sandbox/record.h"
#include "sandbox/script.h"
#include "sandbox/session.h"

namespace sandbox {

using OnFrame = std::function<void(const ScriptFrame&, const FrameRecord&)>;

struct ScriptRun {
    bool show = false;  // print the screen after every line with input, the log at the end
    bool ansi = false;  // in colour, with terminal sequences
    int cols = 0;       // the terminal's width, to which longer lines are cut; 0: whole lines
    std::string modelsShown;
};

// Runs every frame of the script. Returns the exit status.
int RunScript(Session& session, const Script& script, const ScriptRun& run, const OnFrame& onFrame);

// The protocol with the front-end (sandbox/term.cpp): each line on standard input is a script
// line and runs one frame, "!size COLS ROWS" redraws for another size, "!quit" ends. After each
// the whole screen is written to standard output, closed by the byte 0x1E.
int Serve(Session& session, int cols, int rows, const OnFrame& onFrame);

// Writes straight to the standard output handle: the C runtime's console writes would bypass
// the console's handling of colour and cursor sequences.
void Out(const std::string& s);
bool StdoutIsTerminal();
// The width of the console that standard output shows in; 0 when it goes to a file or a pipe.
int ConsoleColumns();
// Lets the console take colour and cursor sequences.
void EnableTerminalSequences();

}  // namespace sandbox
