// The ModModels listing: one pass over the folder per extension, made afresh by Rescan.

#include <windows.h>
#include <strsafe.h>

#include <cstdint>

#include "library/scan.h"
#include "plugin/state.h"
#include "plugin/words.h"

// One pass over the ModModels folder for `extension`: counts every matching file in `counter`
// and, with `list`, makes it an entry while fewer than kMaxEntries exist.
static void Scan(const wchar_t* extension, std::uint32_t& counter, bool list) {
    wchar_t pattern[MAX_PATH];
    if (FAILED(StringCchPrintfW(pattern, MAX_PATH, kSearchPatternFormat, gModModelsDir, extension))) return;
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
        if (!list || gEntryCount == kMaxEntries) continue;

        const std::uint32_t n = gEntryCount;
        StringCchCopyW(gEntryFiles[n], MAX_PATH, found.cFileName);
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

void Rescan() {
    gEntryCount = 0;
    gTexCount = 0;
    gMdlCount = 0;
    Scan(kMdlExtension, gMdlCount, true);
    Scan(kTexExtension, gTexCount, false);
}
