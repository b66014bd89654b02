// How quenmarl-check.exe decides what to do from how it was started: alone in its console (from
// Explorer) it waits for Enter and takes a dropped game folder or executable for --install; from a
// command prompt, or under Wine, it does exactly what the arguments say.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/check/start.h"

namespace {

using qelcheck::StartMode;
using Args = std::vector<std::string>;

struct Case {
    const char* name;
    unsigned processes;  // GetConsoleProcessList's answer
    bool wine;
    Args args;
    bool folder;
    StartMode mode;
    Args run;
    bool wait;
};

TEST(Start, PlansFromTheConsoleAndTheArguments) {
    const std::string game = "C:\\Games\\The Game";
    const Case cases[] = {
        // From a command prompt (the prompt shares the console), or when the answer is an error.
        {"prompt, no argument", 2, false, {}, false, StartMode::AsGiven, {}, false},
        {"prompt, a folder", 2, false, {game}, true, StartMode::AsGiven, {game}, false},
        {"error, a folder", 0, false, {game}, true, StartMode::AsGiven, {game}, false},
        {"prompt, --install", 3, false, {"--install", game}, true, StartMode::AsGiven, {"--install", game}, false},
        // Under Wine a program run from a terminal owns its console too: never wait there.
        {"wine, no argument", 1, true, {}, false, StartMode::AsGiven, {}, false},
        {"wine, a folder", 1, true, {game}, true, StartMode::AsGiven, {game}, false},
        // From Explorer.
        {"double-click", 1, false, {}, false, StartMode::CheckHere, {}, true},
        {"game folder dropped", 1, false, {game}, true, StartMode::AsGiven, {"--install", game}, true},
        {"game folder with a backslash",
         1,
         false,
         {game + "\\"},
         true,
         StartMode::AsGiven,
         {"--install", game + "\\"},
         true},
        {"game dropped",
         1,
         false,
         {game + "\\game.EXE"},
         false,
         StartMode::AsGiven,
         {"--install", game + "\\game.EXE"},
         true},
        {"ModModels dropped", 1, false, {game + "\\ModModels"}, true, StartMode::AsGiven, {game + "\\ModModels"}, true},
        {"modmodels dropped",
         1,
         false,
         {game + "\\modmodels\\"},
         true,
         StartMode::AsGiven,
         {game + "\\modmodels\\"},
         true},
        {"a model dropped",
         1,
         false,
         {game + "\\ModModels\\Wolf.mdl"},
         false,
         StartMode::AsGiven,
         {game + "\\ModModels\\Wolf.mdl"},
         true},
        {"an archive dropped", 1, false, {"Wolf.tex"}, false, StartMode::AsGiven, {"Wolf.tex"}, true},
        // A file named like a folder's name is no folder; a folder named like an executable is one.
        {"a file named ModModels", 1, false, {"ModModels"}, false, StartMode::AsGiven, {"ModModels"}, true},
        {"a folder named x.exe", 1, false, {"x.exe"}, true, StartMode::AsGiven, {"--install", "x.exe"}, true},
        {"a file named .exe", 1, false, {".exe"}, false, StartMode::AsGiven, {".exe"}, true},
        // Two dropped files, or an option, are run as they are, and the window still waits.
        {"a pair dropped",
         1,
         false,
         {"Wolf.mdl", "Wolf.tex"},
         false,
         StartMode::AsGiven,
         {"Wolf.mdl", "Wolf.tex"},
         true},
        {"an option", 1, false, {"--help"}, false, StartMode::AsGiven, {"--help"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qelcheck::StartPlan plan = qelcheck::PlanStart(c.processes, c.wine, c.args, c.folder);
        EXPECT_EQ(plan.mode, c.mode);
        EXPECT_EQ(plan.args, c.run);
        EXPECT_EQ(plan.wait, c.wait);
    }
}

}  // namespace
