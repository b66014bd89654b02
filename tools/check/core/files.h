// The file-system side that every mode of quenmarl-check shares, natively and in the .exe: one
// reader of whole files, one reader of a file's end, one lister of a folder's entries. Each opens
// without blocking and judges what it opened, never an earlier look at the name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/facts.h"
#include "tools/check/core/large_buffer.h"
#include "tools/check/models/pairs.h"
#include "tools/check/core/read_status.h"

namespace qelcheck {

// Reads a whole file of at most `limit` bytes (the plug-in's reader's limit unless said
// otherwise); empty and oversized files are refused before anything is read. On anything but Ok
// `bytes` is empty.
[[nodiscard]] ReadStatus ReadWholeFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
                                       std::uint64_t limit = kMaxFileBufferSize);

// A read buffer kept from file to file: grown to the largest file read, never cleared or
// zero-filled (the read overwrites what it holds).
class ReadBuffer {
public:
    [[nodiscard]] std::uint8_t* Room(std::size_t size);
    [[nodiscard]] const std::uint8_t* Data() const { return bytes_.get(); }

private:
    LargeBytes bytes_;
    std::size_t capacity_ = 0;
};

// The same read into `buffer` with the plug-in's reader's limit, by a path in the system's own
// form; `size` is the file's size on Ok, else 0.
[[nodiscard]] ReadStatus ReadWholeFile(const std::filesystem::path::value_type* path, ReadBuffer& buffer,
                                       std::size_t& size);

// One block of room for files read one after another and kept until Clear: each file takes the
// next bytes while they are enough; one that does not fit what is left takes none. The block is
// allocated at the first take, its bytes left as they are (the reads fill them).
class RoomBlock {
public:
    explicit RoomBlock(std::size_t size) : size_(size) {}
    // The next n bytes, or null when fewer are left.
    [[nodiscard]] std::uint8_t* Take(std::size_t n);
    void Clear() { used_ = 0; }

private:
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::size_t size_;
    std::size_t used_ = 0;
};

// A file too large for a caller's room: natively mapped for reading when it is large (no buffer
// to fill, no copy), else (and where the system cannot map it) read into a buffer of its own,
// kept for the next one.
class LargeFile {
public:
    // Mapping a file and unmapping it costs about what copying this many bytes does.
    static constexpr std::size_t kMapFrom = std::size_t{256} << 10;

    LargeFile() = default;
    ~LargeFile() { Release(); }
    LargeFile(const LargeFile&) = delete;
    LargeFile& operator=(const LargeFile&) = delete;

    [[nodiscard]] bool Mapped() const { return map_ != nullptr; }
    // Unmaps a mapped file; a buffer is kept.
    void Release();

private:
    friend ReadStatus ReadWholeFile(const std::filesystem::path::value_type* path,
                                    const std::function<std::uint8_t*(std::size_t)>& room, LargeFile& large,
                                    FileBytes& file);
    void* map_ = nullptr;
    std::size_t mapSize_ = 0;
    ReadBuffer buffer_;
};

// While it lives, a mapped file cut short (by another program writing it) ends the run when a
// byte past its new end is read: the system stops the checker there, which then writes `line`
// to the error stream and exits with status 2. Without it that read would kill the process with
// no word. The .exe needs none: Windows keeps a mapped file's length.
class CutShortGuard {
public:
    explicit CutShortGuard(const std::string& line);
    ~CutShortGuard();
    CutShortGuard(const CutShortGuard&) = delete;
    CutShortGuard& operator=(const CutShortGuard&) = delete;
};

// The same read into the bytes that room(size) gives once the file's size is known, or into
// `large` when it gives none (null); `file` holds the outcome and where the bytes are.
[[nodiscard]] ReadStatus ReadWholeFile(const std::filesystem::path::value_type* path,
                                       const std::function<std::uint8_t*(std::size_t)>& room, LargeFile& large,
                                       FileBytes& file);

// A regular file's size and its last `max` bytes (all of it when it is smaller); Ok also for an
// empty file.
[[nodiscard]] ReadStatus ReadTail(const std::filesystem::path& path, std::uint64_t max, std::uint64_t& size,
                                  std::string& tail);

#ifdef _WIN32
// The path in the form that lifts the 260-unit limit of Windows' file functions: absolute, with
// backslashes, after "\\?\" (or "\\?\UNC\" for a share); a path in that form stays as it is.
// The reads, the look at a name and the listing above take every path through it.
[[nodiscard]] std::wstring LongPathForm(const std::filesystem::path& path);
#endif

// What stands under `path` when it is not a folder: Ok for a regular file, else the reader's
// words for it (Missing, Loop, NotAFile, ...).
[[nodiscard]] ReadStatus StatusOfName(const std::filesystem::path& path, bool& isFolder);

// The direct entries of `dir` in the order the system lists them, each with what it is. Returns
// false when the folder cannot be listed.
[[nodiscard]] bool ListFolderAsListed(const std::filesystem::path& dir, std::vector<DirEntry>& entries);

// The same entries sorted by name bytes.
[[nodiscard]] bool ListFolder(const std::filesystem::path& dir, std::vector<DirEntry>& entries);

// Finds the entry of `dir` whose name equals `wanted` ignoring case as Windows' file systems do
// (upcase.h), as Windows would open it.
// An exact match wins over case variants, which only a case-sensitive file system can hold.
// Returns false when there is none; `found` then is empty.
[[nodiscard]] bool FindIgnoringCase(const std::filesystem::path& dir, std::string_view wanted, std::string& found);

}  // namespace qelcheck
