// Report: the one way an outcome is told. The message becomes the status line, goes to the
// debugger output and is appended to Quenmarl.log beside the executable.

#include <windows.h>
#include <strsafe.h>

#include "menu/report.h"
#include "plugin/state.h"
#include "plugin/words.h"

void Report(const char* message) {
    // Screen and debugger first, so the user sees every report even when logging fails.
    StringCchCopyA(gStatusLine, sizeof gStatusLine, message);
    OutputDebugStringA(gStatusLine);

    wchar_t path[MAX_PATH];
    if (FAILED(StringCchPrintfW(path, MAX_PATH, kLogPathFormat, gModModelsDir))) return;
    // Append access alone: the system puts every write at the end of the file.
    HANDLE file =
        CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, gStatusLine, static_cast<DWORD>(lstrlenA(gStatusLine)), &written, nullptr);
    // The line end goes out whatever the first write did.
    WriteFile(file, kLogLineEnd, sizeof kLogLineEnd - 1, &written, nullptr);
    CloseHandle(file);
}
