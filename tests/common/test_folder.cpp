/*
 * Makes and removes the folders that tests work in. Make joins the system's temporary folder with
 * a name built from the prefix and the running test, and counts upward until a create succeeds;
 * the destructor then reads the test's result and either keeps that folder or hands it to
 * RemoveTree. On Windows the removal converts the path once and recurses with Win32 calls,
 * elsewhere the standard library does the work. Errors travel as strings, and an empty string
 * means success.
 */
#include "tests/common/test_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace qtest {
namespace {

#ifdef _WIN32
std::string Utf8(const std::wstring& w) {
    // A UTF-16 unit needs at most three bytes in UTF-8 (a surrogate pair makes four from two
    // units), so one call has enough room and the result is then cut to size.
    std::string out(w.size() * 3, '\0');
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(),
                                      static_cast<int>(out.size()), nullptr, nullptr);
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

// The path as people write it: without the \\?\ that reaches past MAX_PATH.
std::wstring Shown(const std::wstring& path) {
    // The UNC form is tested first because it also starts with the four characters of the plain
    // form: \\?\UNC\srv\dir becomes \\srv\dir, where the second test would give UNC\srv\dir.
    if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) return L"\\\\" + path.substr(8);
    if (path.compare(0, 4, L"\\\\?\\") == 0) return path.substr(4);
    return path;
}

std::string Why(const char* what, const std::wstring& path) {
    // Read before any string is built, since a later system call may overwrite it.
    const DWORD error = GetLastError();
    return std::string(what) + " " + Utf8(Shown(path)) + " (error " + std::to_string(error) + ")";
}

// `path` in the \\?\ form, which the file functions take past MAX_PATH.
std::wstring LongForm(const std::wstring& path) {
    // The first call returns the room needed with the terminating null, the second the length
    // without it, so the resize drops the null.
    const DWORD need = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (need == 0) return path;
    std::wstring full(need, L'\0');
    const DWORD n = GetFullPathNameW(path.c_str(), need, full.data(), nullptr);
    full.resize(n);
    if (full.compare(0, 4, L"\\\\?\\") == 0) return full;
    if (full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::string RemoveLong(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD e = GetLastError();
        // A path that is already gone counts as removed.
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? "" : Why("cannot look at", path);
    }
    // Windows refuses to delete what is read-only.
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
        SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A junction or folder link is a folder with a reparse point: its content is not listed, and
    // RemoveDirectoryW below takes the link alone.
    if (folder && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        WIN32_FIND_DATAW found;
        HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &found);
        if (h == INVALID_HANDLE_VALUE) return Why("cannot list", path);
        std::string error;
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            error = RemoveLong(path + L"\\" + name);
        } while (error.empty() && FindNextFileW(h, &found));
        // Closed on success and on error alike, and before the folder itself is removed.
        FindClose(h);
        if (!error.empty()) return error;
    }
    if (folder ? !RemoveDirectoryW(path.c_str()) : !DeleteFileW(path.c_str()))
        return Why(folder ? "cannot remove the folder" : "cannot remove", path);
    return "";
}
#endif

std::string TestName() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info == nullptr ? "outside-a-test" : std::string(info->test_suite_name()) + "." + info->name();
    // Parameterised tests have slashes in their names: Rules/Suite.Case/0 becomes
    // Rules_Suite.Case_0, a single path component.
    for (char& c : name)
        if (c == '/' || c == '\\' || c == ':') c = '_';
    return name;
}

}  // namespace

std::string RemoveTree(const std::filesystem::path& path) {
#ifdef _WIN32
    return RemoveLong(LongForm(path.wstring()));
#else
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    if (ec) return "cannot remove " + path.string() + ": " + ec.message();
    return "";
#endif
}

std::string TestFolder::Make(const std::string& prefix) {
    std::error_code ec;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (ec) return "no temporary folder: " + ec.message();
    const std::string stem = prefix + "-" + TestName() + "-";
    for (int n = 1; n <= 10000; ++n) {
        const std::filesystem::path p = temp / std::filesystem::u8path(stem + std::to_string(n));
        // create_directory is false, without an error, for a folder that is there already.
        if (std::filesystem::create_directory(p, ec)) {
            path_ = p;
            return "";
        }
        if (ec) return "cannot create " + p.u8string() + ": " + ec.message();
    }
    return "every folder " + (temp / stem).u8string() + "N up to 10000 is taken";
}

TestFolder::~TestFolder() {
    // No call to Make has succeeded, so there is nothing on disk.
    if (path_.empty()) return;
    if (testing::Test::HasFailure()) {
        std::printf("the failed test's folder is kept: %s\n", path_.u8string().c_str());
        // Flushed at once, so the path is not lost if the process dies later.
        std::fflush(stdout);
        return;
    }
    const std::string error = RemoveTree(path_);
    if (!error.empty()) ADD_FAILURE() << "the test's folder stays behind: " << error;
}

}  // namespace qtest
