// What the command line gives for every kind of operand: with --json exactly one line per operand
// that a strict parser takes, whatever happens to it, the words for a person on standard error;
// the exit statuses as --help lists them; and the attacks around the game-build check.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/check/core/core.h"
#include "kit/game_exe.h"
#include "kit/qelkit.h"
#include "tests/common/test_folder.h"
#include "tools/check/tests/run_tool.h"

namespace fs = std::filesystem;

namespace {

class Outcome : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(folder_.Make("qelcheck-outcome"), "");
        root_ = folder_.path();
    }
    std::string Put(const std::string& name, const qelkit::Image& bytes) {
        std::ofstream(root_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return P(name);
    }
    std::string P(const std::string& name) const { return (root_ / name).string(); }
    qtest::TestFolder folder_;
    fs::path root_;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return lines;
}

TEST_F(Outcome, EveryOperandGetsOneJsonLineAndItsExitStatus) {
    const qelkit::Image mdl = qelkit::BuildMdl(qelkit::MdlSpec{}).bytes;
    qelkit::Image old = mdl;
    qelkit::Put32(old, 4, 2);
    Put("good.mdl", mdl);
    Put("old.mdl", old);
    Put("notes.txt", {'h', 'i'});
    Put("game.exe", qelkit::BuildGameExe().bytes);
    qelkit::GameExeSpec other;
    other.timeDateStamp = 1;
    Put("other.exe", qelkit::BuildGameExe(other).bytes);
    fs::create_directory(root_ / "empty");
    fs::create_directory(root_ / "shelf.tex");
    fs::create_symlink("loop", root_ / "loop");
    fs::create_symlink("loop.mdl", root_ / "loop.mdl");
    ASSERT_EQ(mkfifo(P("pipe.exe").c_str(), 0644), 0);
    const std::string longName = P(std::string(300, 'n') + ".exe");
    struct Row {
        std::vector<std::string> args;
        int status;
        std::string kind;   // of the one JSON line (a folder's summary follows it)
        std::string field;  // a member the line holds, "key=value" (strings) or "key"
        bool err;           // words on standard error too
    };
    const Row rows[] = {
        {{P("good.mdl")}, 0, "mdl", "ok", false},
        {{P("old.mdl")}, 1, "mdl", "ok", false},
        {{P("absent.mdl")}, 2, "mdl", "read=missing", true},
        {{P("loop.mdl")}, 2, "mdl", "read=link loop", true},
        {{P("shelf.tex")}, 0, "folder", "mdlCount", true},  // a folder whatever its name
        {{P("empty")}, 0, "folder", "mdlCount", true},
        {{P("notes.txt")}, 2, "other", "error=not a folder and not named .mdl or .tex", true},
        {{P("absent")}, 2, "other", "read=missing", true},
        {{P("loop")}, 2, "other", "read=link loop", true},
        {{"--game", P("game.exe")}, 0, "game", "supported", false},
        {{"--game", P("other.exe")}, 1, "game", "check=stamp", false},
        {{"--game", P("absent.exe")}, 2, "game", "read=missing", true},
        {{"--game", P("empty")}, 2, "game", "read=not a file", true},
        {{"--game", P("loop")}, 2, "game", "error=its name leads through a loop of symbolic links", true},
        {{"--game", longName}, 2, "game", "error=its name is too long for the system", true},
        {{"--game", P("pipe.exe")}, 2, "game", "read=not a file", true},  // not waited on
    };
    for (const Row& row : rows) {
        std::vector<std::string> args = {"--json"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const RunResult r = RunTool(args);
        const std::string what = row.args.back();
        EXPECT_EQ(r.status, row.status) << what << "\n" << r.out << r.err;
        const std::vector<std::string> lines = Lines(r.out);
        // A folder's line is followed by its summary.
        ASSERT_EQ(lines.size(), row.kind == std::string("folder") ? 2u : 1u) << what << "\n" << r.out;
        nlohmann::json j;
        ASSERT_NO_THROW(j = nlohmann::json::parse(lines[0])) << lines[0];
        EXPECT_EQ(j.at("path"), what);
        EXPECT_EQ(j.at("kind"), row.kind) << lines[0];
        const std::size_t eq = row.field.find('=');
        if (eq == std::string::npos) {
            EXPECT_TRUE(j.contains(row.field)) << lines[0];
        } else {
            EXPECT_EQ(j.value(row.field.substr(0, eq), std::string("(none)")), row.field.substr(eq + 1)) << lines[0];
        }
        EXPECT_EQ(!r.err.empty(), row.err) << what << ": " << r.err;
        // Without --json the same status, and the error in words.
        const RunResult text = RunTool(row.args);
        EXPECT_EQ(text.status, row.status) << what;
    }
}

// The exit statuses, as --help lists them once.
TEST_F(Outcome, ExitStatusesAsHelpListsThem) {
    const std::string help = RunTool({"--help"}).out;
    const std::string list = help.substr(help.find("Exit status:"));
    for (const char* line : {"Exit status: 0 when everything is acceptable (warnings aside),\n",
                             "\n1 when something is rejected (a warning too with --strict; for --game, any\n",
                             "\n2 for a usage error or an operand that cannot be found, listed or read"}) {
        EXPECT_NE(list.find(line), std::string::npos) << line << "\n" << list;
    }
}

TEST_F(Outcome, UnknownShortOptionIsNamed) {
    for (const char* option : {"-j", "-x", "--jobs"}) {
        const RunResult r = RunTool({option, P("good.mdl")});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, std::string("quenmarl-check: unknown option ") + option + " (see --help)\n");
    }
}

TEST_F(Outcome, GameArgumentsAreEscapedInEveryMessage) {
    const std::string exe = Put("game.exe", qelkit::BuildGameExe().bytes);
    const RunResult usage = RunTool({"--game", exe, "\x1b[2J\x07"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.err, "quenmarl-check: --game goes with --json only, not \\x1b[2J\\x07 (see --help)\n");
    const RunResult missing = RunTool({"--game", P("\x1b]0;x\x07.exe")});
    EXPECT_EQ(missing.err, "quenmarl-check: " + P("\\x1b]0;x\\x07.exe") + ": no such file\n");
}

TEST(OutcomeLabels, ThreeByteFormsFromU0800AreOneUnit) {
    struct Row {
        std::string name;
        std::string label;
    };
    const Row rows[] = {
        {"\xe0\xa0\x80.mdl", "?.mdl"},    // U+0800, the smallest three-byte form
        {"\xe0\x9f\xbf.mdl", "???.mdl"},  // an overlong form: three bytes that are not UTF-8
        {"\xef\xbf\xbf.mdl", "?.mdl"},    // U+FFFF
        {"\xed\x9f\xbf.mdl", "?.mdl"},    // U+D7FF, below the surrogates
        {"\xed\xa0\x80.mdl", "???.mdl"},  // an encoded surrogate
    };
    for (const Row& row : rows) EXPECT_EQ(qelcheck::MenuLabel(row.name), row.label) << row.label;
}

}  // namespace
