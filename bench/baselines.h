// The bare passes behind the validator figures: each reads what a validator must read in a
// kit-made image (the relocation table and the words it lists, the records' fields, the names)
// with the same comparisons on the relocation entries, and nothing else. Shared by the native
// benchmarks and the Wine benchmarks.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "kit/qelkit.h"

namespace qbench {

// The baselines stay out-of-line calls, as the validators are, so both pay one call per iteration.

inline std::uint32_t Word(const std::uint8_t* d, std::uint32_t offset) {
    std::uint32_t v;
    std::memcpy(&v, d + offset, sizeof v);
    return v;
}

// Reads a name's bytes up to its NUL, at most `limit`, the way every name rule has to.
inline std::uint32_t ScanName(const std::uint8_t* d, std::uint32_t offset, std::uint32_t limit) {
    std::uint32_t acc = 0;
    for (std::uint32_t i = 0; i < limit; ++i) {
        const std::uint8_t b = d[offset + i];
        if (b == 0) {
            break;
        }
        acc += b;
    }
    return acc;
}

// The relocation pass with the same three comparisons per entry as the validator, so the baseline
// does the same loads and the same dependent work on them.
inline std::uint32_t StreamRelocations(const std::uint8_t* d, std::uint32_t t, std::uint32_t count, bool& ok) {
    std::uint32_t prev = 0;
    std::uint32_t acc = 0;
    bool good = true;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t e = Word(d, t + 4 * i);
        const std::uint32_t v = Word(d, e);
        good &= (e > prev) & (e <= t - 4) & (v < t);
        acc += v;
        prev = e;
    }
    ok = good;
    return acc;
}

struct MdlCase {
    qelkit::MdlImage image;
    std::vector<std::uint32_t> nameCounts;
};

[[gnu::noinline]] inline std::uint64_t BaselineMdl(const MdlCase& c) {
    const std::uint8_t* d = c.image.bytes.data();
    const qelkit::MdlLayout& l = c.image.layout;
    std::uint64_t acc = 0;
    for (std::uint32_t o = 0; o < 48; o += 4) {
        acc += Word(d, o);
    }
    bool ok = true;
    acc += StreamRelocations(d, l.relocationTable, l.relocationCount, ok);
    acc += Word(d, l.modelEntry) + Word(d, l.modelEntry + 4) + Word(d, l.modelEntry + 8);
    acc += Word(d, l.modelRecord) + Word(d, l.modelRecord + 20) + Word(d, l.modelRecord + 24);
    for (std::size_t i = 0; i < l.frames.size(); ++i) {
        const std::uint32_t x = l.frames[i];
        acc += Word(d, x + 4) + Word(d, x + 16) + Word(d, x + 20) + ScanName(d, x + 24, 40);
        if (l.extensions[i] != 0) {
            const std::uint32_t g = l.extensions[i];
            acc += Word(d, g) + Word(d, g + 12) + Word(d, g + 16);
        }
    }
    for (std::size_t i = 0; i < l.meshEntries.size(); ++i) {
        const std::uint32_t a = l.meshEntries[i];
        acc += Word(d, a) + Word(d, a + 4) + Word(d, a + 8) + Word(d, a + 12) + Word(d, a + 16);
        const std::uint32_t m = l.meshRecords[i];
        for (const std::uint32_t f : {0u, 4u, 8u, 44u, 48u, 80u, 96u, 144u}) {
            acc += Word(d, m + f);
        }
        // The name table is followed through the file, as the validator must.
        const std::uint32_t table = Word(d, m);
        for (std::uint32_t k = 0; k < c.nameCounts[i]; ++k) {
            acc += ScanName(d, Word(d, table + 12 * k), 64);
        }
        if (l.skinBlocks[i] != 0) {
            acc += Word(d, l.skinBlocks[i]) + Word(d, l.skinBlocks[i] + 4);
        }
    }
    return acc + (ok ? 1 : 0);
}

struct TexCase {
    qelkit::TexImage image;
};

[[gnu::noinline]] inline std::uint64_t BaselineTex(const TexCase& c) {
    const std::uint8_t* d = c.image.bytes.data();
    const qelkit::TexLayout& l = c.image.layout;
    std::uint64_t acc = 0;
    for (std::uint32_t o = 0; o < 44; o += 4) {
        acc += Word(d, o);
    }
    bool ok = true;
    acc += StreamRelocations(d, l.relocationTable, l.relocationCount, ok);
    for (const std::uint32_t x : l.records) {
        acc += Word(d, x) + Word(d, x + 4) + Word(d, x + 72) + Word(d, x + 76) + Word(d, x + 104);
        acc += ScanName(d, x + 8, 32);
        acc += Word(d, Word(d, x + 96));
    }
    return acc + (ok ? 1 : 0);
}

[[gnu::noinline]] inline std::uint64_t BaselineCompressed(const qelkit::Image& image) {
    const std::uint8_t* d = image.data();
    return static_cast<std::uint64_t>(Word(d, 0)) + Word(d, 4) + d[8] + d[9];
}

inline MdlCase MakeMdlCase(const qelkit::MdlSpec& spec) {
    MdlCase c{qelkit::BuildMdl(spec), {}};
    for (const qelkit::MeshSpec& mesh : spec.meshes) {
        c.nameCounts.push_back(mesh.nameCount);
    }
    return c;
}

}  // namespace qbench
