// quenmarl-sandbox's command line: the options, read into one struct, and the usage text.
#pragma once

#include <string>
#include <vector>

#include "sandbox/level.h"

namespace sandbox {

// The screen the scripted mode shows, and the log lines it keeps beside the world.
constexpr int kScreenCols = 80;
constexpr int kScreenRows = 24;
constexpr std::size_t kLogLines = 6;

// --help's text.
extern const char* const kUsage;

struct Options {
    // Each path as the user typed it (for messages) and as Windows opens it.
    std::wstring models, modelsTyped;
    bool defaultModels = true;
    std::wstring levelFile, levelTyped;
    sandbox::LevelOptions level;
    // The shorthands apply after the level file, whatever their place on the command line.
    bool noTemplate = false, noLeader = false, noPlayerEntity = false, health = false;
    float healthValue = 100.0f;
    std::vector<std::string> engineFails;
    std::wstring script, transcript, screenshot, plugin;
    std::wstring scriptTyped, transcriptTyped, screenshotTyped, pluginTyped;
    bool show = false;
    int width = -1;  // --width: the terminal's columns for --show; -1: the console's, if any
    int serveCols = 0, serveRows = kScreenRows;  // the terminal's size, for the front-end
    enum { Auto, Always, Never } colour = Auto;
};

// Reads the command line into `o` and fills in the defaults found beside the program (the
// sample folder, the plug-in). Returns 0 to go on, else the exit status (--help and --version
// print and return -1: the run ends with status 0).
int ParseOptions(int argc, wchar_t** argv, Options& o);

// Prints "quenmarl-sandbox: WHY (see --help)" and returns 2, the usage error's status.
int Usage(const std::string& why);

}  // namespace sandbox
