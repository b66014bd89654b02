// The checker's standard output: kept in a large block and written to the system in few, large
// writes (a line at a time costs a system call per line, and under Wine a trip to the server
// per line, which is slowest to the null device and to pipes).
#pragma once

#include <cstddef>
#include <memory>
#include <streambuf>

namespace qelcheck {

class BlockOutput : public std::streambuf {
public:
    // Writes to the process's standard output.
    BlockOutput();
#ifndef _WIN32
    // Writes to the descriptor `fd` (for tests).
    explicit BlockOutput(int fd);
#endif
    ~BlockOutput() override;
    BlockOutput(const BlockOutput&) = delete;
    BlockOutput& operator=(const BlockOutput&) = delete;

#ifdef _WIN32
    // Under Wine each write is a trip to the server: few, large blocks.
    static constexpr std::size_t kBlockSize = 1 << 20;
#else
    // A block that stays in the processor's cache and fills a pipe's buffer in one write.
    static constexpr std::size_t kBlockSize = 1 << 16;
#endif

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    // Writes what the block holds; -1 when the system refused part of it.
    int sync() override;

private:
    bool WriteOut(const char* s, std::size_t n);
    std::unique_ptr<char[]> block_;
#ifdef _WIN32
    void* handle_;
    std::unique_ptr<char[]> lines_;  // the block with each "\n" as "\r\n", as the C runtime's text mode writes it
#else
    int fd_;
#endif
    bool failed_ = false;
};

}  // namespace qelcheck
