// How the reading of a file ended, before anything judges its bytes: the statuses, their words
// and keys, and the size limits of the plug-in's reader and of the game-build check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "plugin/facts.h"

namespace qelcheck {

// The texts of the reader's limit spell the number out.
static_assert(kMaxFileBufferSize == 33554432);

enum class ReadStatus {
    Ok,
    Missing,      // no such file
    NotAFile,     // a folder, a pipe, a device or another non-file stands under that name
    Empty,        // zero bytes
    TooLarge,     // above kMaxFileBufferSize (kMaxGameFileSize for the game-build check)
    Loop,         // the name leads through a loop of symbolic links
    NameTooLong,  // the name, or the path, is longer than the system takes
    Permission,   // the system refuses to open it for reading
    Failed,       // it exists but could not be opened or read whole: an I/O error
    Outside,      // a symbolic link that leads out of the game's folder, not followed
};

// Whether a read outcome is an error of the run (exit status 2) rather than a refusal of the
// file (exit status 1): the file could not be found or read at all.
[[nodiscard]] bool IsIoError(ReadStatus status);

// The reader's verdict on a regular file of `size` bytes before anything is read, for a file
// read within `limit` bytes: Empty, TooLarge or Ok.
[[nodiscard]] ReadStatus SizeStatus(std::uint64_t size, std::uint64_t limit = kMaxFileBufferSize);

// Short text for a read outcome other than Ok ("missing", "empty file", ...); TooLarge is worded
// for the plug-in's reader.
[[nodiscard]] const char* ReadStatusText(ReadStatus status);

// The same for a file read within `limit` bytes: TooLarge names that limit.
[[nodiscard]] std::string ReadStatusText(ReadStatus status, std::uint64_t limit);

// The JSON key for a read outcome ("missing", "empty", "too large", ...).
[[nodiscard]] const char* ReadStatusKey(ReadStatus status);

// A file's read outcome and, when Ok, its bytes (owned by the caller).
struct FileBytes {
    ReadStatus read = ReadStatus::Missing;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// The game-build check reads whole executables up to this size.
constexpr std::uint64_t kMaxGameFileSize = 256u << 20;

// The reader's verdict on an executable of `size` bytes for the game-build check: TooLarge or Ok
// (an empty file is judged, and found too short).
[[nodiscard]] ReadStatus GameSizeStatus(std::uint64_t size);

}  // namespace qelcheck
