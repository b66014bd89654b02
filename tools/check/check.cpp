// quenmarl-check's one entry after main: the arguments parsed once, then the mode's own run, and
// the output's final write checked.
#include "tools/check/check.h"

#include "tools/check/args.h"
#include "tools/check/game/game_cli.h"
#include "tools/check/install/install.h"
#include "tools/check/models/models_cli.h"

namespace qelcheck {

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const Command command = ParseArgs(args);
    int status = kError;
    switch (command.mode) {
        case Mode::Help:
            out << HelpText();
            status = kAcceptable;
            break;
        case Mode::Version:
            out << VersionText();
            status = kAcceptable;
            break;
        case Mode::Usage:
            err << UsageLine(command.error);
            // Nothing has gone to `out` yet, so the final flush and its check are skipped.
            return kError;
        case Mode::Game:
            // front() needs at least one operand, so ParseArgs has to refuse this mode without
            // one; RunInstall relies on the same.
            status = RunGame(command.operands.front(), command.files.json, out, err);
            break;
        case Mode::Install:
            status = RunInstall(command.operands.front(), command.install, out, err);
            break;
        case Mode::Files:
            status = RunModelChecks(command.operands, command.files, out, err);
            break;
    }
    out.flush();
    // Output held in a buffer may fail only at this flush. The failure replaces the mode's own
    // status: a run that found everything acceptable still ends with kError.
    if (!out) {
        err << "quenmarl-check: cannot write the output\n";
        return kError;
    }
    return status;
}

}  // namespace qelcheck
