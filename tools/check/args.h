// quenmarl-check's command line: one parse of the arguments into the mode to run and its
// options, the help text and the version text. No file system, no streams.
#pragma once

#include <string>
#include <vector>

#include "tools/check/core/format.h"
#include "tools/check/install/install_core.h"

namespace qelcheck {

enum class Mode {
    Files,    // PATH...: model files, archives and ModModels folders
    Game,     // --game GAME-EXE
    Install,  // --install GAME-FOLDER|GAME-EXE
    Help,     // --help or -h anywhere among the options
    Version,  // --version anywhere among the options
    Usage,    // the arguments are refused; `error` says why
};

struct Command {
    Mode mode = Mode::Files;
    Options files;           // --json, --why, --strict
    InstallOptions install;  // --json, --codepage
    std::vector<std::string> operands;
    std::string error;  // for Usage: what is wrong, escaped for a terminal
};

// The mode and options of the arguments (without the program name). Options come in any order
// before `--`, which ends them; --json may be repeated. --help, then --version, wins over
// everything else, a refused argument too.
[[nodiscard]] Command ParseArgs(const std::vector<std::string>& args);

// The one line of a usage error: what is wrong and a pointer to --help.
[[nodiscard]] std::string UsageLine(const std::string& error);

// The text --help prints.
[[nodiscard]] const char* HelpText();

// "quenmarl-check VERSION" and a line end.
[[nodiscard]] std::string VersionText();

}  // namespace qelcheck
