// The command line as one parse: every mode's accepted and refused argument lists, the options in
// any order, --help and --version anywhere, `--` ending the options, and the exit status of each.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kit/game_exe.h"
#include "kit/qelkit.h"
#include "tools/check/args.h"
#include "tests/common/test_folder.h"
#include "tools/check/tests/run_tool.h"

namespace fs = std::filesystem;

namespace {

using qelcheck::Mode;
using qelcheck::ParseArgs;

TEST(ParseArgs, AcceptedFormsOfEveryMode) {
    struct Row {
        std::vector<std::string> args;
        Mode mode;
        std::vector<std::string> operands;
        bool json;
    };
    // A lone - is an operand, and a name that starts with a dash needs -- before it, as in --game
    // -- -g.exe. Repeating --json changes nothing, while a second --codepage is refused in the
    // next test.
    const Row rows[] = {
        {{"a.mdl"}, Mode::Files, {"a.mdl"}, false},
        {{"a.mdl", "--json", "b.tex"}, Mode::Files, {"a.mdl", "b.tex"}, true},
        {{"--json", "--json", "a.mdl"}, Mode::Files, {"a.mdl"}, true},
        {{"--", "--json", "-"}, Mode::Files, {"--json", "-"}, false},
        {{"-"}, Mode::Files, {"-"}, false},
        {{"--game", "g.exe"}, Mode::Game, {"g.exe"}, false},
        {{"g.exe", "--game"}, Mode::Game, {"g.exe"}, false},
        {{"--game", "--json", "g.exe"}, Mode::Game, {"g.exe"}, true},
        {{"--game", "--", "-g.exe"}, Mode::Game, {"-g.exe"}, false},
        {{"--install", "--json", "dir"}, Mode::Install, {"dir"}, true},
        {{"--json", "--install", "dir"}, Mode::Install, {"dir"}, true},
        {{"dir", "--json", "--install"}, Mode::Install, {"dir"}, true},
        {{"--codepage", "1252", "dir", "--install"}, Mode::Install, {"dir"}, false},
        // --help and --version win wherever they stand among the options, over any refusal.
        {{"--help", "--install", "g"}, Mode::Help, {}, false},
        {{"--install", "g", "-h"}, Mode::Help, {}, false},
        {{"--fast", "--help"}, Mode::Help, {}, false},
        {{"--version", "--help"}, Mode::Help, {}, false},
        {{"--version", "--game", "g.exe"}, Mode::Version, {}, false},
        {{"a.mdl", "--why", "--version"}, Mode::Version, {}, false},
        {{"--install", "--codepage", "12x", "--version"}, Mode::Version, {}, false},
        // Also where it stands after --codepage, in every mode.
        {{"--codepage", "--help"}, Mode::Help, {}, false},
        {{"--strict", "--codepage", "--help", "x.mdl"}, Mode::Help, {}, false},
        {{"--install", "d", "--codepage", "-h"}, Mode::Help, {}, false},
        // After `--` they are operands.
        {{"--", "--help"}, Mode::Files, {"--help"}, false},
        {{"--", "--install", "g"}, Mode::Files, {"--install", "g"}, false},
    };
    for (const Row& row : rows) {
        std::string shown;
        for (const std::string& a : row.args) shown += a + " ";
        SCOPED_TRACE(shown);
        const qelcheck::Command c = ParseArgs(row.args);
        EXPECT_EQ(c.mode, row.mode) << c.error;
        EXPECT_EQ(c.operands, row.operands);
        // The switch is expected in both option sets whatever the mode: --game --json g.exe must
        // set files.json and install.json alike.
        EXPECT_EQ(c.files.json, row.json);
        EXPECT_EQ(c.install.json, row.json);
    }
    const qelcheck::Command files = ParseArgs({"--strict", "a.mdl", "--why"});
    EXPECT_TRUE(files.files.why && files.files.strict);
    // The word after --codepage is taken as its value and stored as a number.
    EXPECT_EQ(ParseArgs({"--install", "d", "--codepage", "1252"}).install.codePage, 1252u);
    // --strict goes with every mode that can warn, in any order.
    EXPECT_TRUE(ParseArgs({"--strict", "--install", "d"}).install.strict);
    EXPECT_TRUE(ParseArgs({"--install", "d", "--strict"}).install.strict);
    // Without the option strict stays off; the two checks above would also pass if every install
    // were strict.
    EXPECT_FALSE(ParseArgs({"--install", "d"}).install.strict);
    EXPECT_TRUE(ParseArgs({"a.mdl", "--strict"}).files.strict);
}

// Each row expects the mode Usage and the exact reason, still without the program name and the
// hint that UsageLine adds.
TEST(ParseArgs, RefusedFormsNameWhatIsWrong) {
    struct Row {
        std::vector<std::string> args;
        std::string error;
    };
    // The reason depends on the mode: --codepage is unknown among plain files but known with
    // --install. Of two mode options the later one is refused, so --game a.exe --install names
    // --install, and --install d --game names --game. A second operand is refused like a foreign
    // option. The word after --codepage is taken as its value even when it is --json, and 65536 is
    // one above the largest 16-bit number.
    const Row rows[] = {
        {{}, "no PATH given"},
        {{"--json"}, "no PATH given"},
        {{"--fast", "a.mdl"}, "unknown option --fast"},
        {{"a.mdl", "--codepage", "1252"}, "unknown option --codepage"},
        {{"--game"}, "--game needs the game's executable"},
        {{"--game", "--json"}, "--game needs the game's executable"},
        {{"--game", "a.exe", "b.exe"}, "--game goes with --json only, not b.exe"},
        {{"--game", "a.exe", "--game", "a.exe"}, "--game takes one executable"},
        {{"--game", "a.exe", "--strict"}, "--game goes with --json only, not --strict"},
        {{"--game", "a.exe", "--install"}, "--game goes with --json only, not --install"},
        {{"--install", "d", "--game"}, "--install goes with --json, --strict and --codepage only, not --game"},
        {{"--install"}, "--install needs the game's folder or executable"},
        {{"--install", "d", "e"}, "--install goes with --json, --strict and --codepage only, not e"},
        {{"--install", "d", "--why"}, "--install goes with --json, --strict and --codepage only, not --why"},
        {{"--install", "d", "--codepage"}, "--codepage needs a number, such as 1252"},
        {{"--install", "d", "--codepage", "--json"}, "--codepage --json: not a code page number"},
        {{"--install", "d", "--codepage", "65536"}, "--codepage 65536: not a code page number"},
        {{"--install", "d", "--codepage", "1252", "--codepage", "1252"}, "--codepage is given twice"},
        // The first thing that is wrong is the one named, and it is escaped for the terminal.
        {{"--fast", "--slow", "a.mdl"}, "unknown option --fast"},
        {{"--game", "a.exe", "\x1b[2J"}, "--game goes with --json only, not \\x1b[2J"},
        // An empty operand names nothing, in every mode.
        {{""}, "an empty name is no file or folder"},
        {{"a.mdl", ""}, "an empty name is no file or folder"},
        {{"--game", ""}, "an empty name is no file or folder"},
        {{"--install", "", "--strict"}, "an empty name is no file or folder"},
        {{"--", ""}, "an empty name is no file or folder"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.error);
        const qelcheck::Command c = ParseArgs(row.args);
        EXPECT_EQ(c.mode, Mode::Usage);
        EXPECT_EQ(c.error, row.error);
        // A refusal hands on no operands, even when a usable one came first, as a.exe does in
        // --game a.exe b.exe.
        EXPECT_TRUE(c.operands.empty());
    }
    EXPECT_EQ(qelcheck::UsageLine("no PATH given"), "quenmarl-check: no PATH given (see --help)\n");
}

// Through Run: each mode's exit status, the same result in every order of the same arguments,
// and a usage error that is one line on the error stream and nothing on the output.
class ArgsRun : public ::testing::Test {
protected:
    // The folder game stays empty, which is what makes --install refuse it later. If the test
    // folder cannot be made, the assertion ends SetUp and GoogleTest skips the test body, so
    // nothing is written under an unset root_.
    void SetUp() override {
        ASSERT_EQ(folder_.Make("qelcheck-args"), "");
        root_ = folder_.path();
        fs::create_directories(root_ / "game");
        Put("good.mdl", qelkit::BuildMdl(qelkit::MdlSpec{}).bytes);
        Put("game.exe", qelkit::BuildGameExe().bytes);
    }
    // Binary mode keeps Windows from turning a newline byte into two. The temporary stream closes
    // at the end of the statement, so the file is complete before the tool opens it.
    void Put(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(root_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Joins the name without looking at the disk, so it also gives the paths of files that are
    // meant to be absent.
    std::string P(const std::string& name) const { return (root_ / name).string(); }
    qtest::TestFolder folder_;
    fs::path root_;
};

TEST_F(ArgsRun, EveryOrderGivesTheSameResult) {
    const std::vector<std::vector<std::vector<std::string>>> groups = {
        {{"--json", P("good.mdl")}, {P("good.mdl"), "--json"}},
        {{"--game", P("game.exe"), "--json"}, {"--json", "--game", P("game.exe")}, {P("game.exe"), "--json", "--game"}},
        {{"--install", "--json", P("game")}, {"--json", "--install", P("game")}, {P("game"), "--json", "--install"}},
        {{"--install", P("missing")}, {P("missing"), "--install"}},
    };
    // The first list of a group sets the result that the others must repeat; no fixed text is
    // involved. The inner loop runs that first list again, so a result that changes between two
    // equal runs shows too.
    for (const auto& group : groups) {
        const RunResult first = RunTool(group.front());
        // Silent runs would compare equal and prove little, so the first must write to at least
        // one stream.
        EXPECT_FALSE(first.out.empty() && first.err.empty()) << group.front().front();
        for (const auto& args : group) {
            const RunResult r = RunTool(args);
            EXPECT_EQ(r.status, first.status) << args.front();
            EXPECT_EQ(r.out, first.out) << args.front();
            EXPECT_EQ(r.err, first.err) << args.front();
        }
    }
}

TEST_F(ArgsRun, ExitStatusOfEachMode) {
    struct Row {
        std::vector<std::string> args;
        int status;
    };
    // Input that was read and refused gives 1, input that is not there or a wrong command line
    // gives 2: good.mdl under --game is readable but no game executable, so 1, while missing.exe
    // gives 2.
    const Row rows[] = {
        {{P("good.mdl")}, 0},
        {{P("missing.mdl")}, 2},
        {{"--game", P("game.exe")}, 0},
        {{"--game", P("good.mdl")}, 1},
        {{"--game", P("missing.exe")}, 2},
        {{"--install", P("game")}, 1},  // no executable in it
        {{"--install", P("missing")}, 2},
        {{"--help", "--fast"}, 0},
        {{"--install", P("game"), "--version"}, 0},
        {{"--fast"}, 2},
        {{"--game"}, 2},
    };
    for (const Row& row : rows) {
        const RunResult r = RunTool(row.args);
        EXPECT_EQ(r.status, row.status) << row.args.front() << " " << row.args.back() << "\n" << r.err;
    }
    // The same folder without --help gives status 1, so output equal to the help text shows that
    // no installation check was printed.
    const RunResult help = RunTool({"--install", P("game"), "--help"});
    EXPECT_EQ(help.out, qelcheck::HelpText());
    // The folder comes first and would be refused by itself, yet the one line names --why: the
    // command line is judged before what it points to.
    const RunResult usage = RunTool({"--install", P("game"), "--why"});
    EXPECT_EQ(usage.out, "");
    EXPECT_EQ(usage.err,
              "quenmarl-check: --install goes with --json, --strict and --codepage only, not --why (see --help)\n");
}

}  // namespace
