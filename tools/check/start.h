// What quenmarl-check.exe does when a player starts it from Explorer rather than from a command
// prompt: a double-click (no argument) or a folder or file dropped on it (one argument). The
// console window then closes as soon as the program ends, so it waits for Enter; and a dropped
// game folder gets the installation check it was dropped for. Pure: the caller asks the system.
#pragma once

#include <string>
#include <vector>

namespace qelcheck {

enum class StartMode {
    AsGiven,    // the arguments as they are (from a command prompt, or not one of the cases below)
    CheckHere,  // no argument: the folder the program stands in, as a game folder
};

struct StartPlan {
    StartMode mode = StartMode::AsGiven;
    std::vector<std::string> args;  // the arguments to run with (AsGiven)
    bool wait = false;              // wait for Enter before the console window closes
};

// How the program was started. `consoleProcesses` is what GetConsoleProcessList returned (0 for
// an error): 1 means the program owns its console alone, as when Explorer started it; under Wine a
// program run from a terminal gets 1 too, so `underWine` never waits. `argIsFolder` tells whether
// the one argument names a folder.
[[nodiscard]] StartPlan PlanStart(unsigned consoleProcesses, bool underWine, const std::vector<std::string>& args,
                                  bool argIsFolder);

// The line printed before the wait.
inline constexpr char kPressEnter[] = "Press Enter to close this window.";

}  // namespace qelcheck
