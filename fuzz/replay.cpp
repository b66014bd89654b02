// Runs the fuzz harness on files and folders of files without libFuzzer, so a
// corpus or the kept regressions can be replayed anywhere:
//   qelfuzz-replay mdl|tex|mesh|inflate PATH...
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/harness.h"

namespace fs = std::filesystem;

namespace {

using Harness = int (*)(const std::uint8_t*, std::size_t);

// False means the file could not be opened. A broken invariant does not come back as a result,
// since it aborts inside the harness call.
bool RunFile(Harness harness, const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "qelfuzz-replay: cannot read %s\n", file.string().c_str());
        return false;
    }
    // This vector grows as the stream is read, so it can hold spare capacity that would hide a
    // small overread; the second one is built from a known length.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An exact-size heap copy, as libFuzzer gives, so overreads are caught.
    std::vector<std::uint8_t> input(bytes.begin(), bytes.end());
    harness(input.empty() ? nullptr : input.data(), input.size());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: qelfuzz-replay mdl|tex|mesh|inflate PATH...\n");
        return 2;
    }
    Harness harness = nullptr;
    if (std::strcmp(argv[1], "mdl") == 0) {
        harness = qelfuzz::FuzzMdl;
    } else if (std::strcmp(argv[1], "tex") == 0) {
        harness = qelfuzz::FuzzTex;
    } else if (std::strcmp(argv[1], "inflate") == 0) {
        harness = qelfuzz::FuzzInflate;
    } else if (std::strcmp(argv[1], "mesh") == 0) {
        harness = qelfuzz::FuzzMesh;
    } else {
        std::fprintf(stderr, "qelfuzz-replay: unknown target %s\n", argv[1]);
        return 2;
    }
    unsigned long count = 0;
    for (int i = 2; i < argc; ++i) {
        const fs::path path(argv[i]);
        std::error_code ec;
        // A path that does not exist gives false here instead of throwing, so it falls to RunFile,
        // which reports it and ends the run with 2.
        if (fs::is_directory(path, ec)) {
            std::vector<fs::path> files;
            for (const auto& entry : fs::recursive_directory_iterator(path, ec)) {
                if (entry.is_regular_file(ec)) {
                    files.push_back(entry.path());
                }
            }
            if (ec) {
                std::fprintf(stderr, "qelfuzz-replay: cannot list %s\n", argv[i]);
                return 2;
            }
            // Directory order is unspecified; sorting makes each replay of a folder run its inputs
            // in the same order.
            std::sort(files.begin(), files.end());
            for (const fs::path& file : files) {
                if (!RunFile(harness, file)) {
                    return 2;
                }
                ++count;
            }
        } else {
            if (!RunFile(harness, path)) {
                return 2;
            }
            ++count;
        }
    }
    // Reached once every input was opened and none aborted. A folder of three files plus one file
    // argument prints 4; an empty folder adds nothing and is no error.
    std::printf("qelfuzz-replay %s: %lu inputs, no broken invariant\n", argv[1], count);
    return 0;
}
