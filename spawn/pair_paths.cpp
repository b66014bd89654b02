// The paths of a pair, formed in the caller's buffers: nothing is written outside them.

#include <windows.h>
#include <strsafe.h>

#include <cstdint>

#include "plugin/words.h"
#include "spawn/pair_paths.h"

bool FormPairPaths(const wchar_t* folder, const wchar_t* name, wchar_t (&mdlPath)[MAX_PATH],
                   wchar_t (&texPath)[MAX_PATH]) {
    if (FAILED(StringCchPrintfW(mdlPath, MAX_PATH, kPairPathFormat, folder, name))) return false;
    // The formatting succeeded, so the path and its terminator fit in the TEX path's buffer too.
    std::uint32_t length = 0;
    for (; length < MAX_PATH - 1 && mdlPath[length] != L'\0'; ++length) texPath[length] = mdlPath[length];
    texPath[length] = L'\0';
    // Only the extension changes; the base name keeps its case (Wolf.MDL pairs with Wolf.tex).
    texPath[length - 4] = L'.';
    texPath[length - 3] = L't';
    texPath[length - 2] = L'e';
    texPath[length - 1] = L'x';
    return true;
}
