// The one reader and lister under every mode: a pipe, a device, a link loop or a dangling link
// gets the reader's words whether a file check, --game or --install meets it; the reader opens
// without waiting; --install names each link it does not follow; the executable limit is one
// limit with one text; a log whose end holds no line end is reported by its size.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kit/game_exe.h"
#include "kit/plugin_dll.h"
#include "kit/qelkit.h"
#include "tools/check/core/files.h"
#include "tests/common/test_folder.h"
#include "tools/check/tests/run_tool.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

bool HasLine(const std::string& text, const std::string& part) {
    for (const std::string& l : Lines(text))
        if (l.find(part) != std::string::npos) return true;
    return false;
}

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(folder_.Make("qelcheck-files"), "");
        base_ = folder_.path();
        root_ = base_ / "Game";
        fs::create_directories(root_ / "ModModels");
    }
    void Put(const fs::path& p, const Bytes& b) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    void Ready() {
        qelkit::GameExeSpec game;
        game.imports = {"KERNEL32.dll", "DINPUT8.dll"};
        Put(root_ / "game.exe", qelkit::BuildGameExe(game).bytes);
        Put(root_ / "dinput8.dll", qelkit::BuildPluginDll(qelkit::LoaderDllSpec()));
        Put(root_ / "Quenmarl.asi", qelkit::BuildPluginDll());
        Put(root_ / "ModModels/Wolf.mdl", qelkit::BuildMdl(qelkit::MdlSpec{}).bytes);
        Put(root_ / "ModModels/Wolf.tex", qelkit::BuildTex(qelkit::TexSpec{}).bytes);
    }
    RunResult Install(std::vector<std::string> extra = {}) {
        extra.insert(extra.begin(), {"--install", root_.string()});
        return RunTool(extra);
    }
    qtest::TestFolder folder_;
    fs::path base_;
    fs::path root_;
};

// The readers open without blocking: a pipe with no writer would make a plain open wait for ever.
TEST_F(FilesTest, ReadersRefuseWhatIsNoFileWithoutWaiting) {
    ASSERT_EQ(mkfifo((root_ / "pipe").c_str(), 0600), 0);
    fs::create_symlink(root_ / "loop", root_ / "loop");
    fs::create_symlink(root_ / "gone", root_ / "dangling");
    struct Row {
        fs::path path;
        qelcheck::ReadStatus read;
    };
    const Row rows[] = {
        {root_ / "pipe", qelcheck::ReadStatus::NotAFile},      {"/dev/null", qelcheck::ReadStatus::NotAFile},
        {root_ / "loop", qelcheck::ReadStatus::Loop},          {root_ / "dangling", qelcheck::ReadStatus::Missing},
        {root_ / "ModModels", qelcheck::ReadStatus::NotAFile},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path.string());
        Bytes bytes;
        EXPECT_EQ(qelcheck::ReadWholeFile(row.path, bytes, qelcheck::kMaxGameFileSize), row.read);
        std::uint64_t size = 1;
        std::string tail = "x";
        EXPECT_EQ(qelcheck::ReadTail(row.path, 65536, size, tail), row.read);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(tail, "");
    }
    // The tail is the last bytes, and all of a smaller file; an empty file is read, not refused.
    Put(root_ / "log", Bytes{'a', 'b', 'c', 'd'});
    std::uint64_t size = 0;
    std::string tail;
    ASSERT_EQ(qelcheck::ReadTail(root_ / "log", 3, size, tail), qelcheck::ReadStatus::Ok);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(tail, "bcd");
    ASSERT_EQ(qelcheck::ReadTail(root_ / "log", 9, size, tail), qelcheck::ReadStatus::Ok);
    EXPECT_EQ(tail, "abcd");
    Put(root_ / "empty", {});
    EXPECT_EQ(qelcheck::ReadTail(root_ / "empty", 9, size, tail), qelcheck::ReadStatus::Ok);
    EXPECT_EQ(size, 0u);
}

// One lister for every mode: each entry says what it is.
// The read-ahead's block hands out its bytes in turn and never past its end: a take that does
// not fit what is left gets none (and leaves the rest for a smaller one), and a cleared block
// starts again at its beginning.
TEST(RoomBlock, HandsOutItsBytesInTurnAndNeverPastItsEnd) {
    qelcheck::RoomBlock block(100);
    std::uint8_t* first = block.Take(60);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(block.Take(41), nullptr);
    EXPECT_EQ(block.Take(40), first + 60);
    EXPECT_EQ(block.Take(1), nullptr);
    EXPECT_EQ(block.Take(0), first + 100);
    block.Clear();
    EXPECT_EQ(block.Take(100), first);
    EXPECT_EQ(qelcheck::RoomBlock(8).Take(9), nullptr);
}

// A file too large for the caller's room is mapped, and reads the same bytes as a read; cut short
// after it was mapped, a read past its new end under the guard writes the guard's line and ends
// the process with status 2 (without the guard the process would die with no word).
TEST_F(FilesTest, LargeFileIsMappedAndACutShortOneEndsTheRunWithItsLine) {
    const fs::path path = base_ / "large.mdl";
    Bytes bytes(3 << 20);
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<std::uint8_t>(k * 7 + 1);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::function<std::uint8_t*(std::size_t)> noRoom = [](std::size_t) -> std::uint8_t* { return nullptr; };
    qelcheck::LargeFile large;
    qelcheck::FileBytes file;
    ASSERT_EQ(qelcheck::ReadWholeFile(path.c_str(), noRoom, large, file), qelcheck::ReadStatus::Ok);
    EXPECT_TRUE(large.Mapped());
    ASSERT_EQ(file.size, bytes.size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), file.data));
    fs::resize_file(path, 4096);
    const volatile std::uint8_t* last = file.data + file.size - 1;
    EXPECT_EXIT(
        {
            const qelcheck::CutShortGuard guard("quenmarl-check: large.mdl: cut short\n");
            std::exit(*last == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(2), "^quenmarl-check: large.mdl: cut short\n$");
}

TEST_F(FilesTest, ListerSaysWhatEachEntryIs) {
    ASSERT_EQ(mkfifo((root_ / "pipe").c_str(), 0600), 0);
    fs::create_symlink(root_ / "loop", root_ / "loop");
    fs::create_symlink(root_ / "gone", root_ / "dangling");
    fs::create_symlink(root_ / "ModModels", root_ / "linked");
    Put(root_ / "file", Bytes{1});
    std::vector<qelcheck::DirEntry> entries;
    ASSERT_TRUE(qelcheck::ListFolder(root_, entries));
    struct Want {
        const char* name;
        bool isRegular;
        bool isFolder;
        qelcheck::ReadStatus other;
        bool isLink;
    };
    const Want want[] = {
        {"ModModels", false, true, qelcheck::ReadStatus::Ok, false},
        {"dangling", false, false, qelcheck::ReadStatus::Missing, true},
        {"file", true, false, qelcheck::ReadStatus::Ok, false},
        {"linked", false, true, qelcheck::ReadStatus::Ok, true},
        {"loop", false, false, qelcheck::ReadStatus::Loop, true},
        {"pipe", false, false, qelcheck::ReadStatus::NotAFile, false},
    };
    ASSERT_EQ(entries.size(), std::size(want));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(entries[i].name, want[i].name);
        EXPECT_EQ(entries[i].isRegular, want[i].isRegular);
        EXPECT_EQ(entries[i].isFolder, want[i].isFolder);
        EXPECT_EQ(entries[i].other, want[i].other);
        EXPECT_EQ(entries[i].isLink, want[i].isLink);
    }
}

// The same name gets the same words from the file checks, --game and --install.
TEST_F(FilesTest, OneNameOneWordsInEveryMode) {
    Ready();
    fs::create_symlink(root_ / "a.exe", root_ / "a.exe");
    const std::string loop = (root_ / "a.exe").string();
    const std::string words = "its name leads through a loop of symbolic links";
    EXPECT_EQ(RunTool({"--game", loop}).err, "quenmarl-check: " + loop + ": " + words + "\n");
    EXPECT_EQ(RunTool({loop}).err, "quenmarl-check: " + loop + ": " + words + "\n");
    const RunResult given = RunTool({"--install", loop});
    EXPECT_EQ(given.status, 2);
    EXPECT_EQ(given.err, "quenmarl-check: " + loop + ": " + words + "\n");
    // In the folder the loop is named beside the supported executable, not taken for absent.
    const RunResult folder = Install();
    EXPECT_EQ(folder.status, 0) << folder.out;
    EXPECT_TRUE(HasLine(folder.out, "game: " + loop + ": cannot be read (" + words + "), so it was not checked"))
        << folder.out;
    // A loop as the only executable: named, and the verdict is that no supported build is there.
    fs::remove(root_ / "game.exe");
    const RunResult only = Install();
    EXPECT_EQ(only.status, 1);
    EXPECT_TRUE(HasLine(only.out, loop + ": cannot be read (" + words + ")")) << only.out;
    EXPECT_FALSE(HasLine(only.out, "no .exe file directly in")) << only.out;
}

// A pipe put where a file is read is refused by what was opened; the check ends.
TEST_F(FilesTest, InstallNamesPipesAndEndsOnThem) {
    Ready();
    ASSERT_EQ(mkfifo((root_ / "other.exe").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((root_ / "Quenmarl.log").c_str(), 0600), 0);
    const RunResult r = Install();
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(HasLine(r.out, "game: " + (root_ / "other.exe").string() + ": cannot be read (not a file)")) << r.out;
    EXPECT_TRUE(HasLine(r.out, "log: " + (root_ / "Quenmarl.log").string() + ": not a file, so it was not used"))
        << r.out;
}

// Links out of the game's folder are not followed, and each is named with the reason.
TEST_F(FilesTest, InstallNamesEachLinkItDoesNotFollow) {
    Ready();
    const fs::path outside = base_ / "outside";
    fs::create_directories(outside / "ModModels");
    fs::rename(root_ / "Quenmarl.asi", outside / "Quenmarl.asi");
    fs::remove_all(root_ / "ModModels");
    fs::create_symlink(outside / "Quenmarl.asi", root_ / "Quenmarl.asi");
    fs::create_directory_symlink(outside / "ModModels", root_ / "ModModels");
    fs::copy_file(root_ / "game.exe", outside / "other.exe");
    fs::create_symlink(outside / "other.exe", root_ / "other.exe");
    const RunResult r = Install();
    // Not followed, so not known: warnings, and nothing to fix is claimed about them.
    EXPECT_EQ(r.status, 0);
    const std::string link = "a symbolic link that leads out of the game's folder, not followed";
    EXPECT_TRUE(HasLine(
        r.out, "plug-in: warning: " + (root_ / "Quenmarl.asi").string() + ": " + link + ", so it was not checked"))
        << r.out;
    EXPECT_TRUE(HasLine(
        r.out, "ModModels: warning: " + (root_ / "ModModels").string() + ": " + link + ", so it was not checked"))
        << r.out;
    EXPECT_TRUE(HasLine(
        r.out, "game: " + (root_ / "other.exe").string() + ": cannot be read (" + link + "), so it was not checked"))
        << r.out;
    const RunResult json = Install({"--json"});
    bool named = false;
    for (const std::string& line : Lines(json.out)) {
        const auto j = nlohmann::json::parse(line);
        named = named || (j.value("check", "") == "plug-in" && j.value("read", "") == "outside" &&
                          j.value("file", "") == "Quenmarl.asi");
    }
    EXPECT_TRUE(named) << json.out;
}

// One limit for executables, with one text, under --game and --install.
TEST_F(FilesTest, ExecutableLimitIsOneLimitWithOneText) {
    Ready();
    const fs::path big = root_ / "big.exe";
    Put(big, qelkit::BuildGameExe().bytes);
    fs::resize_file(big, qelcheck::kMaxGameFileSize + 1);
    const std::string words = "larger than 268435456 bytes";
    EXPECT_EQ(RunTool({"--game", big.string()}).err, "quenmarl-check: " + big.string() + ": " + words + "\n");
    EXPECT_TRUE(HasLine(Install().out, big.string() + ": cannot be read (" + words + "), so it was not checked"));
    // The limit itself is read and judged.
    fs::resize_file(big, qelcheck::kMaxGameFileSize);
    const RunResult at = RunTool({"--game", big.string()});
    EXPECT_NE(at.status, 2);
    EXPECT_EQ(at.err, "");
}

// A log whose read end holds no line end: its size, and that no whole line is there.
TEST_F(FilesTest, LogWithoutALineEndInItsEnd) {
    Ready();
    Put(root_ / "Quenmarl.log", Bytes(70000, 'x'));
    const std::string log = (root_ / "Quenmarl.log").string();
    EXPECT_TRUE(HasLine(Install().out, "log: " + log + ": 70000 bytes; its last 65536 bytes hold no complete line"))
        << Install().out;
    bool sized = false;
    for (const std::string& line : Lines(Install({"--json"}).out)) {
        const auto j = nlohmann::json::parse(line);
        sized = sized || (j.value("check", "") == "log" && j.value("bytes", 0) == 70000);
    }
    EXPECT_TRUE(sized);
}

// --json --install writes its one line also for a PATH that cannot be read.
TEST_F(FilesTest, UnreadableInstallPathGetsItsJsonLine) {
    fs::create_symlink(root_ / "loop", root_ / "loop");
    struct Row {
        std::string path;
        const char* read;
        const char* error;
    };
    const Row rows[] = {
        {(root_ / "absent").string(), "missing", "no such file or folder"},
        {(root_ / "loop").string(), "link loop", "its name leads through a loop of symbolic links"},
        {"/dev/null", "not a file", "not a file or a folder"},
    };
    for (const Row& row : rows) {
        const RunResult r = RunTool({"--json", "--install", row.path});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "quenmarl-check: " + row.path + ": " + row.error + "\n");
        const auto lines = Lines(r.out);
        ASSERT_EQ(lines.size(), 1u) << r.out;
        const auto j = nlohmann::json::parse(lines[0]);
        EXPECT_EQ(j["path"], row.path);
        EXPECT_EQ(j["kind"], "install");
        EXPECT_EQ(j["read"], row.read);
        EXPECT_EQ(j["error"], row.error);
    }
}

}  // namespace
