// A test's own folder in the system's temporary folder, and a removal that reaches every path.
#pragma once

#include <filesystem>
#include <string>

namespace qtest {

// Removes `path` and everything in it; a link is removed, never followed. On Windows it goes
// through the \\?\ form of the absolute path, so that names past MAX_PATH go too, and clears
// the read-only attribute first. Returns what could not be removed and why; "" when all went,
// also when `path` did not exist.
std::string RemoveTree(const std::filesystem::path& path);

// The running test's own folder, PREFIX-SUITE.NAME-N in the system's temporary folder: N is the
// first number whose folder this call creates, so no other process or earlier run shares it
// (process ids do not serve: Wine gives the same ones run after run). When the test ends, the
// folder is removed if the test passed, and a failed removal fails the test; a failed test's
// folder is kept and its path printed.
class TestFolder {
public:
    TestFolder() = default;
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;
    ~TestFolder();

    // Creates the folder; "" when it is there, else why not.
    std::string Make(const std::string& prefix);
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace qtest
