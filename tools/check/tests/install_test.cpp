// quenmarl-check --install on game folders that the kit writes: one folder per outcome (ready, no
// loader, no plug-in, a damaged plug-in, two copies, ModModels in the wrong place, folder paths at
// each length limit, an unsupported build, a log holding each message), the PE reading behind
// the plug-in and loader lines, and the code page tables. Built natively and as i686 code that
// runs under Wine, where paths and conversions are the system's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/words.h"
#include "tools/check/install/codepage.h"
#include "kit/game_exe.h"
#include "tools/check/core/files.h"
#include "tools/check/install/install.h"
#include "tools/check/install/pe.h"
#include "kit/plugin_dll.h"
#include "kit/qelkit.h"
#include "tests/common/test_folder.h"
#include "tools/check/tests/run_tool.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

const std::string kPluginOk = "a 32-bit DLL that exports InitializeASI";

// Plain substring search within single lines: text that the report splits over two lines is not
// found. An empty `part` matches any line, yet an empty report still gives false. Callers that
// need to know where in the line the text stands use HasLineWith instead.
bool HasLine(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// A line that starts with `start` and holds `part` after it.
bool HasLineWith(const std::vector<std::string>& lines, const std::string& start, const std::string& part) {
    // Both conditions must hold for the same line, so a level such as "pair: warning: " cannot be
    // borrowed from a neighbouring line.
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        // rfind with position 0 can match only at the start, which makes it a prefix test that
        // does not scan the line. The search for `part` begins after the prefix, so the two never
        // overlap, while other text may stand between them.
        return l.rfind(start, 0) == 0 && l.find(part, start.size()) != std::string::npos;
    });
}

// Rebuilds the report as text for failure messages, for tests that keep just the split lines and
// not the RunResult.
std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

// The two default imports are counted by the NoLoader case ("one of its 2 imported"), so adding
// one here changes that expected text. DINPUT8.dll is in capitals while Ready writes dinput8.dll:
// the match between an import and a file beside the game has to ignore case.
Bytes GameExe(std::vector<std::string> imports = {"KERNEL32.dll", "DINPUT8.dll"}) {
    qelkit::GameExeSpec spec;
    spec.imports = std::move(imports);
    return qelkit::BuildGameExe(spec).bytes;
}

// Builds a valid plug-in, after letting `change` spoil or alter the spec. The default argument is
// an empty std::function, and calling one of those throws, hence the test before the call.
Bytes Plugin(const std::function<void(qelkit::PluginDllSpec&)>& change = {}) {
    qelkit::PluginDllSpec spec;
    if (change) change(spec);
    return qelkit::BuildPluginDll(spec);
}

// The default specs of the kit give a pair that the check accepts. Tests that need a refused model
// start from these bytes and overwrite a field, so that a refusal can come from that field alone.
Bytes GoodMdl() { return qelkit::BuildMdl(qelkit::MdlSpec{}).bytes; }
Bytes GoodTex() { return qelkit::BuildTex(qelkit::TexSpec{}).bytes; }

// A fresh game folder per test: a supported game.exe, a DLL named like one it imports, the
// plug-in beside it and ModModels with one good pair. Each case changes what it is about.
class InstallTest : public ::testing::Test {
public:
    // Make gives back an error text, empty on success. The game folder is a child of the temporary
    // folder and not the folder itself, which leaves room beside it for things outside the game,
    // such as link targets. A fatal failure here keeps the test body from running on a folder that
    // does not exist.
    void SetUp() override {
        ASSERT_EQ(folder_.Make("qelinstall"), "");
        base_ = folder_.path();
        root_ = base_ / "Game";
        ASSERT_TRUE(fs::create_directories(root_));
    }
    // Writes one file below `in`, or below root_ when `in` is empty, making the folders on the way
    // and replacing what an existing file held. `rel` is UTF-8, which u8path converts on both
    // systems. The ASSERT ends this helper alone, not the calling test. The method is public
    // because the lambdas in kOutcomes call it from outside the class.
    void Put(const std::string& rel, const Bytes& b, const fs::path& in = {}) {
        const fs::path p = (in.empty() ? root_ : in) / fs::u8path(rel);
        fs::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        ASSERT_TRUE(out.good()) << p;
    }
    // The bytes go through Put's binary stream, so "\r\n" in a log reaches the disk unchanged and
    // a size taken from the string equals the size of the file.
    void PutText(const std::string& rel, const std::string& text) { Put(rel, Bytes(text.begin(), text.end())); }
    // Writes the five files of a working install over whatever is there, and removes nothing. A
    // test that loops over cases therefore deletes root_ first: otherwise a link, pipe or folder
    // left by the previous case would still stand under one of these names.
    void Ready(const fs::path& in = {}) {
        Put("game.exe", GameExe(), in);
        Put("dinput8.dll", qelkit::BuildPluginDll(qelkit::LoaderDllSpec()), in);
        Put("Quenmarl.asi", Plugin(), in);
        Put("ModModels/Wolf.mdl", GoodMdl(), in);
        Put("ModModels/Wolf.tex", GoodTex(), in);
    }
    // Puts the folder right after --install and the extra options behind it. Cases that need
    // another order, or no path, build their own arguments and call RunTool directly.
    RunResult Install(std::vector<std::string> extra = {}, const fs::path& path = {}) {
        std::vector<std::string> args = {"--install", (path.empty() ? root_ : path).u8string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunTool(args);
    }
    qtest::TestFolder folder_;
    fs::path base_;
    fs::path root_;
};

TEST_F(InstallTest, ReadyFolderSaysSoLineByLine) {
    Ready();
    const RunResult r = Install();
    const auto lines = Lines(r.out);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    // The parts are looked for one by one, so this loop says nothing of their order or of which of
    // them share a line. The order is checked further down.
    for (const std::string& want :
         {std::string("game: "), std::string("game.exe: supported build: the plug-in can start here"),
          std::string("paths: executable path "), std::string("of at most 259"),
          std::string("paths: ModModels search pattern: "), std::string("paths: log path: "),
          std::string("dinput8.dll: beside the game under the name of a DLL it imports (DINPUT8.dll)"),
          std::string("the usual way a plug-in loader is loaded"), std::string("cannot see"),
          std::string("Quenmarl.asi: version 1.0.0.0, ") + kPluginOk,
          std::string("ModModels: beside the game, where the plug-in looks for it"), std::string("code page 1252"),
          std::string("menu: \"ModModels: 1 MDL / 1 TEX (1 listed)\""), std::string("menu: entry 1: \"Wolf.mdl\""),
          std::string("Wolf.tex: acceptable: "),
          std::string("log: no Quenmarl.log beside the game: the plug-in writes it only when a spawn is tried")}) {
        EXPECT_TRUE(HasLine(lines, want)) << "missing: " << want << "\n" << r.out;
    }
    // Stops before back() is called, which is undefined on an empty vector. The same guard stands
    // before the verdict in other tests.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "verdict: ready");
    EXPECT_FALSE(HasLine(lines, "to fix:")) << r.out;
    EXPECT_FALSE(HasLine(lines, "warning:")) << r.out;
#ifndef _WIN32
    // A folder outside any Wine prefix gets no word about Wine's DLL overrides.
    EXPECT_FALSE(HasLine(lines, "WINEDLLOVERRIDES")) << r.out;
#endif
    // The order of the checks.
    const char* order[] = {
        "game:", "paths:", "loader:", "plug-in:", "ModModels:", "menu:", "pair:", "log:", "verdict:"};
    // Index of the line found for the previous key, from which the next search starts. It need not
    // be moved past that line, since no line starts with two different keys. With "game:" found at
    // 0, the search for "paths:" begins at 0 and skips any further game lines. A key that appears
    // only before its predecessor is reported as out of order.
    std::size_t at = 0;
    for (const char* key : order) {
        const auto it = std::find_if(lines.begin() + static_cast<std::ptrdiff_t>(at), lines.end(),
                                     [&](const std::string& l) { return l.rfind(key, 0) == 0; });
        ASSERT_NE(it, lines.end()) << key << " out of order\n" << r.out;
        at = static_cast<std::size_t>(it - lines.begin());
    }
}

// One folder per thing a player gets wrong: the first thing to fix is the verdict.
struct Outcome {
    // Becomes the last part of the test's name through the generator below, so it must be unique
    // in the table and made of letters, digits or underscores, as GoogleTest demands.
    const char* name;
    // Runs after Ready has filled the folder, with the fixture for writing files and the game
    // folder for removing them. A case therefore states just its difference from a working
    // install.
    std::function<void(InstallTest&, const fs::path&)> change;
    // Exit status of the tool: 0 when the install is ready, with or without warnings, and 1 when
    // there is something to fix. Status 2, for usage errors and unreadable paths, has its own
    // test.
    int status;
    std::vector<std::string> lines;  // parts of lines that must be there ("START\tPART": a line so starting)
    std::string verdict;             // part of the verdict line
};

// GoogleTest finds this overload by the type of its argument, so it has to be in the same
// namespace as Outcome. Without it, a failure would print the raw bytes of the struct in place of
// the case's name.
void PrintTo(const Outcome& c, std::ostream* os) { *os << c.name; }

// Joins the fixture's folder and helpers with a parameter, so each row of kOutcomes runs as a test
// of its own in a fresh folder.
class InstallOutcome : public InstallTest, public ::testing::WithParamInterface<Outcome> {};

TEST_P(InstallOutcome, GivesItsLinesAndVerdict) {
    Ready();
    // The change has to come after Ready: several rows delete or overwrite files that Ready
    // writes, and would have no effect before it.
    GetParam().change(*this, root_);
    const RunResult r = Install();
    const auto lines = Lines(r.out);
    EXPECT_EQ(r.status, GetParam().status) << r.out << r.err;
    for (const std::string& want : GetParam().lines) {
        // Splits the START<TAB>PART form. "pair: \tWolf.tex: acceptable" becomes the start "pair:
        // " and the part "Wolf.tex: acceptable", so a line that begins "pair: warning: " still
        // matches that start. Without a tab, the text may be anywhere in a line.
        const std::size_t tab = want.find('\t');
        EXPECT_TRUE(tab == std::string::npos ? HasLine(lines, want)
                                             : HasLineWith(lines, want.substr(0, tab), want.substr(tab + 1)))
            << "missing: " << want << "\n"
            << r.out;
    }
    ASSERT_FALSE(lines.empty());
    // Compared as a part of the last line, so a row can give just the words that matter to it:
    // "verdict: ready" also accepts a verdict that goes on with its warnings.
    EXPECT_NE(lines.back().find(GetParam().verdict), std::string::npos) << lines.back();
}

// Takes a file, a folder with its contents or a name that does not exist. A symbolic link is
// removed itself and what it leads to is left alone, on which the link tests rely to keep their
// outside folder.
void Remove(const fs::path& p) { fs::remove_all(p); }

// clang-format off
const Outcome kOutcomes[] = {
    {"NoLoader", [](InstallTest&, const fs::path& d) { Remove(d / "dinput8.dll"); }, 1,
     {"loader: to fix: no plug-in loader found beside the game (no DLL beside it is named like one of its 2 imported"},
     "verdict: something to fix: Install a plug-in loader"},
    {"OnlyAKnownDllBeside",
     [](InstallTest& t, const fs::path& d) {
         // With dinput8.dll gone, the one DLL beside the game is named like its other import,
         // KERNEL32.dll. Windows takes a known DLL from the system folder, so a copy beside the
         // game does not serve as a loader. The 64 zero bytes are no module, but the expected line
         // is about the name.
         Remove(d / "dinput8.dll");
         t.Put("kernel32.dll", Bytes(64, 0));
     },
     1, {"kernel32.dll is on the system's KnownDLLs list", "no usable plug-in loader found beside the game"},
     "Install a plug-in loader"},
    {"NoPlugin", [](InstallTest&, const fs::path& d) { Remove(d / "Quenmarl.asi"); }, 1,
     {"plug-in: to fix: no Quenmarl.asi beside the game nor in its scripts or plugins folder"},
     "something to fix: Copy Quenmarl.asi beside the game's executable"},
    {"PluginInScriptsFolder",
     [](InstallTest& t, const fs::path& d) {
         Remove(d / "Quenmarl.asi");
         t.Put("scripts/Quenmarl.asi", Plugin([](auto& s) { s.version[2] = 3; }));
     },
     0, {"Quenmarl.asi: version 1.0.3.0, " + kPluginOk}, "verdict: ready"},
    {"PluginIsNotAModule",
     [](InstallTest& t, const fs::path&) { t.PutText("Quenmarl.asi", "<html>404 Not Found</html>"); }, 1,
     {"Quenmarl.asi: no version resource; not a Windows module at all: a damaged or wrong download"},
     "Download the release again"},
    {"PluginCutShort",
     [](InstallTest& t, const fs::path&) {
         // Keeps the first 0x300 bytes, the 768 of the expected line. What is left is still
         // recognised as the start of a module, so the report says "cut short" and not "not a
         // Windows module at all".
         Bytes b = Plugin();
         b.resize(0x300);
         t.Put("Quenmarl.asi", b);
     },
     1, {"Quenmarl.asi: no version resource; cut short: the file ends after 768 bytes"}, "Download the release again"},
    {"Plugin64Bit",
     [](InstallTest& t, const fs::path&) {
         // Sets both marks of a 64-bit module together, the x64 machine and the PE32+ format, as a
         // real 64-bit build has them. A later test sets them one at a time.
         t.Put("Quenmarl.asi", Plugin([](auto& s) {
             s.machine = 0x8664;
             s.optionalMagic = 0x20B;
         }));
     },
     1, {"not a 32-bit module"}, "Download the release again"},
    {"PluginNotADll",
     [](InstallTest& t, const fs::path&) { t.Put("Quenmarl.asi", Plugin([](auto& s) { s.dll = false; })); }, 1,
     {"version 1.0.0.0; not a DLL"}, "Download the release again"},
    {"PluginWithoutTheExport",
     [](InstallTest& t, const fs::path&) {
         // "InitializeAS" lacks just the last letter of the wanted export, so a comparison by
         // prefix, or one that stops at the shorter name, would accept this file by mistake.
         t.Put("Quenmarl.asi", Plugin([](auto& s) { s.exports = {"DllMain", "InitializeAS"}; }));
     },
     1, {"it does not export InitializeASI"}, "Download the release again"},
    {"PluginWithoutVersion",
     [](InstallTest& t, const fs::path&) { t.Put("Quenmarl.asi", Plugin([](auto& s) { s.versionResource = false; })); },
     0, {"Quenmarl.asi: no version resource, " + kPluginOk}, "verdict: ready"},
    {"TwoCopies", [](InstallTest& t, const fs::path&) { t.Put("plugins/quenmarl.ASI", Plugin()); }, 0,
     {"plug-in: warning: 2 copies of Quenmarl.asi"}, "verdict: ready"},
    {"ModModelsBesideThePlugin",
     [](InstallTest& t, const fs::path& d) {
         // Leaves two misplaced ModModels folders, one under "other" and one beside the plug-in
         // under "scripts". "other" comes first by name, so taking the first folder found would
         // list Decoy. The expected entry Wolf.mdl and the advice to move the folder from scripts
         // show that the one beside the plug-in is preferred.
         Remove(d / "Quenmarl.asi");
         Remove(d / "ModModels");
         t.Put("other/ModModels/Decoy.mdl", GoodMdl());
         t.Put("scripts/Quenmarl.asi", Plugin());
         t.Put("scripts/ModModels/Wolf.mdl", GoodMdl());
         t.Put("scripts/ModModels/Wolf.tex", GoodTex());
     },
     1,
     {"a ModModels folder, but not beside the game", "menu: \"ModModels: 1 MDL / 1 TEX (1 listed)\"",
      "menu: entry 1: \"Wolf.mdl\""},
     "Move the ModModels folder from scripts"},
    {"ModModelsIsAFile",
     [](InstallTest& t, const fs::path& d) {
         // A file in the folder's place, in lower case as well: it is matched without regard to
         // case, and the report and the advice repeat the name as it is spelled on disk.
         Remove(d / "ModModels");
         t.PutText("modmodels", "a file");
     },
     1, {"modmodels: a file, not a folder"}, "Replace the file modmodels"},
    {"NoModModels", [](InstallTest&, const fs::path& d) { Remove(d / "ModModels"); }, 1,
     {"ModModels: to fix: no ModModels folder beside the game"}, "Make a folder named ModModels"},
    {"EmptyModModels",
     [](InstallTest& t, const fs::path& d) {
         // The text file makes Put create the folder again, now with nothing that counts as a
         // model. The menu line must then read 0 MDL and 0 TEX, a different outcome from a folder
         // that does not exist.
         Remove(d / "ModModels");
         t.Put("ModModels/readme.txt", Bytes(4, 'a'));
     },
     1, {"menu: \"ModModels: 0 MDL / 0 TEX (0 listed)\"", "no MDL files"}, "Put model pairs"},
    {"ARefusedPair",
     [](InstallTest& t, const fs::path&) {
         // Adds a pair spoiled by one changed field and a model without a TEX. With Wolf from
         // Ready that makes Bad, Lone and Wolf, 3 MDL, and Bad and Wolf, 2 TEX. The two refusals
         // are the "2 warnings above" of the verdict.
         Bytes mdl = GoodMdl();
         qelkit::Put32(mdl, 4, 2);
         t.Put("ModModels/Bad.mdl", mdl);
         t.Put("ModModels/Bad.tex", GoodTex());
         t.Put("ModModels/Lone.mdl", GoodMdl());
     },
     // Refused pairs beside one that spawns: the install works, with a warning for each.
     0,
     {"menu: \"ModModels: 3 MDL / 2 TEX (3 listed)\"",
      std::string("pair: warning: \tBad.tex: rejected: ") + kRejectedPairMessage,
      std::string("pair: warning: \tLone.mdl: rejected: ") + kUnreadablePairMessage, "pair: \tWolf.tex: acceptable"},
     "verdict: ready, with warnings: 2 warnings above"},
    // An archive the engine may refuse: the pair is listed and can spawn, with a warning.
    {"CutCompressedArchive",
     [](InstallTest& t, const fs::path&) {
         // Compresses a good TEX and keeps its first 300 bytes, so the stream starts properly and
         // then breaks off. The pair gets two lines, one acceptable and one warning, and the
         // single warning leaves the status at 0.
         qelkit::Image cut = qelkit::BuildCompressedTex(GoodTex());
         cut.resize(300);
         t.Put("ModModels/Wolf.tex", cut);
     },
     0,
     {"pair: \tWolf.tex: acceptable: ", "pair: warning: \tWolf.tex: warning: the zlib stream ends early"},
     "verdict: ready, with warnings: 1 warning above"},
    {"EveryPairRefused",
     [](InstallTest& t, const fs::path&) {
         // Spoils the sole pair. The same refusal that is a warning in ARefusedPair becomes
         // something to fix here, because no listed pair is left that can spawn.
         Bytes mdl = GoodMdl();
         qelkit::Put32(mdl, 4, 2);
         t.Put("ModModels/Wolf.mdl", mdl);
     },
     1,
     {std::string("pair: to fix: \tWolf.tex: rejected: ") + kRejectedPairMessage,
      "ModModels: to fix: no listed pair can spawn: the menu lists 1 pair, and it is refused"},
     "verdict: something to fix: Mend the pair Wolf.mdl"},
    {"UnsupportedBuild",
     [](InstallTest& t, const fs::path&) {
         // Changes the build stamp and reduces the imports to one lower-case name. The loader line
         // among the expected ones shows that the imports of an unsupported executable are still
         // read and used for the later checks.
         qelkit::GameExeSpec spec;
         spec.timeDateStamp = 0x12345678;
         spec.imports = {"dinput8.dll"};
         t.Put("game.exe", qelkit::BuildGameExe(spec).bytes);
     },
     1,
     {"game.exe: not the supported build: build stamp (TimeDateStamp) 0x12345678; the supported build's is "
      "0x4992F67C",
      "game: to fix: none of the executables is the build the plug-in supports",
      // The rest is still checked against that executable.
      "dinput8.dll: beside the game"},
     "Use the supported build"},
    {"ALauncherBesideTheGame", [](InstallTest& t, const fs::path&) { t.PutText("Launcher.exe", "MZ not really"); },
     0, {"Launcher.exe: not a Windows executable: the file has only 13 bytes", "game.exe: supported build"},
     "verdict: ready"},
    {"NoExecutable", [](InstallTest&, const fs::path& d) { Remove(d / "game.exe"); }, 1,
     {"game: to fix: no .exe file directly in", "paths: not checked", "loader: not checked"},
     "Give the game's folder"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Folders, InstallOutcome, ::testing::ValuesIn(kOutcomes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstallTest, PathGivenAsTheExecutableChecksItsFolder) {
    Ready();
    // Would be named in the report if the whole folder were judged, as the ALauncherBesideTheGame
    // case shows. Its absence below proves that a path to an executable narrows the check to that
    // file, while the rest of the folder is still used.
    PutText("Launcher.exe", "MZ");
    const RunResult r = Install({}, root_ / "game.exe");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(HasLine(Lines(r.out), "game.exe: supported build")) << r.out;
    EXPECT_FALSE(HasLine(Lines(r.out), "Launcher.exe")) << "only the executable given is judged\n" << r.out;
}

TEST_F(InstallTest, UnreadablePathsAndUsageErrorsExitTwo) {
    Ready();
    struct Case {
        // The whole command line, with --install written out, because several rows are about a
        // missing path, a repeated option or a wrong order that Install() could not produce.
        std::vector<std::string> args;
        std::string err;
    };
    const std::string game = root_.u8string();
    // The code page rows cover a number with letters after it, zero and a negative number, each
    // refused as not a code page number. 437 is well formed but needs a conversion that only
    // Windows provides, so its row is left out there.
    const Case cases[] = {
        {{"--install", (root_ / "nothing").u8string()}, "nothing: no such file or folder"},
        {{"--install"}, "--install needs the game's folder or executable"},
        {{"--install", game, "--install", game}, "--install takes one game folder or executable"},
        {{"--install", game, "--why"}, "--install goes with --json, --strict and --codepage only, not --why"},
        {{"--install", game, "--codepage"}, "--codepage needs a number"},
        {{"--install", game, "--codepage", "12x"}, "--codepage 12x: not a code page number"},
        {{"--install", game, "--codepage", "0"}, "--codepage 0: not a code page number"},
        {{"--install", game, "--codepage", "-1252"}, "--codepage -1252: not a code page number"},
#ifndef _WIN32
        {{"--install", game, "--codepage", "437"}, "--codepage 437: only 1252 can be converted exactly here"},
#endif
        {{"--install", game, "--codepage", "1252", "--codepage", "1252"}, "--codepage is given twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        // A refused command line must leave standard output empty and explain itself on standard
        // error, so that a reader of the report or of its JSON does not meet half a result.
        const RunResult r = RunTool(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    // The counterpart to the refused rows: a valid number passes, and the report says that the
    // code page was named by the user and not taken from the system.
    const RunResult named = Install({"--codepage", "1252"});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_TRUE(HasLine(Lines(named.out), "code page 1252 (named with --codepage)")) << named.out;
}

TEST_F(InstallTest, EntriesThatAreNoFilesAreSkipped) {
    Ready();
    fs::create_directory(root_ / "Old.exe");  // a folder named like an executable is no executable
#ifndef _WIN32
    // Has the ending of an executable but leads to nothing. The test asks only that it is not
    // called supported and that the status stays 0; the name itself may appear in the report.
    fs::create_symlink(root_ / "missing.bin", root_ / "broken.exe");
#endif
    const RunResult r = Install();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(HasLine(Lines(r.out), "Old.exe")) << r.out;
#ifndef _WIN32
    EXPECT_FALSE(HasLine(Lines(r.out), "broken.exe: supported")) << r.out;
#endif
}

#ifndef _WIN32
TEST_F(InstallTest, FollowsNoLinkOutOfTheFolder) {
    Ready();
    // A complete working install beside the game folder. If a link were followed, the check would
    // find good files there and report them, so a lack of warnings would show the mistake.
    const fs::path outside = base_ / "outside";
    Ready(outside);
    // Leaves three ways out of the folder: ModModels, the plug-in itself, and a scripts folder
    // that leads to a directory holding another Quenmarl.asi. The last one matters because scripts
    // is searched for the plug-in too.
    Remove(root_ / "ModModels");
    Remove(root_ / "Quenmarl.asi");
    fs::create_directory_symlink(outside / "ModModels", root_ / "ModModels");
    fs::create_symlink(outside / "Quenmarl.asi", root_ / "Quenmarl.asi");
    fs::create_directory_symlink(outside, root_ / "scripts");
    const RunResult r = Install();
    const auto lines = Lines(r.out);
    // Not followed, so what stands there is not known: each is named as not checked, and no line
    // says the game would find nothing there.
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(HasLineWith(lines, "plug-in: warning: ",
                            "Quenmarl.asi: a symbolic link that leads out of the game's folder, not followed, so it "
                            "was not checked"))
        << r.out;
    EXPECT_TRUE(HasLineWith(lines, "ModModels: warning: ",
                            "ModModels: a symbolic link that leads out of the game's folder, not followed, so it was "
                            "not checked"))
        << r.out;
    EXPECT_FALSE(HasLine(lines, "no Quenmarl.asi beside the game")) << r.out;
    EXPECT_FALSE(HasLine(lines, "no ModModels folder beside the game")) << r.out;
    // A link that stays inside is followed.
    Remove(root_ / "ModModels");
    // The target is now inside the game folder. Its model is named A.mdl, unlike the Wolf.mdl
    // outside, so the menu entry tells which folder was really read.
    fs::create_directory(root_ / "Real");
    Put("Real/A.mdl", GoodMdl());
    fs::create_directory_symlink(root_ / "Real", root_ / "ModModels");
    EXPECT_TRUE(HasLine(Lines(Install().out), "menu: entry 1: \"A.mdl\""));
}
#endif

#ifndef _WIN32
// A link out of the folder, whatever it leads to, is named as not checked, a warning: no line after
// it says what the game would find there.
TEST_F(InstallTest, ALinkOutOfTheFolderIsNotCheckedNorTakenForAnAbsence) {
    struct Case {
        // Name below the game folder that is replaced by a link. It also decides the expected
        // wording: names under ModModels/ speak of the pair, and game.exe has a sentence of its
        // own.
        const char* rel;
        const char* target;  // inside the folder "outside", or a path of its own
        const char* line;    // START<TAB>PART
        // Words that would claim the file is absent or wrong. They must not appear, since the
        // check did not look behind the link and cannot know.
        const char* never;
    };
    // The common middle of the expected lines. The part after the tab in a row, these words and an
    // ending are joined: "Quenmarl.asi" + ": a symbolic link ... not followed, so " + "it was not
    // checked".
    const std::string out = ": a symbolic link that leads out of the game's folder, not followed, so ";
    const Case cases[] = {
        {"Quenmarl.asi", "Quenmarl.asi", "plug-in: warning: \tQuenmarl.asi", "no Quenmarl.asi"},
        {"Quenmarl.asi", "/dev/null", "plug-in: warning: \tQuenmarl.asi", "no Quenmarl.asi"},
        {"ModModels", "ModModels", "ModModels: warning: \tModModels", "no ModModels folder"},
        {"ModModels/Wolf.mdl", "ModModels/Wolf.mdl", "pair: warning: \tWolf.mdl", "pair: to fix:"},
        {"ModModels/Wolf.tex", "ModModels/Wolf.tex", "pair: warning: \tWolf.tex", "pair: to fix:"},
        {"game.exe", "game.exe", "game: \tgame.exe: cannot be read (a symbolic", "none of the executables"},
        {"game.exe", "/dev/null", "game: \tgame.exe: cannot be read (a symbolic", "none of the executables"},
        {"dinput8.dll", "dinput8.dll", "loader: warning: \tdinput8.dll", "no plug-in loader found"},
    };
    // Built once for the whole loop. It survives the Remove(root_) in each round, because removing
    // a tree deletes the links in it and not their targets.
    const fs::path outside = base_ / "outside";
    Ready(outside);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rel) + " -> " + c.target);
        Remove(root_);
        Ready();
        Remove(root_ / c.rel);
        // A leading slash marks a target of its own, /dev/null, which exists but is neither a
        // regular file nor a folder. Other targets are taken below the outside folder, where a
        // good file of the same name stands.
        const fs::path target = c.target[0] == '/' ? fs::path(c.target) : outside / c.target;
        if (fs::is_directory(target)) {
            fs::create_directory_symlink(target, root_ / c.rel);
        } else {
            fs::create_symlink(target, root_ / c.rel);
        }
        const RunResult r = Install();
        const auto lines = Lines(r.out);
        const std::string line = c.line;
        const std::size_t tab = line.find('\t');
        const std::string rel = c.rel;
        std::string words = out + (rel.rfind("ModModels/", 0) == 0 ? "the pair was not checked" : "it was not checked");
        // For the executable, the reason is in brackets: the row's part ends in "(a symbolic" and
        // these words complete it. A second line has to say that the build is unknown, which is
        // not the same as unsupported and so stays a warning.
        if (rel == "game.exe") {
            words = " link that leads out of the game's folder, not followed), so it was not checked";
            EXPECT_TRUE(HasLine(lines,
                                "game: warning: whether the game is the supported build is not known: an "
                                "executable here leads out of the game's folder"))
                << r.out;
        }
        EXPECT_TRUE(HasLineWith(lines, line.substr(0, tab), line.substr(tab + 1) + words)) << r.out;
        EXPECT_FALSE(HasLine(lines, c.never)) << r.out;
        EXPECT_EQ(r.status, 0) << r.out;
        ASSERT_FALSE(lines.empty());
        // Tested as a beginning, leaving the number of warnings open, because one link can cause
        // more than one: a linked game.exe also raises the warning about the unknown build.
        EXPECT_EQ(lines.back().rfind("verdict: ready, with warnings: ", 0), 0u) << r.out;
    }
}
#endif

// A name the check looks for that stands there but cannot be used as what is wanted (a folder
// for a file, a pipe for a folder, a loop, a link to nothing) is named with why, once: no line
// after it says there is none.
TEST_F(InstallTest, ANameThatCannotBeUsedIsNamedOnceWithWhy) {
    // What is put in place of the wanted file or folder. The last three need POSIX calls, so their
    // rows and their switch cases are compiled only there; on Windows the default label takes the
    // values that are left.
    enum Kind { Folder, Pipe, Loop, Dangling };
    struct Case {
        const char* rel;
        Kind kind;
        int status;
        const char* line;  // START<TAB>PART
        // Texts that would contradict the expected line by saying that nothing was found. The row
        // of the game.exe folder has none to rule out.
        std::vector<const char*> never;
    };
    // Used by four rows. A dinput8.dll that cannot be used is still an entry with the name of an
    // import, so the report may not also say that no such name exists.
    const char* noLoader = "no DLL beside it is named like";
    const Case cases[] = {
        {"Quenmarl.asi",
         Folder,
         1,
         "plug-in: to fix: \tQuenmarl.asi: a folder, not a file, so no loader can load it",
         {"no Quenmarl.asi"}},
        {"Quenmarl.log",
         Folder,
         0,
         "log: warning: \tQuenmarl.log: a folder, not a file, so the plug-in cannot write its log there",
         {"no Quenmarl.log"}},
        {"game.exe", Folder, 1, "game: \tgame.exe: a folder, not a file, so it was not used", {}},
        {"dinput8.dll",
         Folder,
         1,
         "loader: to fix: \tdinput8.dll: a folder, not a file (named like DINPUT8.dll, a DLL the game imports): "
         "the game cannot load it",
         {noLoader, "no plug-in loader found"}},
#ifndef _WIN32
        {"Quenmarl.asi",
         Pipe,
         1,
         "plug-in: to fix: \tQuenmarl.asi: not a file, so no loader can load it",
         {"no Quenmarl.asi"}},
        {"Quenmarl.asi",
         Loop,
         1,
         "plug-in: to fix: \tQuenmarl.asi: its name leads through a loop of symbolic links, so no loader can load it",
         {"no Quenmarl.asi"}},
        {"Quenmarl.asi",
         Dangling,
         1,
         "plug-in: to fix: \tQuenmarl.asi: a symbolic link that leads nowhere, so no loader can load it",
         {"no Quenmarl.asi"}},
        {"Quenmarl.log", Pipe, 0, "log: \tQuenmarl.log: not a file, so it was not used", {"no Quenmarl.log"}},
        {"ModModels",
         Pipe,
         1,
         "ModModels: to fix: \tModModels: not a folder, so the plug-in lists nothing from it",
         {"no ModModels folder"}},
        {"dinput8.dll", Pipe, 1, "loader: to fix: \tdinput8.dll: not a file (named like DINPUT8.dll", {noLoader}},
        {"dinput8.dll", Loop, 1, "loader: to fix: \tdinput8.dll: its name leads through a loop", {noLoader}},
        {"dinput8.dll", Dangling, 1, "loader: to fix: \tdinput8.dll: a symbolic link that leads nowhere", {noLoader}},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rel) + " " + std::to_string(c.kind));
        Remove(root_);
        Ready();
        // Frees the name before the special entry is made there. For Quenmarl.log there is nothing
        // to remove, since Ready writes no log, and remove_all accepts that.
        Remove(root_ / c.rel);
        const fs::path p = root_ / c.rel;
        switch (c.kind) {
            case Folder:
                fs::create_directories(p);
                break;
#ifndef _WIN32
            case Pipe:
                // Opening a pipe for reading normally waits until somebody opens it for writing,
                // and nobody does here. The check therefore has to look at the kind of entry
                // before it opens it, or this test would hang and not fail.
                ASSERT_EQ(mkfifo(p.c_str(), 0600), 0);
                break;
            case Loop:
                // The link's target is its own file name, so resolving it comes back to the link
                // without end and the system gives up with an error. That error must be told apart
                // from a name that does not exist.
                fs::create_symlink(p.filename(), p);
                break;
            case Dangling:
                // A relative target is resolved from the folder that holds the link, where no file
                // of this name is ever written.
                fs::create_symlink("nothing-here", p);
                break;
#endif
            default:
                break;
        }
        const RunResult r = Install();
        const auto lines = Lines(r.out);
        const std::string line = c.line;
        const std::size_t tab = line.find('\t');
        EXPECT_TRUE(HasLineWith(lines, line.substr(0, tab), line.substr(tab + 1))) << r.out;
        for (const char* never : c.never) EXPECT_FALSE(HasLine(lines, never)) << never << "\n" << r.out;
        EXPECT_EQ(r.status, c.status) << r.out;
    }
}

// A loader beside the game is loaded by Windows into the game's 32-bit process: anything else under
// its name stops the game, and is the thing to fix.
TEST_F(InstallTest, ALoaderTheGameCannotLoadIsToFix) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // Both 64-bit fields are changed, as in the Plugin64Bit case. The second spec keeps the 32-bit
    // format and gives up just the DLL flag, so it is refused for being an executable and not for
    // its width.
    qelkit::PluginDllSpec x64 = qelkit::LoaderDllSpec();
    x64.machine = 0x8664;
    x64.optionalMagic = 0x20B;
    qelkit::PluginDllSpec notDll = qelkit::LoaderDllSpec();
    notDll.dll = false;
    const std::string text = "not a dll\n";
    const Case cases[] = {
        {"empty", Bytes()},
        {"text", Bytes(text.begin(), text.end())},
        {"64-bit", qelkit::BuildPluginDll(x64)},
        {"an executable", qelkit::BuildPluginDll(notDll)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Remove(root_);
        Ready();
        Put("dinput8.dll", c.bytes);
        const RunResult r = Install();
        const auto lines = Lines(r.out);
        EXPECT_EQ(r.status, 1) << r.out;
        // The four contents, from no bytes at all to a well-formed 64-bit DLL, must give the same
        // sentence: for the game, the outcome is one and the same.
        EXPECT_TRUE(HasLineWith(lines, "loader: to fix: ",
                                "dinput8.dll: beside the game under the name of a DLL it imports (DINPUT8.dll), but "
                                "not a 32-bit DLL: the game cannot load it"))
            << r.out;
        EXPECT_FALSE(HasLine(lines, "the usual way a plug-in loader is loaded")) << r.out;
        EXPECT_FALSE(HasLine(lines, "no plug-in loader found")) << r.out;
        ASSERT_FALSE(lines.empty());
        // Compared as a whole line, unlike the verdicts in kOutcomes, so that the advice is to
        // replace the file and not to install a loader.
        EXPECT_EQ(lines.back(),
                  "verdict: something to fix: Put the plug-in loader's DLL in place of dinput8.dll beside the game: "
                  "the game cannot load it.");
    }
}

// The plug-in stops, lists nothing or logs nothing at exact lengths of the executable's folder
// (the index of its last backslash, p): log path p + 26, search pattern p + 16, ModModels p + 10,
// each at most 259 units; the executable's path at most 259.
struct Length {
    const char* name;
    std::size_t folder;  // p: the folder's length in units, without its last backslash
    // Length of the executable's file name with its ".exe", 8 for a name as long as game.exe. With
    // the folder and one backslash it makes up the executable's path: 240 + 1 + 18 = 259.
    std::size_t exeName;
    int status;
    std::vector<std::string> lines;
};

void PrintTo(const Length& c, std::ostream* os) { *os << c.name; }

class InstallLength : public InstallTest, public ::testing::WithParamInterface<Length> {};

TEST_P(InstallLength, EachLimitAtItsUnit) {
    const Length& c = GetParam();
    // Measured on the path in Windows form, in UTF-16 units, because the limits apply to what the
    // game sees. The length of the native path could differ.
    const std::size_t have = qelcheck::WindowsPathOf(fs::absolute(base_)).size();
    // Leaves at least 20 units for the first padding component, so the unsigned subtraction in the
    // loop cannot wrap around. A long temporary folder stops the case with a message and does not
    // test the wrong length.
    ASSERT_LT(have + 20, c.folder) << "the temporary folder is too long for this case";
    // Pads the folder to exactly c.folder units with components of at most 100 characters.
    fs::path dir = base_;
    std::size_t now = have;
    while (now < c.folder) {
        const std::size_t left = c.folder - now - 1;  // after the backslash
        // Takes 100 characters at a time, except when 101 are left: that would leave one unit,
        // enough for a backslash but not for a name after it, so 90 are taken. For a goal of 233
        // with 40 in use, 192 are left: 100 are taken, making 141, then the remaining 91, making
        // 141 + 1 + 91 = 233.
        const std::size_t take = left > 100 ? (left - 100 < 2 ? 90 : 100) : left;
        dir /= std::string(take, 'd');
        now += 1 + take;
    }
    // Confirms the padding with the function that measured the start. Every expected number in the
    // row depends on this length being exact.
    ASSERT_EQ(qelcheck::WindowsPathOf(fs::absolute(dir)).size(), c.folder);
    std::error_code ec;
    fs::create_directories(dir, ec);
    ASSERT_FALSE(ec) << ec.message();
    Ready(dir);
    // Replaces the stem by as many letters as the row asks for: 8 gives "gggg.exe", 18 gives
    // fourteen letters and the ending. Ready's file is renamed and not copied, so the folder still
    // has a single executable.
    const std::string exe = std::string(c.exeName - 4, 'g') + ".exe";
    fs::rename(dir / "game.exe", dir / exe, ec);
    ASSERT_FALSE(ec) << ec.message();
    const RunResult r = Install({}, dir);
    const auto lines = Lines(r.out);
    EXPECT_EQ(r.status, c.status) << r.out;
    for (const std::string& want : c.lines) {
        EXPECT_TRUE(HasLine(lines, want)) << "missing: " << want << "\n" << r.out;
    }
}

// Rows come in pairs around each limit. 233 + 26 = 259 fits for the log and 234 does not; 243 + 16
// = 259 for the search pattern; 249 + 10 = 259 for ModModels. At 240 the log path is already too
// long, but that is a warning, and Wolf.mdl ends at 240 + 11 + 8 = 259, so the status there
// depends on the executable's name alone.
const Length kLengths[] = {
    {"LogFits", 233, 8, 0, {"paths: log path: 259 units of at most 259"}},
    {"LogTooLong", 234, 8, 0, {"paths: warning: log path: 260 units", "nothing is written to Quenmarl.log"}},
    // The listing works; the pair's own path (the folder, "\ModModels\" and "Wolf.mdl") is too long.
    {"PatternFits",
     243,
     8,
     1,
     {"paths: ModModels search pattern: 259 units of at most 259",
      "Wolf.mdl: rejected: The model path is too long. (the model path is 262 units, over 259)"}},
    {"PatternTooLong",
     244,
     8,
     1,
     {"paths: to fix: ModModels search pattern: 260 units", "the menu opens but never lists any model",
      "for the menu to list models it must be at most 243"}},
    {"PatternTooLongAtTheLast",
     249,
     8,
     1,
     {"paths: ModModels folder path: 259 units of at most 259", "paths: to fix: ModModels search pattern: 265 units"}},
    {"ModModelsTooLong",
     250,
     8,
     1,
     {"paths: to fix: ModModels folder path: 260 units", "stays inactive and silent", "must be at most 249"}},
    {"ExecutablePathAt259", 240, 18, 0, {"paths: executable path ", ": 259 units of at most 259"}},
    {"ExecutablePathAt260",
     240,
     19,
     1,
     {"paths: to fix: executable path ", ": 260 units, over the 259 the plug-in takes"}},
};

INSTANTIATE_TEST_SUITE_P(Folders, InstallLength, ::testing::ValuesIn(kLengths),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InstallTest, ModelPathTooLongCountsTheName) {
    // The pair is listed with its label but refused before it is read.
    const std::size_t have = qelcheck::WindowsPathOf(fs::absolute(root_)).size();
    Ready();
    // The path is the folder, 11 units for "\ModModels\", the name and 4 for ".mdl". With a folder
    // of 50 units the name gets 259 - 61 - 4 + 1 = 195 letters, and the path is 50 + 11 + 195 + 4
    // = 260.
    const std::string name = std::string(259 - (have + 11) - 4 + 1, 'n');  // one unit too many
    Put("ModModels/" + name + ".mdl", GoodMdl());
    Put("ModModels/" + name.substr(1) + ".mdl", GoodMdl());  // exactly 259
    // Just the shorter name gets a TEX. The longer one is turned down for its path, so its missing
    // TEX must not become the reason given.
    Put("ModModels/" + name.substr(1) + ".tex", GoodTex());
    const RunResult r = Install();
    const auto lines = Lines(r.out);
    EXPECT_TRUE(HasLine(lines, name + ".mdl: rejected: The model path is too long. (the model path is 260 units"))
        << r.out;
    EXPECT_TRUE(HasLine(lines, name.substr(1) + ".tex: acceptable")) << r.out;
}

// Names that the code page holds or not; the verdict names the game's own message.
TEST_F(InstallTest, NamesOutsideTheCodePageAreRefusedAsTheGameWould) {
    Ready();
    struct Case {
        const char* name;
        // Whether code page 1252 holds the name exactly. The two accepted names differ in kind:
        // U+00E9 keeps its value as a byte, while U+20AC has to be looked up and becomes 0x80.
        bool ok;
    };
    const Case cases[] = {
        {"Caf\xC3\xA9", true},             // U+00E9
        {"Euro\xE2\x82\xAC", true},        // U+20AC, byte 0x80
        {"Omega\xCE\xA9", false},          // U+03A9
        {"Emoji\xF0\x9F\x98\x80", false},  // a surrogate pair
    };
    for (const Case& c : cases) {
        Put(std::string("ModModels/") + c.name + ".mdl", GoodMdl());
        Put(std::string("ModModels/") + c.name + ".tex", GoodTex());
    }
    // Names the code page, so that on Windows the outcome does not depend on the language of the
    // machine that runs the tests.
    const RunResult r = Install({"--codepage", "1252"});
    const auto lines = Lines(r.out);
    // Wolf and the two that the code page holds spawn: the others are warnings.
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(HasLine(lines, "paths: ModModels folder path in code page 1252: ")) << r.out;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.ok) {
            EXPECT_TRUE(HasLine(lines, std::string(c.name) + ".tex: acceptable")) << r.out;
        } else {
            // The refusal is reported on the MDL, with the message of the game first and the
            // check's own reason in brackets, whereas an accepted pair is reported on its TEX.
            EXPECT_TRUE(HasLine(lines, std::string(c.name) +
                                           ".mdl: rejected: File path is unsupported by the game's local encoding. "
                                           "(the model path has a character that code page 1252 cannot hold exactly)"))
                << r.out;
        }
    }
}

// A folder name outside the code page refuses every pair; the paths check says so once.
TEST_F(InstallTest, AGameFolderOutsideTheCodePageRefusesEveryPair) {
    // The escape ends at the "m", which is no hexadecimal digit, so the name is U+03A9 followed by
    // "mega". Here the character is in the folder, and the plain name Wolf.mdl is refused because
    // the conversion takes the whole path.
    const fs::path folder = root_ / fs::u8path("\xCE\xA9mega");
    fs::create_directories(folder);
    Ready(folder);
    const RunResult r = Install({"--codepage", "1252"}, folder);
    const auto lines = Lines(r.out);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(HasLine(lines,
                        "paths: to fix: ModModels folder path in code page 1252: it has a character that "
                        "this code page cannot hold exactly"))
        << r.out;
    EXPECT_TRUE(HasLine(lines,
                        "Wolf.mdl: rejected: File path is unsupported by the game's local encoding. (the "
                        "model path has a character that code page 1252 cannot hold exactly)"))
        << r.out;
    EXPECT_TRUE(HasLine(lines, "something to fix: Move the game to a folder whose path has only characters")) << r.out;
}

// The plug-in's own lines that it never logs are named as such, in text and in JSON.
TEST_F(InstallTest, LinesThePlugInNeverLogsAreNotCalledForeign) {
    Ready();
    // Each line with the meaning expected for it. The last row is the second one without its full
    // stop and must count as foreign: a message is recognised by its complete text and not by its
    // beginning.
    const std::pair<std::string, std::string> log[] = {
        {"[Quenmarl] Diagnostic F6 menu installed.", "the plug-in sends this line to a debugger, never to the log"},
        {"[Quenmarl] Unsupported frame hook.", "the plug-in sends this line to a debugger, never to the log"},
        {kInitialStatusLine, "the plug-in shows this line in its menu, never in the log"},
        {"ModModels: 3 MDL / 2 TEX (3 listed)", "the plug-in shows this line in its menu, never in the log"},
        {"[Quenmarl] Unsupported frame hook", "not a message of this plug-in"},
    };
    for (const auto& line : log) {
        PutText("Quenmarl.log", line.first + "\r\n");
        const auto lines = Lines(Install().out);
        EXPECT_TRUE(HasLine(lines, "log: \"" + line.first + "\": " + line.second)) << Joined(lines);
        const std::string json = Install({"--json"}).out;
        // In JSON a foreign line has an empty "means", where the text form writes a sentence. The
        // other meanings are the same words in both.
        const std::string means = line.second == "not a message of this plug-in" ? "" : line.second;
        EXPECT_NE(json.find("\"means\":\"" + means + "\""), std::string::npos) << json;
    }
}

TEST_F(InstallTest, LogLinesAreExplained) {
    Ready();
    const std::pair<std::string, std::string> log[] = {
        {"Select the MDL entry to spawn its character.", "does not end in .mdl"},
        {"No active hunter template was found in this level.", "no hunter-type character"},
        {"NPC limit reached or player not ready.", "12 NPCs"},
        {"This pair failed to load. Restart the game to retry it.", "failed to load this pair earlier"},
        {"Model cache is full. Restart the game to clear it.", "twelve pairs"},
        {"The model path is too long.", "exceed 259 characters"},
        {"File path is unsupported by the game's local encoding.", "Windows code page"},
        {kUnreadablePairMessage, "missing, empty, too large or unreadable"},
        {kRejectedPairMessage, "the validators refused"},
        {"The engine could not load this model pair.", "the engine refused them"},
        {"Loaded ModModels archive, internal model wolf_body.", "the engine loaded the pair"},
        {"Static NPC spawned. HP 100.", "an NPC was spawned: the plug-in works"},
        {"Hunter spawned with a hunt-player goal. HP 80.", "a hunter was spawned"},
        {"NPC spawned. A leader or player AI target is unavailable. HP 5.", "without the hunter set-up"},
        {"NPC spawned. The engine did not initialize motion state. HP 7.", "no motion state"},
        {"The engine refused to create this NPC.", "did not create the NPC"},
        {"Static NPC spawned. HP .", "not a message of this plug-in"},
        {"hello", "not a message of this plug-in"},
    };
    // Written with Windows line ends, which also count in the size that the report must give. The
    // log holds 18 lines, more than the ten that are shown.
    std::string text;
    for (const auto& line : log) text += line.first + "\r\n";
    // Past the tail that is shown, only the last lines count.
    PutText("Quenmarl.log", text);
    const auto lines = Lines(Install().out);
    EXPECT_TRUE(HasLine(lines, "Quenmarl.log: " + std::to_string(text.size()) +
                                   " bytes; the plug-in has run a spawn "
                                   "here; its last 10 lines:"))
        << Joined(lines);
    std::size_t shown = 0;
    for (std::size_t i = 0; i < std::size(log); ++i) {
        // True for the last ten of the 18 lines, from index 8 on, since 8 + 10 = 18. The earlier
        // messages are only counted as not shown here, and their meanings are checked by the loop
        // at the end of the test.
        const bool wanted = i + 10 >= std::size(log);
        const std::string start = "log: \"" + log[i].first + "\": ";
        // Adds 1 for a line that is present, wanted or not. The total of exactly 10 then proves
        // that none of the first eight lines was shown.
        shown += HasLine(lines, start);
        if (wanted) {
            EXPECT_TRUE(HasLineWith(lines, start, log[i].second)) << "missing: " << start << "\n" << Joined(lines);
        }
    }
    EXPECT_EQ(shown, 10u) << Joined(lines);

    PutText("Quenmarl.log", "");
    EXPECT_TRUE(HasLine(Lines(Install().out), "Quenmarl.log: empty"));
    // A log longer than the tail read: its cut first line is not shown.
    PutText("Quenmarl.log", std::string(70000, 'x') + "\r\nThe model path is too long.\r\n");
    const auto tail = Lines(Install().out);
    EXPECT_TRUE(HasLineWith(tail, "log: \"The model path is too long.\": ", "exceed 259")) << Joined(tail);
    EXPECT_FALSE(HasLine(tail, "log: \"xxx")) << Joined(tail);

    // Each message once more, as the last line of its own log.
    for (const auto& line : log) {
        // The line in front makes sure that the message is found as the last of several, and puts
        // the first eight messages, which the long log pushed out of view, to the test as well.
        PutText("Quenmarl.log", "earlier line\r\n" + line.first + "\r\n");
        EXPECT_TRUE(HasLineWith(Lines(Install().out), "log: \"" + line.first + "\": ", line.second)) << line.first;
    }
}

// A log's size is its full 64-bit size in both forms, also where the check is 32-bit code.
TEST_F(InstallTest, ALogOverFourGiBKeepsItsSize) {
    Ready();
    PutText("Quenmarl.log", "");
    // Makes the file longer without writing 5 GiB of data from here. The size is 5368709152 bytes;
    // cut to 32 bits it would read 1073741856, so a lost upper half shows at once. The constant is
    // 64 bits wide before the shift, since 5 << 30 does not fit an int.
    fs::resize_file(root_ / "Quenmarl.log", (std::uint64_t{5} << 30) + 32);
    const std::string size = std::to_string((std::uint64_t{5} << 30) + 32);
    EXPECT_TRUE(HasLine(Lines(Install().out), "Quenmarl.log: " + size + " bytes; its last ")) << Install().out;
    const RunResult json = Install({"--json"});
    // The closing brace after the number shows that the digits end there and that the size is the
    // last field of its object.
    EXPECT_NE(json.out.find("\"bytes\":" + size + "}"), std::string::npos) << json.out;
}

TEST_F(InstallTest, JsonHasOneObjectPerLineAndTheVerdictLast) {
    Ready();
    // Gives the report one thing to fix, so that the verdict object has its "fix" text and its
    // "from" field to compare.
    Remove(root_ / "dinput8.dll");
    const RunResult r = Install({"--json"});
    const auto lines = Lines(r.out);
    EXPECT_EQ(r.status, 1);
    ASSERT_GT(lines.size(), 8u);
    for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind("{\"check\":\"", 0), 0u) << line;
        EXPECT_EQ(line.back(), '}') << line;
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 0);
    }
    EXPECT_TRUE(
        HasLine(lines, "{\"check\":\"loader\",\"level\":\"fix\",\"text\":\"no plug-in loader found beside the game"))
        << r.out;
    // A pair's object is the folder check's own, whole.
    const RunResult folder = RunTool({"--json", (root_ / "ModModels").u8string()});
    // Runs the tool on the model folder itself and takes its first line. The install check must
    // carry that object unchanged as its "result", so a reader of the JSON can use one parser for
    // both. at() throws on an empty report, which fails the test with no undefined read.
    const std::string pairLine = Lines(folder.out).at(0);
    EXPECT_TRUE(HasLine(lines, "{\"check\":\"pair\",\"level\":\"ok\",\"result\":" + pairLine + "}")) << r.out;
    EXPECT_EQ(lines.back(),
              "{\"check\":\"verdict\",\"level\":\"fix\",\"ready\":false,\"warnings\":0,\"fix\":\"Install a plug-in "
              "loader for the game: it does not load Quenmarl.asi by itself, and no loader was found beside its "
              "executable.\",\"from\":\"loader\"}");
}

// A game under Program Files: on Windows its log may be in the user's VirtualStore folder.
TEST_F(InstallTest, GameUnderProgramFilesLooksForTheVirtualStoreLog) {
#ifdef _WIN32
    const char* programFiles = std::getenv("ProgramFiles");
    ASSERT_NE(programFiles, nullptr);
    // Named after the test's own folder, which no other run shares.
    const fs::path folder = fs::u8path(programFiles) / base_.filename() / "Game";
    const fs::path local = base_ / "Local";
    // Points the per-user folder into the test's own, so the tool looks for the redirected log
    // there and the real profile of the user is not touched.
    ASSERT_EQ(_putenv_s("LOCALAPPDATA", local.u8string().c_str()), 0);
    // Windows mirrors the path below the drive inside VirtualStore, so the first three units, such
    // as "C:\", are dropped. The cast to char keeps plain ASCII, which is enough for the folder
    // names used here.
    const std::u16string windows = qelcheck::WindowsPathOf(fs::absolute(folder));
    std::string rest;
    for (char16_t u : windows.substr(3)) rest.push_back(static_cast<char>(u));
    const fs::path store = local / "VirtualStore" / fs::u8path(rest);
    fs::create_directories(store);
    std::ofstream(store / "Quenmarl.log", std::ios::binary) << "Static NPC spawned. HP 100.\r\n";
#else
    // Inside a Wine prefix, the game sees drive_c as C:.
    const fs::path folder = base_ / "prefix" / "drive_c" / "Program Files" / "Game";
#endif
    fs::create_directories(folder);
    Ready(folder);
    const RunResult r = Install({}, folder);
    const auto lines = Lines(r.out);
#ifdef _WIN32
    EXPECT_TRUE(HasLine(lines, "VirtualStore")) << r.out;
    EXPECT_TRUE(HasLine(lines, "log: \"Static NPC spawned. HP 100.\": an NPC was spawned")) << r.out;
    EXPECT_FALSE(HasLine(lines, "no Quenmarl.log")) << r.out;
    // This game folder lies outside the fixture's temporary folder, so the test removes it itself,
    // together with the parent that carries the test's unique name.
    EXPECT_EQ(qtest::RemoveTree(folder.parent_path()), "");
#else
    EXPECT_TRUE(HasLine(lines,
                        "paths: executable path C:\\Program Files\\Game\\game.exe (as the game sees it under "
                        "Wine): 30 units"))
        << r.out;
    EXPECT_TRUE(HasLine(lines,
                        "log: the game is under Program Files: on Windows its log may be in the user's "
                        "VirtualStore folder, which this check sees only as quenmarl-check.exe on Windows"))
        << r.out;
#endif
}

// ---- The PE reading and the code page ----------------------------------------------------

TEST(InstallPe, ReadsTheKitFilesFields) {
    // The bytes exist only inside the lambda and are gone when the fields are compared. PeInfo
    // therefore has to own its names and may not point into the file that was read.
    const qelcheck::PeInfo plugin = [] {
        const Bytes b = Plugin([](auto& s) {
            s.exports = {"Alpha", "InitializeASI"};
            // Four different numbers show that none is swapped with another, and 65535 is the
            // largest that a 16-bit part can hold, which would come out negative if read as
            // signed.
            s.version[0] = 2, s.version[1] = 7, s.version[2] = 1, s.version[3] = 65535;
        });
        return qelcheck::ReadPe(b.data(), b.size());
    }();
    EXPECT_TRUE(plugin.isPe);
    EXPECT_TRUE(plugin.dll);
    EXPECT_EQ(plugin.machine, 0x14C);
    EXPECT_EQ(plugin.exports, (std::vector<std::string>{"Alpha", "InitializeASI"}));
    ASSERT_TRUE(plugin.haveVersion);
    EXPECT_EQ(plugin.version[0], 2);
    EXPECT_EQ(plugin.version[1], 7);
    EXPECT_EQ(plugin.version[2], 1);
    EXPECT_EQ(plugin.version[3], 65535);
    EXPECT_EQ(plugin.product, "Quenmarl");
    EXPECT_EQ(plugin.internalName, "Quenmarl");
    const Bytes tool = qelkit::BuildPluginDll(qelkit::ProjectProgramSpec("quenmarl-check"));
    const qelcheck::PeInfo program = qelcheck::ReadPe(tool.data(), tool.size());
    EXPECT_FALSE(program.dll);
    EXPECT_EQ(program.product, "Quenmarl");
    EXPECT_EQ(program.internalName, "quenmarl-check");
    // Without the string table, no names; a string table cut short gives none either.
    const Bytes bare = Plugin([](auto& s) { s.strings.clear(); });
    EXPECT_EQ(qelcheck::ReadPe(bare.data(), bare.size()).product, "");
    // Mixed spellings, to show that names are given in file order and with their case unchanged.
    // Comparing without case is left to the code that matches them with files.
    const Bytes game = GameExe({"A.dll", "b.DLL", "kernel32.dll"});
    const qelcheck::PeInfo exe = qelcheck::ReadPe(game.data(), game.size());
    EXPECT_FALSE(exe.dll);
    EXPECT_EQ(exe.imports, (std::vector<std::string>{"A.dll", "b.DLL", "kernel32.dll"}));
    EXPECT_TRUE(exe.exports.empty());
    // The import table sits beside the marker: the build check still passes.
    EXPECT_EQ(qelcheck::CheckGameImage(game.data(), game.size()).failed, qelcheck::GameCheck::None);
}

TEST(InstallPe, NoCutOfAFileIsReadPastItsEnd) {
    // Runs over both kinds of image, since exports and versions are read from one and imports from
    // the other. Steps of 7 bytes keep the number of copies low while the cuts still fall at
    // varying places inside the fields.
    for (const Bytes& whole : {Plugin(), GameExe()}) {
        for (std::size_t n = 0; n <= whole.size(); n += 7) {
            // A copy of exactly n bytes, so that a read past it is a read past the allocation.
            const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
            const qelcheck::PeInfo info = qelcheck::ReadPe(cut.data(), cut.size());
            if (n < whole.size()) {
                // Allows partial results and rules out one combination: a file shorter than 0x400
                // bytes that yields both a version and its export. The chief proof is that the
                // read itself stays within the allocation, which a memory checker can watch.
                EXPECT_FALSE(info.haveVersion && info.exports.size() == 1 && n < 0x400) << n;
            }
        }
    }
}

TEST(InstallPe, ResourceOffsetsPointingAnywhereAreRefused) {
    Bytes b = Plugin();
    const qelcheck::PeInfo good = qelcheck::ReadPe(b.data(), b.size());
    ASSERT_TRUE(good.haveVersion);
    // The root directory's entry for the version type: point it out of the file, at itself, and
    // drop its subdirectory bit.
    const std::uint32_t entry = 0x400 + 0x800 + 20;
    // In such an entry the top bit marks a subdirectory and the other bits are its offset.
    // 0xFFFFFFFF and 0x80FFFFF0 lead far past the end, 0x80000000 leads back to the root and would
    // loop if followed without a limit, and 24 has no top bit, so it claims data where a directory
    // is needed.
    for (const std::uint32_t word : {0xFFFFFFFFu, 0x80000000u, 0x80FFFFF0u, 24u}) {
        Bytes bad = b;
        qelkit::Put32(bad, entry, word);
        EXPECT_FALSE(qelcheck::ReadPe(bad.data(), bad.size()).haveVersion) << std::hex << word;
    }
    // An export count far past the file reads no name beyond it.
    Bytes many = b;
    // Offset 24 in the export directory is the number of names. The reader may keep those it can
    // find, but the result is bounded by its own limit and not by what the file claims.
    qelkit::Put32(many, 0x400 + 24, 0x7FFFFFFF);
    EXPECT_LE(qelcheck::ReadPe(many.data(), many.size()).exports.size(), qelcheck::kMaxPeNames);
}

TEST(InstallCodePage, Windows1252TakesExactlyItsBytes) {
    struct Case {
        char16_t unit;
        bool ok;
        std::uint8_t byte;
    };
    // Five bytes have no character of their own in 1252 (0x81, 0x8D, 0x8F, 0x90, 0x9D) and are
    // accepted as the control of the same value. U+0080 is refused because byte 0x80 belongs to
    // the euro sign, and U+009F because 0x9F belongs to U+0178. 0xD83D is half of a surrogate pair
    // and stands for no character alone.
    const Case cases[] = {
        {u'A', true, 'A'},    {0x007F, true, 0x7F}, {0x20AC, true, 0x80}, {0x0081, true, 0x81}, {0x008D, true, 0x8D},
        {0x008F, true, 0x8F}, {0x0090, true, 0x90}, {0x009D, true, 0x9D}, {0x0178, true, 0x9F}, {0x00A0, true, 0xA0},
        {0x00FF, true, 0xFF}, {0x0080, false, 0},   {0x0082, false, 0},   {0x009F, false, 0},   {0x0100, false, 0},
        {0x03A9, false, 0},   {0xD83D, false, 0},   {0xFFFD, false, 0},
    };
    for (const Case& c : cases) {
        std::uint8_t byte = 0;
        EXPECT_EQ(qelcheck::Cp1252Byte(c.unit, byte), c.ok) << std::hex << c.unit;
        if (c.ok) {
            EXPECT_EQ(byte, c.byte) << std::hex << c.unit;
        }
    }
    std::size_t n = 0;
    EXPECT_TRUE(qelcheck::AnsiLength(u"C:\\Caf\u00E9\\\u20AC.mdl", 1252, n));
    // One byte for each character: "C:\" is 3, "Café" 4, the backslash 1, the euro sign 1 and
    // ".mdl" 4, together 13. No byte is counted for an end mark.
    EXPECT_EQ(n, 13u);
    EXPECT_FALSE(qelcheck::AnsiLength(u"C:\\\u03A9.mdl", 1252, n));
}

#ifdef _WIN32
// The built-in table against the system's own conversion with the plug-in's flags, for every
// UTF-16 unit.
TEST(InstallCodePage, Windows1252AgreesWithTheSystemForEveryUnit) {
    int differences = 0;
    // Starts at 1 because 0 would end the string passed to the system. The counter is 32 bits
    // wide: one of 16 bits could not go beyond 0xFFFF, and the loop would not end.
    for (std::uint32_t u = 1; u <= 0xFFFF; ++u) {
        const wchar_t in[2] = {static_cast<wchar_t>(u), 0};
        char out[8] = {};
        BOOL usedDefault = FALSE;
        const int n = WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, in, -1, out, sizeof out, nullptr, &usedDefault);
        // The input is passed as a terminated string, so success is exactly two bytes, the
        // character and its zero. The flag has to be looked at too: a character replaced by the
        // default one also gives two bytes.
        const bool system = n == 2 && !usedDefault;
        std::uint8_t byte = 0;
        const bool table = qelcheck::Cp1252Byte(static_cast<char16_t>(u), byte);
        // Counts a difference when one side accepts what the other refuses, or when both accept
        // with different bytes. Just the first nine are printed, so a shifted table does not flood
        // the log, while the total is still checked.
        if (system != table || (table && static_cast<std::uint8_t>(out[0]) != byte)) {
            if (++differences < 10)
                ADD_FAILURE() << std::hex << "U+" << u << " system " << system << " table " << table;
        }
    }
    EXPECT_EQ(differences, 0);
}

// The .exe reads every path through its long form, whatever its length.
TEST(InstallLongPath, EveryPathTakesTheLongForm) {
    struct Case {
        const wchar_t* path;
        const wchar_t* form;
    };
    const Case cases[] = {
        {L"C:\\Games\\The Game", L"\\\\?\\C:\\Games\\The Game"},
        {L"C:/Games/The Game/game.exe", L"\\\\?\\C:\\Games\\The Game\\game.exe"},
        {L"\\\\server\\share\\Game", L"\\\\?\\UNC\\server\\share\\Game"},
        {L"\\\\?\\C:\\Games\\Game", L"\\\\?\\C:\\Games\\Game"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qelcheck::LongPathForm(fs::path(c.path)), std::wstring(c.form));
    }
    // A relative path is made absolute first.
    const std::wstring relative = qelcheck::LongPathForm(fs::path(L"Game"));
    EXPECT_EQ(relative.rfind(L"\\\\?\\", 0), 0u);
    // The last five units are the backslash and "Game", which shows that the name was joined to a
    // folder and not put straight behind the prefix.
    EXPECT_EQ(relative.substr(relative.size() - 5), L"\\Game");
}

#ifdef QUENMARL_PLUGIN_FILE
// The real plug-in module, as the build made it: its version resource and its export.
TEST(InstallPe, TheBuiltPluginIsUsable) {
    std::ifstream in(QUENMARL_PLUGIN_FILE, std::ios::binary);
    // The extra brackets round the first iterator are needed: without them the line would declare
    // a function and not a vector.
    const Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(b.empty());
    const qelcheck::PeInfo info = qelcheck::ReadPe(b.data(), b.size());
    EXPECT_TRUE(info.isPe && info.dll);
    EXPECT_EQ(info.machine, 0x14C);
    // Demands this export and no other, so a symbol exported by accident fails the test as much as
    // a missing one does.
    EXPECT_EQ(info.exports, std::vector<std::string>{"InitializeASI"});
    // The version resource's strings, by which the installation check knows the project's files.
    EXPECT_EQ(info.product, QUENMARL_PRODUCT);
    EXPECT_EQ(info.internalName, "Quenmarl");
    ASSERT_TRUE(info.haveVersion);
    // Compares the first three numbers with the project's version and leaves the fourth one out.
    EXPECT_EQ(
        std::to_string(info.version[0]) + "." + std::to_string(info.version[1]) + "." + std::to_string(info.version[2]),
        QUENMARL_VERSION);
}
#endif
#endif

// Only a module that is both for i386 and in the 32-bit format is a usable plug-in: either field
// alone wrong makes it "not a 32-bit module".
TEST_F(InstallTest, ThePluginNeedsTheI386MachineAndThePe32Format) {
    Ready();
    struct Row {
        std::uint16_t machine;
        std::uint16_t magic;
        bool usable;
    };
    // Covers the four combinations of two machines and two formats. Just the first is usable; the
    // middle two would pass a check that looked at one of the fields alone.
    const Row rows[] = {{0x14C, 0x10B, true}, {0x14C, 0x20B, false}, {0x8664, 0x10B, false}, {0x8664, 0x20B, false}};
    for (const Row& row : rows) {
        Put("Quenmarl.asi", Plugin([&](auto& spec) {
                spec.machine = row.machine;
                spec.optionalMagic = row.magic;
            }));
        const RunResult r = Install();
        SCOPED_TRACE(std::to_string(row.machine) + " " + std::to_string(row.magic));
        EXPECT_EQ(r.status, row.usable ? 0 : 1) << r.out;
        // The usable line and the refusal must be exact opposites: in each row one of them is
        // there and the other is not.
        EXPECT_EQ(HasLine(Lines(r.out), "Quenmarl.asi: version 1.0.0.0, " + kPluginOk), row.usable) << r.out;
        EXPECT_EQ(HasLine(Lines(r.out), "not a 32-bit module (the game is 32-bit)"), !row.usable) << r.out;
    }
}

// Of two supported executables the first is the one checked (ok); the other is only noted (info),
// in the text and in JSON alike.
TEST_F(InstallTest, ASecondSupportedExecutableIsOnlyNoted) {
    Ready();
    // The same bytes under a name that sorts after game.exe, so nothing but the name separates the
    // two files. That makes it plain which one counts as the first.
    Put("other.exe", GameExe());
    const auto text = Lines(Install().out);
    EXPECT_TRUE(HasLineWith(text, "game: ", "game.exe: supported build: the plug-in can start here")) << Joined(text);
    EXPECT_TRUE(
        HasLineWith(text, "game: ", "other.exe: supported build (another copy; the checks below use the first)"))
        << Joined(text);
    const RunResult json = Install({"--json"});
    EXPECT_EQ(json.status, 0) << json.out;
    const auto lines = Lines(json.out);
    EXPECT_TRUE(HasLineWith(lines, "{\"check\":\"game\",\"level\":\"ok\",", "\"file\":\"game.exe\",\"supported\":true"))
        << json.out;
    EXPECT_TRUE(
        HasLineWith(lines, "{\"check\":\"game\",\"level\":\"info\",", "\"file\":\"other.exe\",\"supported\":true"))
        << json.out;
}

// A ModModels folder away from the game is found whatever the case of its name.
TEST_F(InstallTest, AMisplacedModModelsIsFoundInAnyCase) {
    Ready();
    Remove(root_ / "ModModels");
    // With the exact name gone from beside the game, the lower-case folder one level down has to
    // be found. It is still listed in the menu lines, so the player sees that its models are fine
    // and only the place is wrong.
    Put("mods/modmodels/Wolf.mdl", GoodMdl());
    Put("mods/modmodels/Wolf.tex", GoodTex());
    const RunResult r = Install();
    const auto lines = Lines(r.out);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(HasLine(lines, "modmodels: a ModModels folder, but not beside the game")) << r.out;
    EXPECT_TRUE(HasLine(lines, "menu: entry 1: \"Wolf.mdl\"")) << r.out;
    EXPECT_NE(lines.back().find("Move the ModModels folder from mods"), std::string::npos) << lines.back();
}

// The menu lists up to 512 models: exactly that many is no warning, one more is.
TEST_F(InstallTest, TooManyModelsStartsAfterTheMenusLimit) {
    Ready();
    // Writes one file fewer than the limit, 511, because Wolf.mdl from Ready is the 512th. The
    // files hold a single byte and are refused as models, but the menu counts names and not
    // contents.
    for (std::uint32_t i = 1; i < kMaxEntries; ++i)
        Put("ModModels/m" + std::to_string(1000 + i) + ".mdl", Bytes(1, 'x'));
    const auto at = Lines(Install().out);
    EXPECT_TRUE(HasLine(at, "menu: \"ModModels: 512 MDL / 1 TEX (512 listed)\"")) << Joined(at);
    EXPECT_FALSE(HasLine(at, "MDL files: the menu lists only the first")) << Joined(at);
    // The 513th model. The folder is otherwise unchanged, so the warning that appears now is due
    // to this one file.
    Put("ModModels/m2000.mdl", Bytes(1, 'x'));
    const auto over = Lines(Install().out);
    EXPECT_TRUE(HasLine(over, "ModModels: warning: 513 MDL files: the menu lists only the first 512")) << Joined(over);
}

// The executable's path is shown as its text whatever the length of each character's UTF-8
// form, at each boundary of the forms.
TEST_F(InstallTest, TheExecutablesPathKeepsEveryCharacter) {
    // U+007E, U+0080 (a C1 control, shown escaped), U+07FF, U+0800, U+FFFD, U+10000, U+10FFFF.
    const std::string name = "~\xc2\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbd\xf0\x90\x80\x80\xf4\x8f\xbf\xbf";
    // The control character is shown as its two UTF-8 bytes in escaped form, while the rest of the
    // name stays as it is. A decoder that is wrong at a boundary between lengths would escape or
    // break one of the neighbours.
    const std::string shown = "~\\xc2\\x80\xdf\xbf\xe0\xa0\x80\xef\xbf\xbd\xf0\x90\x80\x80\xf4\x8f\xbf\xbf";
    const fs::path game = base_ / fs::u8path(name);
    Ready(game);
    const RunResult r = Install({}, game);
    EXPECT_TRUE(HasLineWith(Lines(r.out), "paths: ", "executable path ")) << r.out;
    EXPECT_TRUE(HasLineWith(Lines(r.out), "paths: ", shown + "\\game.exe")) << r.out;
    const RunResult json = Install({"--json"}, game);
    EXPECT_TRUE(
        HasLineWith(Lines(json.out), "{\"check\":\"paths\",",
                    "\\\\" + std::string("~\\u0080\xdf\xbf\xe0\xa0\x80\xef\xbf\xbd\xf0\x90\x80\x80\xf4\x8f\xbf\xbf") +
                        "\\\\game.exe\""))
        << json.out;
}

#ifndef _WIN32
// Among names that differ only in case, the exact name is the one the plug-in opens.
TEST_F(InstallTest, TheExactNameWinsOverItsCaseVariants) {
    Ready();
    // "MODMODELS" sorts before "ModModels" and holds a different model.
    Put("MODMODELS/Decoy.mdl", GoodMdl());
    // A full pair, so the wrong folder would look just as ready as the right one. Only the names
    // tell them apart, hence the check that Decoy is nowhere in the report.
    Put("MODMODELS/Decoy.tex", GoodTex());
    const RunResult r = Install();
    const auto lines = Lines(r.out);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(HasLine(lines, "/ModModels: beside the game, where the plug-in looks for it")) << r.out;
    EXPECT_TRUE(HasLine(lines, "menu: entry 1: \"Wolf.mdl\"")) << r.out;
    EXPECT_FALSE(HasLine(lines, "Decoy")) << r.out;
}

// The menu's entries and the pairs' lines come in name order, whatever order the folder lists
// them in.
TEST_F(InstallTest, ModelsAreShownInNameOrder) {
    Ready();
    // Created out of order, so that a listing in order of creation does not pass. Wolf from Ready
    // sorts last and completes the seven entries.
    const std::vector<std::string> names = {"Bear", "Ant", "Fox", "Cat", "Eel", "Dog"};
    for (const std::string& name : names) {
        Put("ModModels/" + name + ".mdl", GoodMdl());
        Put("ModModels/" + name + ".tex", GoodTex());
    }
    const RunResult r = Install();
    const auto lines = Lines(r.out);
    std::vector<std::string> shown;
    for (const std::string& line : lines) {
        // Collected in the order of the report and compared as a whole below, which catches a
        // wrong order, a missing entry and an extra one alike.
        if (line.rfind("menu: entry ", 0) == 0) shown.push_back(line);
    }
    const std::vector<std::string> want = {"menu: entry 1: \"Ant.mdl\"", "menu: entry 2: \"Bear.mdl\"",
                                           "menu: entry 3: \"Cat.mdl\"", "menu: entry 4: \"Dog.mdl\"",
                                           "menu: entry 5: \"Eel.mdl\"", "menu: entry 6: \"Fox.mdl\"",
                                           "menu: entry 7: \"Wolf.mdl\""};
    EXPECT_EQ(shown, want) << r.out;
}

// Without the exact name, the case variant taken is the smallest name by bytes, whatever order
// the folder lists them in: for a folder to use and for an entry that cannot be used.
TEST_F(InstallTest, WithoutTheExactNameTheSmallestCaseVariantIsTaken) {
    // Writes the executable and the loader by hand in place of calling Ready, which would create
    // ModModels and Quenmarl.asi with their exact names and leave nothing to choose between.
    Put("game.exe", GameExe());
    Put("dinput8.dll", qelkit::BuildPluginDll(qelkit::LoaderDllSpec()));
    // Written with the smallest name neither first nor last.
    for (const char* dir : {"modmodels", "Modmodels", "MODMODELS", "mODMODELS", "ModmODELS"}) {
        // The model is named after its folder, so the menu entry shows which variant was opened.
        // By bytes, capitals come before small letters, so MODMODELS is the smallest of the five.
        Put(std::string(dir) + "/" + dir + ".mdl", GoodMdl());
        Put(std::string(dir) + "/" + dir + ".tex", GoodTex());
    }
    for (const char* link :
         {"quenmarl.asi", "QUENMARL.asi", "Quenmarl.ASI", "QUENMARL.ASI", "qUENMARL.ASI", "QuenMarl.asi"}) {
        // None of these links can be used, so this is the choice among unusable entries.
        // QUENMARL.ASI is smallest: it goes ahead of QUENMARL.asi at the ending, where "A" is less
        // than "a".
        fs::create_symlink("nowhere", root_ / link);
    }
    const RunResult r = Install();
    const auto lines = Lines(r.out);
    EXPECT_TRUE(HasLine(lines, "/MODMODELS: beside the game, where the plug-in looks for it")) << r.out;
    EXPECT_TRUE(HasLine(lines, "menu: entry 1: \"MODMODELS.mdl\"")) << r.out;
    EXPECT_TRUE(HasLineWith(lines, "plug-in: ", "/QUENMARL.ASI: a symbolic link that leads nowhere")) << r.out;
    // One entry is reported for the name, not one for each spelling. The list holds the five
    // variants that lost.
    for (const char* other : {"quenmarl.asi", "QUENMARL.asi", "Quenmarl.ASI", "qUENMARL.ASI", "QuenMarl.asi"}) {
        EXPECT_FALSE(HasLine(lines, other)) << r.out;
    }
}
#endif

}  // namespace
