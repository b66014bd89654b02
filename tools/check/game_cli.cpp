/*
 * Turns the --game and --version command lines into output and an exit status. RunGameOrVersion
 * first scans the arguments to decide whether the call is its own, then parses them strictly;
 * CheckGame reads the executable into memory, hands the bytes to CheckGameImage and prints the
 * report. Reports go to `out` and the reasons for a failure to `err`.
 */
#include "tools/check/game_cli.h"

#include <filesystem>
#include <system_error>

#include "tools/check/check.h"
#include "tools/check/game.h"

namespace fs = std::filesystem;

namespace qelcheck {
namespace {

int UsageError(const std::string& why, std::ostream& err) {
    err << "quenmarl-check: " << why << " (see --help)\n";
    return 2;
}

// Reads the whole file as the file checks read theirs: opened without blocking and judged by what
// was opened, with the reasons they give; on failure says why on `err` (and, for --json, in the
// operand's one line on `out`) and returns false.
bool ReadGameFile(const std::string& given, bool json, std::vector<std::uint8_t>& bytes, std::ostream& out,
                  std::ostream& err) {
    const ReadStatus read = ReadWholeFile(fs::u8path(given), bytes, GameSizeStatus);
    if (read == ReadStatus::Ok) return true;
    err << GameReadNote(given, read);
    if (json) out << GameReadJson(given, read);
    return false;
}

int CheckGame(const std::string& given, bool json, std::ostream& out, std::ostream& err) {
    std::vector<std::uint8_t> bytes;
    if (!ReadGameFile(given, json, bytes, out, err)) return 2;
    const GameReport report = CheckGameImage(bytes.data(), bytes.size());
    out << GameLine(given, report, json);
    // Flushed before the test, since a buffered stream can accept the text and fail only when it
    // is written out; a lost report then gives 2 rather than a verdict.
    out.flush();
    if (!out) {
        err << "quenmarl-check: cannot write the output\n";
        return 2;
    }
    return report.failed == GameCheck::None ? 0 : 1;
}

}  // namespace

std::string VersionText() { return std::string("quenmarl-check ") + QUENMARL_VERSION + "\n"; }

bool RunGameOrVersion(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, int& status) {
    bool game = false;
    bool version = false;
    for (const std::string& arg : args) {
        // Words after `--` do not select this command: `-- --game` returns false and leaves
        // `status` untouched.
        if (arg == "--") break;
        game = game || arg == "--game";
        version = version || arg == "--version";
    }
    // Tested before --game, so `--version --game` is a usage error and starts no check.
    if (version) {
        if (args.size() != 1) {
            status = UsageError("--version takes no other argument", err);
        } else {
            out << VersionText();
            status = 0;
        }
        return true;
    }
    if (!game) return false;
    bool json = false;
    std::string path;
    bool havePath = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--json") {
            json = true;
        } else if (arg == "--game") {
            if (havePath) {
                status = UsageError("--game takes one executable", err);
                return true;
            }
            if (i + 1 >= args.size()) {
                status = UsageError("--game needs the game's executable", err);
                return true;
            }
            // The next word is taken as it stands, so `--game --json` looks for a file named
            // --json.
            path = args[++i];
            havePath = true;
        } else {
            status = UsageError("--game goes with --json only, not " + TextName(arg), err);
            return true;
        }
    }
    status = CheckGame(path, json, out, err);
    return true;
}

}  // namespace qelcheck
