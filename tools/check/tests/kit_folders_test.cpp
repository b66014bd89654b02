// The installation check on every kit-made game folder (kit/game_folder.h): each case's findings
// in the player's words, its verdict level and exit status, and --strict. Built natively and as
// i686 code that runs under Wine, where the .exe's own file functions and paths are used: both
// are held to this one table.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kit/game_folder.h"
#include "plugin/words.h"
#include "tools/check/install/install.h"
#include "tests/common/test_folder.h"
#include "tools/check/tests/run_tool.h"

namespace fs = std::filesystem;

namespace {

// A line that starts with `start` and holds `part` after it.
bool HasLineWith(const std::vector<std::string>& lines, const std::string& start, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.rfind(start, 0) == 0 && l.find(part, start.size()) != std::string::npos;
    });
}

struct Want {
    std::string start;
    std::string part;
};

// What each folder must say, beyond its verdict (the kit's table). A part that names a file gives
// the name only: the folder's path differs from run to run.
const std::map<std::string, std::vector<Want>> kWants = {
    {"ready",
     {{"plug-in: ", "Quenmarl.asi: version 1.1.0.0, a 32-bit DLL that exports InitializeASI"},
      {"menu: ", "\"ModModels: 1 MDL / 1 TEX (1 listed)\""}}},
    {"own-tools",
     {{"game: ", "game.exe: supported build"},
      {"game: quenmarl-check.exe and quenmarl-sandbox.exe: ",
       "this project's own programs (by the version resource), not the game: skipped"}}},
    {"plugin-in-modmodels",
     {{"plug-in: to fix: ", "Quenmarl.asi: version 1.1.0.0, the plug-in, but in a folder no loader looks in"},
      {"verdict: something to fix: Move ModModels", "Quenmarl.asi to "}}},
    {"plugin-second-download",
     {{"plug-in: warning: ",
       "Quenmarl (1).asi: version 1.1.0.0, a 32-bit DLL that exports InitializeASI, named Quenmarl (1).asi: a "
       "loader that loads every .asi module loads it, one that looks for Quenmarl.asi does not; rename it"}}},
    {"plugin-in-release-folder",
     {{"plug-in: to fix: ", "Quenmarl.asi: version 1.1.0.0, the plug-in, but in a folder no loader looks in"},
      {"verdict: something to fix: Move Quenmarl-1.1.0", "Quenmarl.asi to "}}},
    {"plugin-by-content",
     {{"plug-in: to fix: ", "qm.asi: version 1.1.0.0, the plug-in, but in a folder no loader looks in"},
      {"verdict: something to fix: Move old", "qm.asi to "}}},
    {"nested-modmodels",
     {{"menu: ", "\"ModModels: 0 MDL / 0 TEX (0 listed)\""},
      {"ModModels: to fix: ",
       "ModModels: 5 MDL / 5 TEX files (5 pairs) one level too deep: the plug-in lists only the files directly in"},
      {"verdict: something to fix: Move the model pairs from ", " up into "}}},
    // Lists, but the one pair's path (the folder, "\ModModels\" and "Wolf.mdl") is too long.
    {"path-243",
     {{"menu: ", "\"ModModels: 1 MDL / 1 TEX (1 listed)\""},
      {"pair: to fix: ", "Wolf.mdl: rejected: The model path is too long. (the model path is 262 units, over 259)"}}},
    // The plug-in starts; the search pattern no longer fits, so the menu lists nothing.
    {"path-244",
     {{"paths: to fix: ModModels search pattern: 260 units", "the menu opens but never lists any model"},
      {"menu: ", "\"ModModels: 0 MDL / 0 TEX (0 listed)\""},
      {"menu: ", "the folder holds 1 MDL / 1 TEX files, which the menu cannot list at this path"}}},
    {"path-249",
     {{"paths: ModModels folder path: 259 units of at most 259", ""},
      {"paths: to fix: ModModels search pattern: 265 units", ""},
      {"menu: ", "\"ModModels: 0 MDL / 0 TEX (0 listed)\""}}},
    // The plug-in does not start: no menu at all.
    {"path-250",
     {{"paths: to fix: ModModels folder path: 260 units", "the plug-in stays inactive and silent"},
      {"menu: none: ", "the plug-in does not start at this path"}}},
    {"path-260",
     {{"paths: to fix: executable path ", "over the 259 the plug-in takes"},
      {"verdict: something to fix: Move the game to a folder with a shorter path: its executable's path is 269 units "
       "long and must be at most 259.",
       ""},
      {"menu: none: ", "the plug-in does not start at this path"}}},
    {"bad-pair",
     {{"pair: warning: ", std::string("Cracked.tex: rejected: ") + kRejectedPairMessage},
      {"pair: ", "Wolf.tex: acceptable"},
      {"verdict: ready, with warnings: 1 warning above", ""}}},
    {"two-versions",
     {{"plug-in: warning: 2 copies of Quenmarl.asi of different versions: Quenmarl.asi is the older (1.1.0.0), ",
       "Quenmarl.asi the newer (1.2.0.0); whichever copy is loaded first installs, the other finds the frame call "
       "already redirected, sends \"[Quenmarl] Unsupported frame hook.\" to the debugger and stays silent; this "
       "check cannot know a loader's order: keep one copy"}}},
    {"case-partner",
     {{"pair: warning: ",
       "Wolf.TEX: warning: the plug-in opens Wolf.tex, which differs from this name only in case: the pair works "
       "only where the folder ignores case (Windows folders do unless marked case-sensitive; Wine finds names "
       "without regard to case on any file system)"}}},
    {"debugger-log",
     {{"log: \"[Quenmarl] Unsupported frame hook.\": ",
       "the plug-in sends this line to a debugger, never to the log"}}},
    {"foreign-build",
     {{"loader: ",
       "game.exe is not the supported build: a plug-in loader still loads Quenmarl.asi into it, but the "
       "plug-in then stays inactive and silent"},
      {"loader: not known: the import table of ", "could not be read"}}},
    {"wine-prefix",
     {{"loader: ",
       "the usual way a plug-in loader is loaded; under Wine it is used only when that DLL is set to "
       "native (winecfg, or WINEDLLOVERRIDES)"}}},
};

// A folder of exactly `units` UTF-16 units as the game sees it, below `base`.
fs::path Padded(const fs::path& base, std::size_t units) {
    fs::path dir = base;
    std::size_t now = qelcheck::WindowsPathOf(fs::absolute(base)).size();
    while (now < units) {
        const std::size_t left = units - now - 1;  // after the backslash
        const std::size_t take = left > 100 ? (left - 100 < 2 ? 90 : 100) : left;
        dir /= std::string(take, 'd');
        now += 1 + take;
    }
    return dir;
}

class KitFolder : public ::testing::TestWithParam<qelkit::GameFolderCase> {
public:
    void SetUp() override {
        ASSERT_EQ(folder_.Make("qelkit"), "");
        base_ = folder_.path();
    }
    qtest::TestFolder folder_;
    fs::path base_;
};

TEST_P(KitFolder, SaysWhatThePlayerMustKnow) {
    const qelkit::GameFolderCase& c = GetParam();
    fs::path game = base_ / "Game";
    if (c.inPrefix != nullptr) game = base_ / "prefix" / "drive_c" / fs::u8path(c.inPrefix);
    if (c.units != 0) {
        game = Padded(base_, c.units);
        ASSERT_EQ(qelcheck::WindowsPathOf(fs::absolute(game)).size(), c.units);
    }
    ASSERT_TRUE(qelkit::WriteGameFolder(c.name, game));
    const std::string path = game.u8string();
    const RunResult r = RunTool({"--install", path});
    const auto lines = Lines(r.out);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    ASSERT_FALSE(lines.empty());
    const std::string verdict = std::string(c.level) == "ready"      ? "verdict: ready"
                                : std::string(c.level) == "warnings" ? "verdict: ready, with warnings: "
                                                                     : "verdict: something to fix: ";
    EXPECT_EQ(lines.back().rfind(verdict, 0), 0u) << r.out;
    const auto it = kWants.find(c.name);
    ASSERT_NE(it, kWants.end()) << "no findings listed for " << c.name;
    for (const Want& w : it->second) {
        EXPECT_TRUE(HasLineWith(lines, w.start, w.part)) << "missing: " << w.start << "..." << w.part << "\n" << r.out;
    }
    // The caveat about Wine's DLL overrides on each loader line, only where the game runs under
    // Wine: in a prefix, or wherever the .exe runs under Wine (as it does here).
#ifdef _WIN32
    const bool wine = true;
#else
    const bool wine = c.inPrefix != nullptr;
#endif
    for (const std::string& line : lines) {
        if (line.find("the usual way a plug-in loader is loaded") == std::string::npos) continue;
        EXPECT_EQ(line.find("WINEDLLOVERRIDES") != std::string::npos, wine) << line;
    }

    // The level as one field of the JSON verdict; --strict makes warnings exit 1 and says so last.
    const RunResult json = RunTool({"--json", "--install", path});
    ASSERT_FALSE(Lines(json.out).empty());
    EXPECT_NE(Lines(json.out).back().find(std::string("{\"check\":\"verdict\",\"level\":\"") + c.level + "\""),
              std::string::npos)
        << Lines(json.out).back();
    const RunResult strict = RunTool({"--install", path, "--strict"});
    const bool warned = std::string(c.level) == "warnings";
    EXPECT_EQ(strict.status, warned ? 1 : c.status) << strict.out;
    ASSERT_FALSE(Lines(strict.out).empty());
    EXPECT_EQ(Lines(strict.out).back().rfind("--strict: ", 0) == 0, warned) << strict.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, KitFolder, ::testing::ValuesIn(qelkit::GameFolderCases()), [](const auto& info) {
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

// The search is bounded: past its entries it says what it did not search, and it does not enter
// folders more than three levels down.
TEST(KitFolderSearch, SaysWhatItDidNotSearch) {
    qtest::TestFolder folder;
    ASSERT_EQ(folder.Make("qelkit"), "");
    const fs::path base = folder.path();
    const fs::path game = base / "Game";
    ASSERT_TRUE(qelkit::WriteGameFolder("plugin-in-release-folder", game));
    fs::create_directories(game / "a" / "b" / "c" / "d");
    { std::ofstream(game / "a" / "b" / "c" / "d" / "Quenmarl.asi") << "deep"; }
    for (int i = 0; i < 10001; ++i) std::ofstream(game / "a" / ("f" + std::to_string(i)));
    fs::create_directories(game / "zz");
    const auto lines = Lines(RunTool({"--install", game.u8string()}).out);
    EXPECT_TRUE(HasLineWith(lines, "plug-in: the search below the game's folder stopped after ",
                            " entries (it reads at most 10000): not searched: "))
        << lines.size();
    EXPECT_TRUE(HasLineWith(lines, "plug-in: ", "zz")) << "the folder left out is named";
}

// Started without an argument, the .exe checks the folder it stands in; where that holds no game
// (only the release's own programs) it says plainly where it must be put.
TEST(KitFolderHere, OutsideAGameFolderSaysWhereToPutIt) {
    qtest::TestFolder folder;
    ASSERT_EQ(folder.Make("qelkit"), "");
    const fs::path base = folder.path();
    ASSERT_TRUE(qelkit::WriteGameFolder("own-tools", base / "Game"));
    fs::remove(base / "Game" / "game.exe");
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(qelcheck::RunInstallHere((base / "Game").u8string(), out, err), 1);
    const auto lines = Lines(out.str());
    EXPECT_TRUE(HasLineWith(lines, "game: to fix: quenmarl-check.exe stands in ",
                            ", which holds no game executable: it checks the folder it stands in only when that is "
                            "the game's folder"))
        << out.str();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(),
              "verdict: something to fix: Put quenmarl-check.exe in the game's folder (beside the game's .exe) and "
              "start it again, or drag the game's folder onto quenmarl-check.exe.")
        << out.str();
    // In a game's folder it is the installation check.
    ASSERT_TRUE(qelkit::WriteGameFolder("own-tools", base / "Game"));
    std::ostringstream ready;
    EXPECT_EQ(qelcheck::RunInstallHere((base / "Game").u8string(), ready, err), 0) << ready.str();
    EXPECT_EQ(Lines(ready.str()).back(), "verdict: ready");
}

}  // namespace
