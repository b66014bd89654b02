// minimal-reader: the least a checker of a folder must do with the files, and nothing more: list
// the folder, then for each entry open it, ask its size, read it whole into one reused buffer
// and close it. The checker's figures are set beside this program run on the same folder. Its
// buffer is allocated as the checker's are, so that the two differ only by the checker's work.
//
//   minimal-reader FOLDER      exit 0 when every listed entry was read whole, else 1
//   minimal-reader FILE        the same for one file (POSIX only)

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>

#ifdef _WIN32
#include <windows.h>

#include <string>

namespace {

struct Buffer {
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t capacity = 0;
    unsigned char* Room(std::size_t n) {
        if (n > capacity) {
            bytes.reset(new unsigned char[n]);
            capacity = n;
        }
        return bytes.get();
    }
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: minimal-reader FOLDER\n", stderr);
        return 2;
    }
    std::wstring path = std::wstring(argv[1]) + L"\\";
    const std::size_t base = path.size();
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((path + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 1;
    Buffer buffer;
    int status = 0;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
        path.resize(base);
        path += found.cFileName;
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            status = 1;
            continue;
        }
        LARGE_INTEGER size{};
        DWORD got = 0;
        if (!GetFileSizeEx(file, &size) ||
            !ReadFile(file, buffer.Room(static_cast<std::size_t>(size.QuadPart)), static_cast<DWORD>(size.QuadPart),
                      &got, nullptr) ||
            got != size.QuadPart)
            status = 1;
        CloseHandle(file);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return status;
}
#else
#include <dirent.h>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: minimal-reader FOLDER\n", stderr);
        return 2;
    }
    DIR* dir = opendir(argv[1]);
    std::string path = std::string(argv[1]) + "/";
    if (dir == nullptr && errno == ENOTDIR)
        path.pop_back();  // one file: read it alone below
    else if (dir == nullptr)
        return 1;
    const std::size_t base = path.size();
    std::unique_ptr<unsigned char, decltype(&std::free)> buffer(nullptr, &std::free);
    std::size_t capacity = 0;
    int status = 0;
    for (bool first = true;; first = false) {
        if (dir == nullptr) {
            if (!first) break;
        } else {
            const dirent* e = readdir(dir);
            if (e == nullptr) break;
            if (e->d_type == DT_DIR) continue;
            path.resize(base);
            path += e->d_name;
        }
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            status = 1;
            continue;
        }
        struct stat st {};
        if (fstat(fd, &st) == 0) {
            const auto size = static_cast<std::size_t>(st.st_size);
            if (size > capacity) {
                // Allocated as the checker allocates its buffers: a large one in pages of 2 MiB.
                constexpr std::size_t kHugePage = std::size_t{2} << 20;
                buffer.reset();
                void* p = nullptr;
                if (size >= kHugePage) {
                    const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
                    p = std::aligned_alloc(kHugePage, rounded);
                    if (p != nullptr) madvise(p, rounded, MADV_HUGEPAGE);
                }
                buffer.reset(static_cast<unsigned char*>(p != nullptr ? p : std::malloc(size)));
                if (!buffer) return 1;
                capacity = size;
            }
            if (read(fd, buffer.get(), size) != static_cast<ssize_t>(size)) status = 1;
        } else {
            status = 1;
        }
        close(fd);
    }
    if (dir != nullptr) closedir(dir);
    return status;
}
#endif
