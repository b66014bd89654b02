// minimal-mapper: the least a checker of a folder of large pairs must do, and nothing more: list
// the folder, then for each model and archive open it, ask its size, map it, touch every page,
// run the matching validator on the mapped bytes, unmap and close it. The checker's worst-case
// figure is set beside this program run on the same folder: the validators are the only code of
// the project in any floor, held to their own floor by their own figure.
//
//   minimal-mapper FOLDER      exit 0 when every listed model and archive was mapped, else 1

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "assets/qelassets.h"

namespace {

// Whether `name` ends in `ext` (lower case) in any case.
bool EndsWith(const char* name, const char* ext) {
    const std::size_t n = std::strlen(name), e = std::strlen(ext);
    return n > e && strncasecmp(name + n - e, ext, e) == 0;
}

volatile std::uint32_t gSink = 0;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: minimal-mapper FOLDER\n", stderr);
        return 2;
    }
    DIR* dir = opendir(argv[1]);
    if (dir == nullptr) return 1;
    std::string path = std::string(argv[1]) + "/";
    const std::size_t base = path.size();
    int status = 0;
    std::uint32_t seen = 0;
    while (const dirent* e = readdir(dir)) {
        const bool mdl = EndsWith(e->d_name, ".mdl");
        if (!mdl && !EndsWith(e->d_name, ".tex")) continue;
        path.resize(base);
        path += e->d_name;
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd < 0 || fstat(fd, &st) != 0 || st.st_size <= 0) {
            status = 1;
            if (fd >= 0) close(fd);
            continue;
        }
        const auto size = static_cast<std::size_t>(st.st_size);
        void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map == MAP_FAILED) {
            status = 1;
            close(fd);
            continue;
        }
        const auto* bytes = static_cast<const std::uint8_t*>(map);
        std::uint32_t touched = 0;
        for (std::size_t at = 0; at < size; at += 4096) touched += bytes[at];
        if (mdl) {
            qelassets::HumanoidModel model{};
            seen += qelassets::ValidateHumanoidMdl(bytes, static_cast<std::uint32_t>(size), model);
        } else {
            seen += qelassets::ValidateTextureArchive(bytes, static_cast<std::uint32_t>(size)) != 0;
        }
        gSink = gSink + touched + seen;
        munmap(map, size);
        close(fd);
    }
    closedir(dir);
    return status;
}
