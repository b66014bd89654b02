// quenmarl-check: validates MDL and TEX files, and ModModels folders the way
// the plug-in lists, reads and validates them, without the game.
// This is the file-system side; the judging and the wording live in core.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/check/core.h"

namespace qelcheck {

// Reads a whole file with the plug-in's limits (or those of `sizeStatus`, which judges the size of
// the opened file); on anything but Ok `bytes` is empty.
[[nodiscard]] ReadStatus ReadWholeFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes,
                                       ReadStatus (*sizeStatus)(std::uint64_t) = SizeStatus);

// A read buffer kept from file to file: grown to the largest file read, never cleared or
// zero-filled (the read overwrites what it holds).
class ReadBuffer {
public:
    [[nodiscard]] std::uint8_t* Room(std::size_t size);
    [[nodiscard]] const std::uint8_t* Data() const { return bytes_.get(); }

private:
    struct Free {
        void operator()(std::uint8_t* bytes) const;
    };
    std::unique_ptr<std::uint8_t[], Free> bytes_;
    std::size_t capacity_ = 0;
};

// The same read into `buffer`, by a path in the system's own form; `size` is the file's size on
// Ok, else 0.
[[nodiscard]] ReadStatus ReadWholeFile(const std::filesystem::path::value_type* path, ReadBuffer& buffer,
                                       std::size_t& size);

// Finds the entry of `dir` whose name equals `wanted` ignoring case as Windows' file systems do
// (upcase.h), as Windows would open it.
// An exact match wins over case variants, which only a case-sensitive file system can hold.
// Returns false when there is none; `found` then is empty.
[[nodiscard]] bool FindIgnoringCase(const std::filesystem::path& dir, std::string_view wanted, std::string& found);

// Runs the tool on its arguments (without the program name); returns the exit status:
// 0 all acceptable, 1 something rejected, 2 usage or I/O error.
[[nodiscard]] int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace qelcheck
