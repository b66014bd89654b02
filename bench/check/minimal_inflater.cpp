// minimal-inflater: the least a checker of a compressed texture archive must do, and nothing
// more: open the file, ask its size, read it whole, and inflate its zlib stream with zlib's own
// `uncompress` into one buffer of the size its header gives. The checker's figure for a
// compressed archive is set beside this program run on the same file. Both buffers are
// allocated as the checker allocates its large ones, in pages of 2 MiB.
//
//   minimal-inflater FILE      exit 0 when the stream inflated to the size its header gives

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using Bytes = std::unique_ptr<std::uint8_t, decltype(&std::free)>;

Bytes Allocate(std::size_t size) {
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    Bytes bytes(static_cast<std::uint8_t*>(std::aligned_alloc(kHugePage, rounded)), &std::free);
    if (bytes) madvise(bytes.get(), rounded, MADV_HUGEPAGE);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: minimal-inflater FILE\n", stderr);
        return 2;
    }
    const int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_size < 8) return 1;
    const auto size = static_cast<std::size_t>(st.st_size);
    const Bytes file = Allocate(size);
    if (!file || read(fd, file.get(), size) != static_cast<ssize_t>(size)) return 1;
    close(fd);
    // The header: four bytes of signature, then the inflated size, little-endian.
    const std::uint8_t* head = file.get();
    const std::uint32_t plain = head[4] | head[5] << 8 | head[6] << 16 | static_cast<std::uint32_t>(head[7]) << 24;
    const Bytes out = Allocate(plain);
    if (!out) return 1;
    uLongf got = plain;
    const int ret = uncompress(out.get(), &got, file.get() + 8, static_cast<uLong>(size - 8));
    return ret == Z_OK && got == plain ? 0 : 1;
}
