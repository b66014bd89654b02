// One mesh record of a model file, checked against the archive's bound S (the relocation table).
#include <cstdint>

#include "assets/detail.h"
#include "assets/qelassets.h"

namespace qelassets {
namespace detail {
namespace {

// Judges one mesh record in stages: header range, counts, vertex format, array sizes, names and,
// for skinned formats, the skin block. The record is a 180-byte header whose 44-byte entries,
// 2-byte indices and vertices are counted as one run behind it, while the names and skin data are
// reached through offsets. Counts are capped before they are multiplied, and each range is proved
// before it is read. The caller's flag changes only when a skinned mesh has passed every rule.
constexpr std::uint32_t kMeshHeaderSize = 180;
constexpr std::uint32_t kMaxNames = 128;
constexpr std::uint32_t kMaxEntries44 = 128;
constexpr std::uint32_t kMaxIndices = 0x2FFFD;
constexpr std::uint32_t kMaxVertices = 0xFFFF;
constexpr std::uint32_t kNameEntrySize = 12;
constexpr std::uint32_t kMaxNameBytes = 64;
constexpr std::uint32_t kMaxSkinEntries = 256;

struct VertexFormat {
    std::uint32_t code;
    std::uint32_t stride;
    bool skinned;
};

// The code fixes the stride: code 338, for example, is accepted only with 32-byte vertices. The
// last column decides whether a skin block is required.
constexpr VertexFormat kVertexFormats[] = {
    {82, 24, false}, {338, 32, false}, {594, 40, false}, {4446, 52, true}, {4702, 60, true},
};

}  // namespace

bool Mesh(Archive archive, std::uint32_t meshOffset, bool& skinned) {
    return Mesh(archive, meshOffset, skinned, nullptr);
}

// Needs a non-null data pointer. `skinned` is left as it was on failure and for unskinned formats,
// so a caller can pass one flag through many meshes.
bool Mesh(Archive archive, std::uint32_t meshOffset, bool& skinned, Rejection* why) {
    Clear(why);
    const std::uint8_t* data = archive.data;
    const std::uint32_t s = archive.size;
    const std::uint32_t m = meshOffset;

    if (m == 0) {
        return Reject(why, "mesh record offset is zero", "mesh record", m);
    }
    // Covers all header reads below, the furthest being the four bytes at m + 144.
    if (!Fits(m, kMeshHeaderSize, s)) {
        return Reject(why, "mesh record header not before table", "mesh record", m);
    }

    const std::uint32_t nameTable = Read32(data, m + 0);
    const std::uint32_t nameCount = Read32(data, m + 4);
    const std::uint32_t skinBlock = Read32(data, m + 8);
    const std::uint32_t entries44 = Read32(data, m + 44);
    const std::uint32_t indexCount = Read32(data, m + 48);
    const std::uint32_t vertexCount = Read32(data, m + 80);
    if (nameTable == 0) {
        return Reject(why, "name table offset is zero", "name table offset", m + 0);
    }
    if (nameCount == 0 || nameCount > kMaxNames) {
        return Reject(why, "name count out of range", "name count", m + 4);
    }
    if (entries44 > kMaxEntries44) {
        return Reject(why, "count of 44-byte entries out of range", "count of 44-byte entries", m + 44);
    }
    if (indexCount == 0 || indexCount > kMaxIndices) {
        return Reject(why, "index count out of range", "index count", m + 48);
    }
    if (vertexCount == 0 || vertexCount > kMaxVertices) {
        return Reject(why, "vertex count out of range", "vertex count", m + 80);
    }
    // nameCount <= 128, so the product is small.
    if (!Fits(nameTable, kNameEntrySize * nameCount, s)) {
        return Reject(why, "name table not before table", "name table offset", m + 0);
    }

    const std::uint32_t code = Read32(data, m + 144);
    const VertexFormat* format = nullptr;
    for (const VertexFormat& candidate : kVertexFormats) {
        if (candidate.code == code) {
            format = &candidate;
            break;
        }
    }
    if (format == nullptr) {
        return Reject(why, "vertex format code unknown", "vertex format code", m + 144);
    }
    // The size sum below multiplies by the table's stride, so the stride stored in the file has to
    // agree with it.
    if (Read32(data, m + 96) != format->stride) {
        return Reject(why, "vertex stride does not match format", "vertex stride", m + 96);
    }

    // With the counts bounded above the total is at most 4,331,122 bytes.
    const std::uint32_t total = kMeshHeaderSize + 44 * entries44 + 2 * indexCount + format->stride * vertexCount;
    // The header test proved m <= s, so the subtraction cannot wrap. A mesh of format 82 with 3
    // indices, 3 vertices and no 44-byte entries needs 180 + 6 + 72 = 258 bytes.
    if (s - m < total) {
        return Reject(why, "mesh arrays not before table", "mesh record", m);
    }

    for (std::uint32_t i = 0; i < nameCount; ++i) {
        const std::uint32_t entry = nameTable + kNameEntrySize * i;
        const std::uint32_t q = Read32(data, entry);
        // With q below s the span is at least 1, which CheckName requires. A string starting 10
        // bytes before the bound gets a span of 10, so its NUL must come by the tenth byte.
        if (q == 0 || q >= s) {
            return Reject(why, "name string offset zero or not before table", "name string offset", entry);
        }
        // A name never reaches S: its NUL must lie in the bytes below the bound.
        const std::uint32_t span = s - q < kMaxNameBytes ? s - q : kMaxNameBytes;
        if (!RejectName(CheckName(data, q, span), why, "mesh name", q)) {
            return false;
        }
    }

    // The skin block offset of an unskinned mesh is not examined, whatever it holds.
    if (!format->skinned) {
        return true;
    }

    if (skinBlock == 0) {
        return Reject(why, "skin block offset is zero", "skin block offset", m + 8);
    }
    // Eight bytes cover the entry count and the entries offset read next.
    if (!Fits(skinBlock, 8, s)) {
        return Reject(why, "skin block not before table", "skin block offset", m + 8);
    }
    const std::uint32_t skinCount = Read32(data, skinBlock);
    const std::uint32_t skinEntries = Read32(data, skinBlock + 4);
    if (skinCount == 0 || skinCount > kMaxSkinEntries) {
        return Reject(why, "skin entry count out of range", "skin entry count", skinBlock);
    }
    if (skinEntries == 0) {
        return Reject(why, "skin entries offset is zero", "skin entries offset", skinBlock + 4);
    }
    // The count is at most 256, so the product is at most 16,384 and cannot wrap.
    if (!Fits(skinEntries, 64 * skinCount, s)) {
        return Reject(why, "skin entries not before table", "skin entries offset", skinBlock + 4);
    }

    // Set only here, after the last rule, so a rejected mesh never counts as skinned.
    skinned = true;
    return true;
}

}  // namespace detail
}  // namespace qelassets
