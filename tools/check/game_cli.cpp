/*
 * Turns command-line arguments into either the version text or a check of one game executable, and
 * reports the outcome as an exit status. RunGameOrVersion first scans for the two options it owns,
 * then parses strictly and hands the path to CheckGame. That reads the whole file into memory,
 * lets CheckGameImage judge the bytes and prints one result. Results go to `out` and complaints to
 * `err`, and a status of 2 always comes with a message on `err`.
 */
#include "game_cli.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "check.h"
#include "game.h"

namespace fs = std::filesystem;

namespace qelcheck {
namespace {

// Returns the usage status, so a caller can report and set `status` in one statement.
int UsageError(const std::string& why, std::ostream& err) {
    err << "quenmarl-check: " << why << " (see --help)\n";
    return 2;
}

// Reads the whole file; on failure says why on `err` and returns false.
bool ReadGameFile(const std::string& given, std::vector<std::uint8_t>& bytes, std::ostream& err) {
    // Arguments arrive as UTF-8, which a plain narrow path would read in the ANSI code page on
    // Windows.
    const fs::path path = fs::u8path(given);
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec || !fs::exists(st)) {
        err << GameReadNote(given, ReadStatus::Missing);
        return false;
    }
    if (!fs::is_regular_file(st)) {
        err << GameReadNote(given, ReadStatus::NotAFile);
        return false;
    }
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) {
        err << GameReadNote(given, ReadStatus::Failed);
        return false;
    }
    // The size is judged before the buffer is allocated, so a refused file costs no memory.
    if (GameSizeStatus(size) != ReadStatus::Ok) {
        err << GameReadNote(given, ReadStatus::TooLarge);
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    bytes.resize(static_cast<std::size_t>(size));
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)) ||
        static_cast<std::uintmax_t>(in.gcount()) != size) {
        err << GameReadNote(given, ReadStatus::Failed);
        return false;
    }
    return true;
}

int CheckGame(const std::string& given, bool json, std::ostream& out, std::ostream& err) {
    std::vector<std::uint8_t> bytes;
    if (!ReadGameFile(given, bytes, err)) return 2;
    const GameReport report = CheckGameImage(bytes.data(), bytes.size());
    out << GameLine(given, report, json);
    // Flushing first makes a write failure, such as a full disk, show in the stream state before
    // the status is chosen.
    out.flush();
    if (!out) {
        err << "quenmarl-check: cannot write the output\n";
        return 2;
    }
    return report.failed == GameCheck::None ? 0 : 1;
}

}  // namespace

std::string VersionText() {
    return std::string("quenmarl-check ") + QUENMARL_VERSION + "\n";
}

bool RunGameOrVersion(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, int& status) {
    bool game = false;
    bool version = false;
    for (const std::string& arg : args) {
        // Whatever follows "--" is a file name, so a file called "--game" does not start the
        // check.
        if (arg == "--") break;
        game = game || arg == "--game";
        version = version || arg == "--version";
    }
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
            // The next argument is the path whatever it looks like, and the extra increment keeps
            // the loop from parsing it again.
            path = args[++i];
            havePath = true;
        } else {
            status = UsageError("--game goes with --json only, not " + arg, err);
            return true;
        }
    }
    status = CheckGame(path, json, out, err);
    return true;
}

}  // namespace qelcheck
