// FileBuffer: one open, one size query, one allocation, one read.

#include <windows.h>

#include <cstdint>

#include "library/file_buffer.h"
#include "plugin/facts.h"

bool FileBuffer::Read(const wchar_t* path) {
    // Sharing read only: nobody may write the file while we read it.
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;

    LARGE_INTEGER fileSize;
    fileSize.QuadPart = 0;
    // The full 64-bit size is tested, so a file of 4 GiB or more is never cut to its low word.
    if (!GetFileSizeEx(file, &fileSize) || fileSize.QuadPart < 1 || fileSize.QuadPart > kMaxFileBufferSize) {
        CloseHandle(file);
        return false;
    }
    const DWORD bytes = static_cast<DWORD>(fileSize.QuadPart);

    // Not zeroed: the read overwrites all of it.
    data = static_cast<std::uint8_t*>(HeapAlloc(GetProcessHeap(), 0, bytes));
    if (data == nullptr) {
        CloseHandle(file);
        return false;
    }
    DWORD read = 0;
    const BOOL ok = ReadFile(file, data, bytes, &read, nullptr);
    CloseHandle(file);
    // A short read (the file shrank after the size query) is a failure; the buffer stays ours.
    if (!ok || read != bytes) return false;
    size = bytes;
    return true;
}

FileBuffer::~FileBuffer() {
    if (data != nullptr) HeapFree(GetProcessHeap(), 0, data);
}
