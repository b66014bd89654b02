// Reads the version resource of each file given, the way Windows' file properties do
// (GetFileVersionInfoW, VerQueryValueW), prints it, and checks it against the expected version:
// file and product version in both the fixed block and the strings, the product name, and the
// original file name equal to the file's own name. Exit 0 when every file passes.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// 040904B0 selects the US English, Unicode string table, so strings stored only under another
// language count as missing. Missing and empty values both come back as an empty string, which
// CheckFile treats as a failure.
std::wstring Query(const std::vector<unsigned char>& block, const wchar_t* key) {
    std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + key;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || value == nullptr || length == 0) return L"";
    // The value points into the block and is copied up to its terminator, so the result does not
    // depend on the block's lifetime.
    return std::wstring(static_cast<const wchar_t*>(value));
}

// Takes both kinds of separator: "out\bin/a.dll" gives "a.dll". A path without one is returned
// whole, and a path ending in one gives an empty name.
std::wstring BaseName(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

bool CheckFile(const std::wstring& file, const std::wstring& expected) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0) {
        std::wprintf(L"%ls: no version resource (error %lu)\n", file.c_str(), GetLastError());
        return false;
    }
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, block.data())) {
        std::wprintf(L"%ls: GetFileVersionInfoW failed (error %lu)\n", file.c_str(), GetLastError());
        return false;
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedLength = 0;
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedLength) || fixed == nullptr) {
        std::wprintf(L"%ls: no fixed version block\n", file.c_str());
        return false;
    }
    wchar_t fileVersion[64];
    wchar_t productVersion[64];
    std::swprintf(fileVersion, 64, L"%lu.%lu.%lu.%lu", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                  HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
    std::swprintf(productVersion, 64, L"%lu.%lu.%lu.%lu", HIWORD(fixed->dwProductVersionMS),
                  LOWORD(fixed->dwProductVersionMS), HIWORD(fixed->dwProductVersionLS),
                  LOWORD(fixed->dwProductVersionLS));
    std::wprintf(L"%ls: file version %ls, product version %ls\n", BaseName(file).c_str(), fileVersion, productVersion);
    const wchar_t* keys[] = {L"FileVersion",      L"ProductVersion", L"ProductName", L"FileDescription",
                             L"OriginalFilename", L"LegalCopyright", L"CompanyName", L"InternalName"};
    bool ok = true;
    for (const wchar_t* key : keys) {
        const std::wstring value = Query(block, key);
        std::wprintf(L"  %ls = %ls\n", key, value.c_str());
        if (value.empty()) {
            std::wprintf(L"  FAIL: %ls is missing\n", key);
            ok = false;
        }
    }
    const std::wstring expected4 = expected + L".0";
    auto want = [&](const wchar_t* what, const std::wstring& have, const std::wstring& should) {
        if (have != should) {
            std::wprintf(L"  FAIL: %ls is %ls, expected %ls\n", what, have.c_str(), should.c_str());
            ok = false;
        }
    };
    want(L"the fixed file version", fileVersion, expected4);
    want(L"the fixed product version", productVersion, expected4);
    want(L"FileVersion", Query(block, L"FileVersion"), expected);
    want(L"ProductVersion", Query(block, L"ProductVersion"), expected);
    want(L"ProductName", Query(block, L"ProductName"), L"Quenmarl");
    want(L"OriginalFilename", Query(block, L"OriginalFilename"), BaseName(file));
    return ok;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::fputs("usage: verinfo VERSION FILE...\n", stderr);
        return 2;
    }
    bool ok = true;
    // CheckFile stands left of && so that it runs for every file; the other way round, the first
    // failure would skip the rest.
    for (int i = 2; i < argc; ++i) ok = CheckFile(argv[i], argv[1]) && ok;
    std::wprintf(ok ? L"every file carries version %ls\n" : L"FAIL: not every file carries version %ls\n", argv[1]);
    return ok ? 0 : 1;
}
