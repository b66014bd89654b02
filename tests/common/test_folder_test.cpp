// The tests' own folders: removal reaches past MAX_PATH, never follows a link, and says what
// stayed; every folder made is one of its own.
#include "tests/common/test_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
// Makes PATH\d...d\d...d... down to `units` units, through the \\?\ form; returns the deepest folder.
std::wstring MakeDeep(const std::wstring& root, std::size_t units) {
    std::wstring p = L"\\\\?\\" + root;
    // The prefix's four characters are not counted. Each round adds 101 units, so a root of 60
    // grows to 161, 262, 363 and 464, where 400 is passed.
    while (p.size() - 4 < units) {
        p += L"\\" + std::wstring(100, L'd');
        EXPECT_TRUE(CreateDirectoryW(p.c_str(), nullptr)) << GetLastError();
    }
    return p;
}
#endif

TEST(TestFolder, RemovesATreePastMaxPathAndItsReadOnlyFiles) {
    qtest::TestFolder folder;
    ASSERT_EQ(folder.Make("quenmarl-folder-test"), "");
    const fs::path tree = folder.path() / "tree";
    fs::create_directories(tree / "a");
    std::ofstream(tree / "a" / "file") << "x";
    // Leaving only the owner's read bit sets the read-only attribute on Windows, which the removal
    // has to clear.
    fs::permissions(tree / "a" / "file", fs::perms::owner_read);
#ifdef _WIN32
    const std::wstring deep = MakeDeep(tree.wstring(), 400);
    HANDLE h = CreateFileW((deep + L"\\Quenmarl.log").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_READONLY, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    // The handle shares nothing, so the file could not be deleted while it is open.
    CloseHandle(h);
#endif
    EXPECT_EQ(qtest::RemoveTree(tree), "");
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_EQ(qtest::RemoveTree(tree), "") << "a tree that is not there is no error";
}

#ifdef _WIN32
TEST(TestFolder, AFileThatCannotGoIsNamed) {
    qtest::TestFolder folder;
    ASSERT_EQ(folder.Make("quenmarl-folder-test"), "");
    const fs::path held = folder.path() / "held";
    // With a share mode of 0 the file cannot be deleted as long as h is open, which makes
    // RemoveTree fail.
    HANDLE h = CreateFileW(held.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const std::string error = qtest::RemoveTree(folder.path());
    // Closed before `folder` is destroyed, so that its destructor can remove what is left.
    CloseHandle(h);
    EXPECT_NE(error.find("cannot remove " + held.u8string()), std::string::npos) << error;
}
#else
TEST(TestFolder, ALinkIsRemovedNotFollowed) {
    qtest::TestFolder folder;
    ASSERT_EQ(folder.Make("quenmarl-folder-test"), "");
    fs::create_directories(folder.path() / "kept");
    std::ofstream(folder.path() / "kept" / "file") << "x";
    fs::create_directories(folder.path() / "tree");
    // The link's target lies outside the tree: a removal that followed it would delete kept/file.
    fs::create_directory_symlink(folder.path() / "kept", folder.path() / "tree" / "link");
    EXPECT_EQ(qtest::RemoveTree(folder.path() / "tree"), "");
    EXPECT_FALSE(fs::exists(folder.path() / "tree"));
    EXPECT_TRUE(fs::exists(folder.path() / "kept" / "file"));
}
#endif

TEST(TestFolder, EachFolderIsNewAndGoesWhenTheTestPasses) {
    fs::path first, second;
    {
        // Both have the same prefix and test name and exist together, so only the number can tell
        // them apart.
        qtest::TestFolder a, b;
        ASSERT_EQ(a.Make("quenmarl-folder-test"), "");
        ASSERT_EQ(b.Make("quenmarl-folder-test"), "");
        first = a.path();
        second = b.path();
        EXPECT_NE(first, second);
        // A folder with content shows that the destructor empties it too.
        std::ofstream(first / "file") << "x";
    }
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(second));
}

}  // namespace
