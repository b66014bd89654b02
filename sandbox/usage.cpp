// quenmarl-sandbox --help.
#include "sandbox/options.h"

namespace sandbox {

// The adjacent literals join into one string, so each line needs its own \n and an omitted comma
// is intended. Descriptions start at column 24, counted from 0, and continuation lines are
// indented to match; "--screenshot FILE.svg" leaves just one space before its description, so a
// longer option would break the alignment. Quotes inside the text must be escaped. The defaults
// and exit statuses are plain prose that nothing here ties to the code that applies them, so a
// change there has to be repeated by hand. A const pointer at namespace scope is local to its file
// unless an earlier declaration makes it extern.
const char* const kUsage =
    "quenmarl-sandbox: runs the real Quenmarl.asi in the host double, without the game.\n"
    "\n"
    "Usage: quenmarl-sandbox [OPTIONS]\n"
    "\n"
    "Without --script it is interactive, in a Windows console (or, on Linux, started by\n"
    "scripts/sandbox in a terminal): F6 opens and closes the menu, the arrows move and\n"
    "switch the behaviour, Enter chooses, Esc closes; q quits.\n"
    "\n"
    "The level has a player, a hunter template, a leader \"leader(leader)\" and an entity\n"
    "\"player(player)\"; the host executable lies in a fresh folder of its own, and the\n"
    "plug-in's ModModels folder is the folder of --models itself, live: what changes there\n"
    "shows at the next Rescan. Nothing is written into it.\n"
    "\n"
    "  --models DIR          the model pairs (default: the sample folder built beside the\n"
    "                        sandbox, in which the engine fails on Stubborn.mdl)\n"
    "  --level FILE          the host's state from a JSON level file: every switch of the\n"
    "                        host double (see docs/sandbox.md); the options below apply on top\n"
    "  --no-template         no hunter template in the level\n"
    "  --no-leader           no AI leader in the level\n"
    "  --no-player-entity    no entity named \"player(player)\"\n"
    "  --health VALUE        the health of every NPC the host creates (default 100)\n"
    "  --engine-fails NAME   the engine fails to load the pair of this MDL file (repeatable)\n"
    "  --script FILE         run the frames of FILE (- for standard input), then stop\n"
    "  --transcript FILE     write one JSON line per frame, then the log, to FILE\n"
    "  --screenshot FILE.svg write the last frame's menu as an SVG image (scripts/sandbox\n"
    "                        also takes FILE.png and converts)\n"
    "  --show                with --script: print the screen after every line with input\n"
    "  --colour WHEN         auto (default: when the output is a terminal), always or never\n"
    "  --serve COLSxROWS     the protocol of the terminal front-end (see docs/sandbox.md)\n"
    "  --plugin PATH         the Quenmarl.asi to run (default: the one built with the sandbox)\n"
    "  --version             the version\n"
    "  --help                this text\n"
    "\n"
    "Exit status: 0 when the run ended normally, 1 when the plug-in could not be run, a file\n"
    "could not be read or written, or the double saw a contract violation, 2 for a usage\n"
    "error, a bad script or a bad level file.\n";

}  // namespace sandbox
