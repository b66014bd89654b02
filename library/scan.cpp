// Scan: one pass over the ModModels folder for one extension. Counts every matching file
// and, with `list`, makes it an entry while fewer than MaxEntries exist.

#include <windows.h>
#include <strsafe.h>

#include <cstdint>

#include "../plugin/state.h"
#include "listing.h"

static void Scan(const wchar_t* extension, std::uint32_t& counter, bool list) {
    wchar_t pattern[260];
    if (FAILED(StringCchPrintfW(pattern, 260, L"%ls\\*%ls", gModModelsDir, extension))) return;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const int len = lstrlenW(found.cFileName);
        // A base name of at least one character, and never a folder.
        if (len < 5 || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
        // The wildcard also matches short 8.3 names (model.mdlx), so the extension is tested here.
        if (lstrcmpiW(found.cFileName + (len - 4), extension) != 0) continue;
        ++counter;
        if (!list || gEntryCount == MaxEntries) continue;

        const std::uint32_t n = gEntryCount;
        wchar_t* file = gEntryFiles[n];
        std::uint32_t i = 0;
        while (i < 260) {
            file[i] = found.cFileName[i];
            if (found.cFileName[i] == L'\0') break;
            ++i;
        }
        if (i == 260) file[259] = L'\0';
        gEntryCount = n + 1;

        // One byte per wide character, so each half of a surrogate pair becomes one '?'.
        char* label = gEntryLabels[n];
        const int k = len < 95 ? len : 95;
        for (int j = 0; j < k; ++j) {
            const wchar_t c = found.cFileName[j];
            label[j] = (c >= 32 && c <= 125) ? static_cast<char>(c) : '?';
        }
        label[k] = '\0';
    } while (FindNextFileW(search, &found));
    FindClose(search);
}
