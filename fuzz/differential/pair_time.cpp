// Validation of the worst-case model pair against the time to read that pair, for the earlier
// validators and the working tree's side by side:
//
//   qeldiff-pair DIR [ROUNDS]
//
// Writes the pair (a 32 MiB model of 256 frames and 64 meshes, a 32 MiB plain archive of 4096
// textures, both filled up with relocation entries) into DIR, then times, in interleaved rounds,
// whole-file reads of both files and each side's validation of both images. A read makes the calls
// of the plug-in's reader: one open with the sequential-scan hint, one size query, one allocation
// that is not zeroed, one read of the whole file, close, and here also the free. Built for Windows
// it uses those very calls (run it under Wine); natively, their POSIX counterparts.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "assets/qelassets.h"
#include "kit/qelkit.h"

#define qelassets qelassets_old
#include QELDIFF_OLD_HEADER
#undef qelassets

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

bool WriteFile(const std::string& path, const qelkit::Image& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// Reads the whole file once and frees it; returns the bytes read, 0 on any failure.
std::uint32_t ReadWhole(const std::string& path) {
#ifdef _WIN32
    const HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        return 0;
    }
    LARGE_INTEGER size;
    size.QuadPart = 0;
    std::uint32_t got = 0;
    if (GetFileSizeEx(f, &size) && size.QuadPart > 0 && size.QuadPart <= 0x2000000) {
        void* data = HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(size.QuadPart));
        DWORD read = 0;
        if (data != nullptr && ReadFile(f, data, static_cast<DWORD>(size.QuadPart), &read, nullptr) &&
            read == size.QuadPart) {
            got = read;
        }
        if (data != nullptr) {
            HeapFree(GetProcessHeap(), 0, data);
        }
    }
    CloseHandle(f);
    return got;
#else
    const int f = open(path.c_str(), O_RDONLY);
    if (f < 0) {
        return 0;
    }
    posix_fadvise(f, 0, 0, POSIX_FADV_SEQUENTIAL);
    struct stat st {};
    std::uint32_t got = 0;
    if (fstat(f, &st) == 0 && st.st_size > 0 && st.st_size <= 0x2000000) {
        const auto size = static_cast<std::size_t>(st.st_size);
        void* data = std::malloc(size);
        if (data != nullptr && read(f, data, size) == static_cast<ssize_t>(size)) {
            got = static_cast<std::uint32_t>(size);
        }
        std::free(data);
    }
    close(f);
    return got;
#endif
}

// The benchmark's worst-case archive: 4096 textures, then relocation entries up to `size` bytes.
qelkit::Image WorstTex(std::uint32_t size) {
    qelkit::TexSpec spec;
    spec.textures = qelkit::MakeTextures(4096);
    const qelkit::TexImage base = qelkit::BuildTex(spec);
    const std::uint32_t extra = size - static_cast<std::uint32_t>(base.bytes.size());
    spec.relocationEntries = base.layout.relocationCount + extra / 8;
    spec.trailingBytes = extra % 8;
    return qelkit::BuildTex(spec).bytes;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string Ms(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: qeldiff-pair DIR [ROUNDS]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const int rounds = argc == 3 ? std::atoi(argv[2]) : 15;
    const qelkit::Image mdl = qelkit::BuildMdl(qelkit::WorstCaseMdlSpec()).bytes;
    const qelkit::Image tex = WorstTex(0x2000000);
    const std::string mdlPath = dir + "/worst.mdl";
    const std::string texPath = dir + "/worst.tex";
    if (!WriteFile(mdlPath, mdl) || !WriteFile(texPath, tex)) {
        std::fprintf(stderr, "qeldiff-pair: cannot write the pair into %s\n", dir.c_str());
        return 2;
    }
    const auto mdlSize = static_cast<std::uint32_t>(mdl.size());
    const auto texSize = static_cast<std::uint32_t>(tex.size());

    qelassets::HumanoidModel model{};
    qelassets_old::HumanoidModel oldModel{};
    if (!qelassets::ValidateHumanoidMdl(mdl.data(), mdlSize, model) ||
        qelassets::ValidateTextureArchive(tex.data(), texSize) != 1 ||
        !qelassets_old::ValidateHumanoidMdl(mdl.data(), mdlSize, oldModel) ||
        qelassets_old::ValidateTextureArchive(tex.data(), texSize) != 1) {
        std::fprintf(stderr, "qeldiff-pair: the worst-case pair is not accepted; the figures would mean nothing\n");
        return 1;
    }

    std::vector<double> reads, oldMdl, oldTex, newMdl, newTex;
    // One untimed read of each warms the file cache, as a second spawn of the pair would find it.
    ReadWhole(mdlPath);
    ReadWhole(texPath);
    volatile std::int32_t sink = 0;
    for (int r = 0; r < rounds; ++r) {
        Clock::time_point t0 = Clock::now();
        const std::uint32_t got = ReadWhole(mdlPath) + ReadWhole(texPath);
        reads.push_back(Seconds(t0));
        if (got != mdlSize + texSize) {
            std::fprintf(stderr, "qeldiff-pair: a read came back short\n");
            return 1;
        }
        // The two sides take turns going first.
        for (int side = 0; side < 2; ++side) {
            if ((side + r) % 2 == 0) {
                t0 = Clock::now();
                sink = sink + qelassets_old::ValidateHumanoidMdl(mdl.data(), mdlSize, oldModel);
                oldMdl.push_back(Seconds(t0));
                t0 = Clock::now();
                sink = sink + qelassets_old::ValidateTextureArchive(tex.data(), texSize);
                oldTex.push_back(Seconds(t0));
            } else {
                t0 = Clock::now();
                sink = sink + qelassets::ValidateHumanoidMdl(mdl.data(), mdlSize, model);
                newMdl.push_back(Seconds(t0));
                t0 = Clock::now();
                sink = sink + qelassets::ValidateTextureArchive(tex.data(), texSize);
                newTex.push_back(Seconds(t0));
            }
        }
    }

    const double read = Median(reads);
    const double before = Median(oldMdl) + Median(oldTex);
    const double after = Median(newMdl) + Median(newTex);
#ifdef _WIN32
    const char* how = "CreateFileA, GetFileSizeEx, HeapAlloc, one ReadFile, CloseHandle, HeapFree";
#else
    const char* how = "open, posix_fadvise sequential, fstat, malloc, one read, close, free";
#endif
    std::printf("worst-case pair: MDL %u bytes, TEX %u bytes; medians of %d interleaved rounds\n", mdlSize, texSize,
                rounds);
    std::printf("read both files (%s): %s\n", how, Ms(read).c_str());
    std::printf("validate, earlier validators: MDL %s + TEX %s = %s, %.2f%% of the read\n", Ms(Median(oldMdl)).c_str(),
                Ms(Median(oldTex)).c_str(), Ms(before).c_str(), 100.0 * before / read);
    std::printf("validate, these validators:   MDL %s + TEX %s = %s, %.2f%% of the read\n", Ms(Median(newMdl)).c_str(),
                Ms(Median(newTex)).c_str(), Ms(after).c_str(), 100.0 * after / read);
    return 0;
}
