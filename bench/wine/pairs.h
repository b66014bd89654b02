// The model pairs of the figures, made by the kit, and their files in a host folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "bench/baselines.h"

namespace qbench {

// A typical pair's model: 0.5 MiB (the kit's typical shape with fewer vertices, topped up with
// relocation entries).
MdlCase TypicalMdl();
// A plain archive of exactly `size` bytes: `textures` payloads of equal size, or the most
// relocation entries that fit when `fillWithRelocations`.
TexCase PlainTex(std::uint32_t size, std::uint32_t textures, bool fillWithRelocations);

struct Pair {
    const char* label;  // "typical pair (0.5 + 2 MiB)"
    MdlCase mdl;
    TexCase tex;
    std::string modelName;  // the internal name the validator finds
    double validation = 0;  // seconds for both validators, once measured
    // So many relocation entries that loading them alone is above 1% of reading the pair.
    bool floorAboveGoal = false;
};
Pair MakePair(const char* label, MdlCase mdl, TexCase tex);

struct Placed {
    std::wstring dir, mdl, tex;  // host folder, the pair's paths
};
// The pair's files STEM.mdl (and STEM.tex, `withTex`) in the ModModels folder of a fresh host
// folder `folder`.
bool PlacePair(const wchar_t* folder, const wchar_t* stem, const Pair& pair, Placed& placed, bool withTex = true);

// The engine's loads and the creations so far, from the double's level.
bool SpawnedAndLoaded(std::size_t loads, std::size_t creations);

}  // namespace qbench
