// A fresh folder of its own for a test, and its removal, also of paths longer than 260 units
// (which the library's remove_all cannot remove under Wine: a folder left behind would meet the
// next process of the same number).
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>

#include "tools/check/core/files.h"
#endif

namespace qeltest {

// Removes `dir` and everything in it; what cannot be removed stays.
inline void RemoveTree(const std::filesystem::path& dir) {
#ifdef _WIN32
    const std::wstring root = qelcheck::LongPathForm(dir);
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((root + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = root + L"\\" + name;
            const bool folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                                (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
            if (folder) {
                RemoveTree(std::filesystem::path(path));
            } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                RemoveDirectoryW(path.c_str());
            } else {
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(root.c_str());
#else
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
#endif
}

// A folder below the system's temporary folder that does not exist yet: `name`, or `name` and a
// number when a folder of that name is left from an earlier run.
inline std::filesystem::path FreshDir(const std::string& name) {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int k = 0;; ++k) {
        const std::filesystem::path dir = base / (k == 0 ? name : name + "-" + std::to_string(k));
        std::error_code ec;
        if (!std::filesystem::exists(dir, ec) && !ec) return dir;
        RemoveTree(dir);
        if (!std::filesystem::exists(dir, ec) && !ec) return dir;
    }
}

}  // namespace qeltest
