// quenmarl-check's one parse of its arguments into a mode and its options, and the help text.
#include "tools/check/args.h"

#include <algorithm>

#include <cstdlib>

#include "tools/check/install/codepage.h"
#include "tools/check/core/names.h"

namespace qelcheck {
namespace {

// The pieces are joined into one string with nothing between them, so each line carries its own
// line break. The text restates rules that the code keeps elsewhere, such as the size limit of
// 33554432 bytes (32 MiB) and the options ParseArgs accepts for each mode, and has to be changed
// together with them.
constexpr const char* kHelp =
    "Usage: quenmarl-check [--json] [--why] [--strict] PATH...\n"
    "       quenmarl-check [--json] --game GAME-EXE\n"
    "       quenmarl-check [--json] [--strict] [--codepage N] --install GAME-FOLDER|GAME-EXE\n"
    "       quenmarl-check --version\n"
    "\n"
    "Checks model (.mdl) and texture archive (.tex) files with the validators the\n"
    "plug-in uses, and ModModels folders the way the plug-in reads them.\n"
    "\n"
    "  PATH ending in .mdl or .tex (any case)  validated as that kind of file.\n"
    "  PATH naming a folder                    checked as a ModModels folder: every\n"
    "      MDL file directly in it (sub-folders are not entered), paired with the\n"
    "      TEX file of the same base name (found without regard to case), with the\n"
    "      outcome the plug-in would report: a missing, empty or oversized file,\n"
    "      a rejected pair, or acceptable. Files are read with the plug-in's limits:\n"
    "      empty files and files above 33554432 bytes are unreadable. After the\n"
    "      pairs: TEX files without an MDL file (counted by the menu, not listed)\n"
    "      and folders named like models (skipped by the plug-in); last, a line of\n"
    "      counts (pairs, acceptable, refused, warnings) and the menu's counts line.\n"
    "      A partner that differs from the name the plug-in opens only in case is a\n"
    "      warning: it is found only where the folder ignores case.\n"
    "\n"
    "  A compressed archive, which the plug-in accepts on its header alone, is also\n"
    "  inflated (at most its size field's value plus one byte) and its content\n"
    "  judged as a plain archive; a failure is a warning beside the verdict (\"the\n"
    "  game's engine may refuse this archive\"), and so are bytes after the stream.\n"
    "\n"
    "  --game GAME-EXE  checks the game's executable file: is it the one build\n"
    "      that Quenmarl.asi supports? Prints \"supported build\" or the first check\n"
    "      that fails (format, image base, title marker, build stamp, image size,\n"
    "      frame call) with what the file holds.\n"
    "\n"
    "Options:\n"
    "  --json   one JSON object per line and file: \"path\" (as given), \"kind\"\n"
    "           (\"mdl\" or \"tex\"); for mdl \"ok\" and, when ok, \"name\" and\n"
    "           \"meshCount\"; for tex \"result\" (0 rejected, 1 plain, 2 compressed).\n"
    "           In a folder, the MDL object also holds \"partner\", \"pairOk\" and,\n"
    "           for a refused pair, \"message\". Every operand gets at least one\n"
    "           line, also one that cannot be found or read (\"read\", \"error\");\n"
    "           the error in words still goes to standard error. Names are UTF-8\n"
    "           text; in a name that is not UTF-8 each such byte is U+FFFD and\n"
    "           \"pathBytes\" (\"partnerBytes\", \"mdlBytes\") holds the exact\n"
    "           bytes in base64 (see docs/quenmarl-check.md).\n"
    "  --why    for a rejected file, the first rule that failed, its field and the\n"
    "           field's byte offset, from the same validator call as the verdict.\n"
    "  --install GAME-FOLDER|GAME-EXE  why the plug-in works in a game folder or\n"
    "      does nothing: ends with \"verdict: ready\", \"verdict: ready, with\n"
    "      warnings: ...\" or \"verdict: something to fix: ...\" (see\n"
    "      docs/quenmarl-check.md).\n"
    "  --strict every warning counts as a refusal (exit status 1); when that alone\n"
    "           decides it, the last line says so.\n"
    "  --version  prints the version.\n"
    "  --help   this text.\n"
    "\n"
    "Text output: one line per file or pair, acceptable (with the model's internal\n"
    "name and mesh count, or the archive's form) or rejected (run again with --why\n"
    "for the reason). Control bytes in names are shown as \\xHH.\n"
    "\n"
    "Exit status: 0 when everything is acceptable (warnings aside),\n"
    "1 when something is rejected (a warning too with --strict; for --game, any\n"
    "file that is not the supported build; for --install, something to fix),\n"
    "2 for a usage error or an operand that cannot be found, listed or read (no\n"
    "such file, not a folder and not named .mdl or .tex, a loop of symbolic links,\n"
    "a name too long, permission denied, an I/O error; for --game also anything\n"
    "that is not a file). With several operands the highest applies. A pipe or a\n"
    "device given as a model file is rejected (1): the plug-in's reader refuses it.\n";

// What each mode is called in its errors and which options go with it.
const char* ModeName(Mode mode) { return mode == Mode::Game ? "--game" : "--install"; }

// Meant for the two modes with an option of their own: any mode other than Game gets the wording
// for --install, as in ModeName.
std::string GoesWithOnly(Mode mode, const std::string& arg) {
    return mode == Mode::Game ? "--game goes with --json only, not " + TextName(arg)
                              : "--install goes with --json, --strict and --codepage only, not " + TextName(arg);
}

// The code page number of --codepage VALUE, or the reason it is refused.
bool CodePageOf(const std::string& value, unsigned& codePage, std::string& error) {
    // strtoul alone is too lenient: it skips leading blanks, takes a sign and stops at the first
    // character it cannot use. Hence the test for a leading digit, which refuses " 1252" and "-1",
    // and the test of *end, which refuses "1252x". A number too large for the type comes back as
    // its maximum and fails the upper bound.
    char* end = nullptr;
    const unsigned long n = std::strtoul(value.c_str(), &end, 10);
    if (value.empty() || value[0] < '0' || value[0] > '9' || *end != '\0' || n == 0 || n > 65535) {
        error = "--codepage " + TextName(value) + ": not a code page number";
        return false;
    }
    // The number is known to lie between 1 and 65535 here, so the cast loses nothing.
    if (!CodePageSupported(static_cast<unsigned>(n))) {
#ifdef _WIN32
        error = "--codepage " + TextName(value) + ": not a code page this system converts";
#else
        error = "--codepage " + TextName(value) +
                ": only 1252 can be converted exactly here (quenmarl-check.exe on Windows uses the system's own "
                "conversion for any code page)";
#endif
        return false;
    }
    // Written on success alone; after a refusal the caller's value is unchanged.
    codePage = static_cast<unsigned>(n);
    return true;
}

// The first look: --help or --version anywhere among the options, and the first mode option.
// The value of --codepage is skipped, so that "--codepage --game" names no mode; --help is
// help there too, since no code page is named so.
Mode FirstLook(const std::vector<std::string>& args) {
    bool version = false;
    Mode mode = Mode::Files;
    for (const std::string& arg : args) {
        // What follows "--" is an operand, so a file that is named --help can still be checked.
        if (arg == "--") break;
        if (arg == "--help" || arg == "-h") return Mode::Help;
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") break;
        if (arg == "--version") version = true;
        // May step past the end when --codepage comes last; the loop condition then ends the loop,
        // and ParseArgs reports the missing number.
        if (arg == "--codepage") ++i;
        // The test for Mode::Files lets the first mode option win. With "--game X --install" the
        // mode is Game, and ParseArgs then refuses --install as an option that does not go with
        // it.
        if (mode == Mode::Files && arg == "--game") mode = Mode::Game;
        if (mode == Mode::Files && arg == "--install") mode = Mode::Install;
    }
    // --version wins over a mode option wherever the two stand, as long as it comes before "--".
    return version ? Mode::Version : mode;
}

// Sets the first refusal only: the one usage line names the first thing that is wrong.
void Refuse(Command& command, std::string why) {
    // An empty error means that nothing was refused, so the reason passed in must not be empty.
    if (command.error.empty()) command.error = std::move(why);
}

}  // namespace

// Turns the arguments into a command in three steps: FirstLook settles the mode, the loop sorts
// the arguments by it, and the operands are counted at the end. On a refusal the result has
// Mode::Usage, the reason in error and no operands.
Command ParseArgs(const std::vector<std::string>& args) {
    Command command;
    command.mode = FirstLook(args);
    // Nothing else is checked for these two, so "--version --nonsense" still prints the version.
    if (command.mode == Mode::Help || command.mode == Mode::Version) return command;
    const Mode mode = command.mode;
    bool optionsDone = false;
    bool modeSeen = false;
    bool codePageSeen = false;
    // Stops at the first refusal, so a later argument cannot change which error is reported.
    for (std::size_t i = 0; i < args.size() && command.error.empty(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and an empty string count as operands; the empty one is refused further down.
        // Since optionsDone is tested first, a second "--" is an operand too.
        if (optionsDone || arg.size() < 2 || arg[0] != '-') {
            command.operands.push_back(arg);
        } else if (arg == "--") {
            optionsDone = true;
        } else if (arg == "--json") {
            // Set in both option groups because --json is valid in each mode that gets this far.
            command.files.json = true;
            command.install.json = true;
        } else if (mode == Mode::Files && (arg == "--why" || arg == "--strict")) {
            (arg == "--why" ? command.files.why : command.files.strict) = true;
        } else if (mode == Mode::Install && arg == "--strict") {
            command.install.strict = true;
        } else if (mode != Mode::Files && arg == ModeName(mode)) {
            // The mode option takes no value here: its path is collected as an ordinary operand,
            // so "--game FILE" and "FILE --game" mean the same. That is why a repeated option
            // needs a flag of its own to be noticed.
            if (modeSeen) {
                Refuse(command, mode == Mode::Game ? "--game takes one executable"
                                                   : "--install takes one game folder or executable");
            }
            modeSeen = true;
        } else if (mode == Mode::Install && arg == "--codepage") {
            if (codePageSeen) {
                Refuse(command, "--codepage is given twice");
            } else if (i + 1 >= args.size()) {
                Refuse(command, "--codepage needs a number, such as 1252");
            } else {
                std::string why;
                // The increment consumes the value whatever it looks like, in step with FirstLook.
                // "--codepage --json" is therefore refused as a bad number, and --json is not read
                // as an option.
                if (!CodePageOf(args[++i], command.install.codePage, why)) Refuse(command, why);
            }
            codePageSeen = true;
        } else if (mode == Mode::Files) {
            // Also reached by --codepage without --install, since that option belongs to the
            // install mode.
            Refuse(command, "unknown option " + TextName(arg));
        } else {
            Refuse(command, GoesWithOnly(mode, arg));
        }
    }
    // The operands are judged once all options have been accepted, so an error in an option is
    // reported first.
    if (command.error.empty()) {
        // Comes before the counts because an empty string would pass as the one operand that
        // --game and --install need.
        if (std::find(command.operands.begin(), command.operands.end(), std::string()) != command.operands.end()) {
            Refuse(command, "an empty name is no file or folder");
        } else if (mode == Mode::Files && command.operands.empty()) {
            Refuse(command, "no PATH given");
        } else if (mode != Mode::Files && command.operands.empty()) {
            Refuse(command, mode == Mode::Game ? "--game needs the game's executable"
                                               : "--install needs the game's folder or executable");
        } else if (mode != Mode::Files && command.operands.size() > 1) {
            // Names the second operand, the first one too many.
            Refuse(command, GoesWithOnly(mode, command.operands[1]));
        }
    }
    if (!command.error.empty()) {
        // Clearing the operands keeps a refused command from carrying paths to work on. Options
        // set before the refusal stay in place, so the mode is what tells the caller to stop.
        command.mode = Mode::Usage;
        command.operands.clear();
    }
    return command;
}

// The reasons are written without a full stop because the pointer to --help is appended to them.
std::string UsageLine(const std::string& error) { return "quenmarl-check: " + error + " (see --help)\n"; }

const char* HelpText() { return kHelp; }

// The std::string at the front makes the first plus a concatenation; two string literals could not
// be added.
std::string VersionText() { return std::string("quenmarl-check ") + QUENMARL_VERSION + "\n"; }

}  // namespace qelcheck
