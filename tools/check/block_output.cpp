// The output stream's buffer: large blocks written whole, and a failed write reported.
#include "tools/check/block_output.h"

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <unistd.h>
#endif

namespace qelcheck {

#ifdef _WIN32
BlockOutput::BlockOutput()
    : block_(new char[kBlockSize]), handle_(GetStdHandle(STD_OUTPUT_HANDLE)), lines_(new char[2 * kBlockSize]) {
    setp(block_.get(), block_.get() + kBlockSize);
}
#else
BlockOutput::BlockOutput() : BlockOutput(STDOUT_FILENO) {}

BlockOutput::BlockOutput(int fd) : block_(new char[kBlockSize]), fd_(fd) {
    setp(block_.get(), block_.get() + kBlockSize);
}
#endif

// A stream destroyed without a flush still writes what its block holds, but the result is lost
// here, so a caller that must know of a failure flushes first.
BlockOutput::~BlockOutput() { sync(); }

bool BlockOutput::WriteOut(const char* s, std::size_t n) {
    // The first failure is final: later blocks are dropped, so no output follows a gap.
    if (failed_) return false;
#ifdef _WIN32
    std::size_t k = 0;
    // "a\nb" grows from 3 bytes to 4; a full block of line ends doubles, which is why lines_ holds
    // two blocks.
    for (std::size_t i = 0; i < n; ++i) {
        if (s[i] == '\n') lines_[k++] = '\r';
        lines_[k++] = s[i];
    }
    const char* at = lines_.get();
    while (k > 0) {
        DWORD wrote = 0;
        if (!WriteFile(static_cast<HANDLE>(handle_), at, static_cast<DWORD>(k), &wrote, nullptr) || wrote == 0) {
            failed_ = true;
            return false;
        }
        at += wrote;
        k -= wrote;
    }
#else
    while (n > 0) {
        const ssize_t wrote = write(fd_, s, n);
        // A signal interrupted the call before it wrote anything, so the same bytes are tried
        // again.
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            failed_ = true;
            return false;
        }
        s += wrote;
        n -= static_cast<std::size_t>(wrote);
    }
#endif
    return true;
}

int BlockOutput::sync() {
    const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
    // Empties the put area but leaves the bytes in place for WriteOut; after a failed write they
    // are dropped.
    setp(block_.get(), block_.get() + kBlockSize);
    return WriteOut(block_.get(), n) ? 0 : -1;
}

BlockOutput::int_type BlockOutput::overflow(int_type c) {
    // A successful sync leaves the whole block free, so `c` has room.
    if (sync() != 0) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

std::streamsize BlockOutput::xsputn(const char* s, std::streamsize n) {
    std::streamsize done = 0;
    while (done < n) {
        const std::streamsize room = epptr() - pptr();
        if (room == 0) {
            if (sync() != 0) return done;
            continue;
        }
        const std::streamsize part = n - done < room ? n - done : room;
        std::memcpy(pptr(), s + done, static_cast<std::size_t>(part));
        pbump(static_cast<int>(part));
        done += part;
    }
    return done;
}

}  // namespace qelcheck
