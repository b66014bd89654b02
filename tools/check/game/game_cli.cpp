// The game-build check on the command line: the executable read, judged and its line written.
#include "tools/check/game/game_cli.h"

#include <filesystem>
#include <system_error>

#include "tools/check/core/files.h"
#include "tools/check/core/format.h"
#include "tools/check/game/game.h"

namespace fs = std::filesystem;

namespace qelcheck {
namespace {

// Reads the whole file as the file checks read theirs: opened without blocking and judged by what
// was opened, with the reasons they give; on failure says why on `err` (and, for --json, in the
// operand's one line on `out`) and returns false.
bool ReadGameFile(const std::string& given, bool json, std::vector<std::uint8_t>& bytes, std::ostream& out,
                  std::ostream& err) {
    const ReadStatus read = ReadWholeFile(fs::u8path(given), bytes, kMaxGameFileSize);
    // An empty file is judged like any other (it is too short to be the game).
    if (read == ReadStatus::Ok || read == ReadStatus::Empty) return true;
    err << GameReadNote(given, read);
    if (json) out << GameReadJson(given, read);
    return false;
}

}  // namespace

int RunGame(const std::string& given, bool json, std::ostream& out, std::ostream& err) {
    std::vector<std::uint8_t> bytes;
    if (!ReadGameFile(given, json, bytes, out, err)) return 2;
    const GameReport report = CheckGameImage(bytes.data(), bytes.size());
    out << GameLine(given, report, json);
    return report.failed == GameCheck::None ? 0 : 1;
}

}  // namespace qelcheck
