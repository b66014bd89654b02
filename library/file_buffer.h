// FileBuffer: one whole file in process-heap memory, owned until destruction.
#pragma once

#include <cstdint>

class FileBuffer {
public:
    FileBuffer() = default;
    FileBuffer(const FileBuffer&) = delete;
    FileBuffer& operator=(const FileBuffer&) = delete;
    ~FileBuffer();

    // Reads the whole file at `path`; true only when every byte of it is in `data`.
    // Call at most once per object.
    [[nodiscard]] bool Read(const wchar_t* path);

    std::uint8_t* data = nullptr;  // the file's bytes, null while nothing is allocated
    std::uint32_t size = 0;        // 0 until a read succeeds
};
