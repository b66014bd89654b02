// Report: the one way an outcome is told. The message becomes the status line, goes to the
// debugger output and is appended to Quenmarl.log beside the executable.

#include <windows.h>
#include <strsafe.h>

#include <cstdint>

#include "../plugin/state.h"
#include "report.h"

static void Report(const char* message) {
    // Screen and debugger first, so the user sees every report even when logging fails.
    std::uint32_t n = 0;
    while (n < sizeof gStatusLine && message[n] != '\0') {
        gStatusLine[n] = message[n];
        ++n;
    }
    gStatusLine[n < sizeof gStatusLine ? n : sizeof gStatusLine - 1] = '\0';
    OutputDebugStringA(gStatusLine);

    wchar_t path[260];
    if (FAILED(StringCchPrintfW(path, 260, L"%ls\\..\\Quenmarl.log", gModModelsDir))) return;
    // Append access alone: the system puts every write at the end of the file.
    HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, gStatusLine, static_cast<DWORD>(lstrlenA(gStatusLine)), &written, nullptr);
    // The line end goes out whatever the first write did.
    WriteFile(file, "\r\n", 2, &written, nullptr);
    CloseHandle(file);
}
