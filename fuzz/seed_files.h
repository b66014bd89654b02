// Writes a seed corpus as files seed0, seed1, ... in a folder it makes: what the seed programs of
// the kit-made targets share.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// 0 when every seed was written, 1 otherwise.
inline int WriteSeedFiles(const std::filesystem::path& dir, const std::vector<std::vector<std::uint8_t>>& seeds) {
    std::filesystem::create_directories(dir);
    int n = 0;
    for (const auto& bytes : seeds) {
        std::ofstream out(dir / ("seed" + std::to_string(n++)), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) return 1;
    }
    return 0;
}
