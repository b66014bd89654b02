// Humanoid model files: header, relocation table, the one model, its frame tree and mesh list.
#include <cstdint>
#include <cstring>

#include "assets/detail.h"
#include "assets/qelassets.h"

namespace qelassets {
namespace {

using detail::Fits;
using detail::Read32;
using detail::Reject;

// Checks an image from the header inward: fixed fields, relocation table, the model entry and its
// record, the frame tree, then the circular mesh list, stopping at the first failed rule. The
// table offset t that RelocationTable hands back is the upper bound for every range test after it,
// in the mesh checks too. WalkFrames leaves the offsets of the frames it met in `visited`, so it
// has to run before the mesh loop, which looks each mesh's frame up there. Both public overloads
// go through Validate, which zeroes the result first and fills it only after the last rule has
// held.
constexpr std::uint32_t kMdlHeaderSize = 48;
constexpr std::uint32_t kMagic = 0x434C4D50;  // "PMLC"
// The list head is in the header itself: offset 32 holds the first entry, offset 36 the last. An
// entry that ends the list links back to the value 32.
constexpr std::uint32_t kModelListHead = 32;
constexpr std::uint32_t kModelEntrySize = 16;
constexpr std::uint32_t kModelRecordSize = 32;
constexpr std::uint32_t kFrameSize = 192;
constexpr std::uint32_t kFrameNameOffset = 24;
constexpr std::uint32_t kFrameNameSize = 40;
constexpr std::uint32_t kExtensionSize = 24;
constexpr std::uint32_t kMaxExtensionEntries = 256;
constexpr std::uint32_t kMeshEntrySize = 32;
// Sizes both the stack and the visited array, so the two caps in WalkFrames must move with it.
constexpr std::uint32_t kMaxFrames = 256;
constexpr std::uint32_t kMaxMeshes = 64;

// Name and NUL: a whole, case-sensitive match.
constexpr char kPelvisName[] = "Bip01_Pelvis";

// Linear search, cheap enough because the list never exceeds 256 offsets. It serves both to spot a
// repeated frame and to match a mesh to its frame.
bool Contains(const std::uint32_t* list, std::uint32_t count, std::uint32_t value) {
    for (std::uint32_t i = 0; i < count; ++i) {
        if (list[i] == value) {
            return true;
        }
    }
    return false;
}

// Walks the frame tree from `root`, children before the next sibling, and fills `visited`.
bool WalkFrames(const std::uint8_t* data, std::uint32_t t, std::uint32_t root, std::uint32_t* visited,
                std::uint32_t& visitedCount, bool& pelvis, Rejection* why) {
    // Holds offsets still to be visited, none of them range-checked against t until popped. A run
    // of siblings reuses one slot, so only a frame with both a sibling and a child makes the stack
    // grow.
    std::uint32_t stack[kMaxFrames];
    std::uint32_t depth = 1;
    stack[0] = root;
    pelvis = false;
    visitedCount = 0;

    while (depth > 0) {
        const std::uint32_t x = stack[depth - 1];
        // Sibling and child links were compared with the header size only, so this is their upper
        // bound. It must come before every read at x.
        if (!Fits(x, kFrameSize, t)) {
            return Reject(why, "frame record not before table", "frame record", x);
        }
        // Keeps the write to `visited` in range. Exactly 256 frames pass; one more link to follow
        // fails here, even if it leads to a frame already met.
        if (visitedCount == kMaxFrames) {
            return Reject(why, "more than 256 frames", "frame record", x);
        }
        // RejectName returns true when there was no fault, so the negated call is the failure
        // path.
        if (!detail::RejectName(detail::CheckName(data, x + kFrameNameOffset, kFrameNameSize), why, "frame name",
                                x + kFrameNameOffset)) {
            return false;
        }
        // Catches link cycles as well as a frame shared by two parents; each accepted frame is
        // therefore distinct and the walk must end.
        if (Contains(visited, visitedCount, x)) {
            return Reject(why, "frame reached twice", "frame record", x);
        }
        visited[visitedCount++] = x;

        const std::uint32_t sibling = Read32(data, x + 4);
        if (sibling != 0) {
            if (sibling < kMdlHeaderSize) {
                return Reject(why, "sibling frame offset inside header", "next-sibling frame offset", x + 4);
            }
            // The sibling takes over x's slot and the child goes on top, so the child's whole
            // subtree is popped first. With root R, child A, A's child C and A's sibling B, the
            // stack runs [R], [A], [B, C], [B], and then empties.
            stack[depth - 1] = sibling;
        } else {
            --depth;
        }

        const std::uint32_t child = Read32(data, x + 16);
        if (child != 0) {
            // Depth starts at 1 and rises by at most one per frame, so 255 frames with both links
            // fill the stack; a 256th such frame would write past its end.
            if (depth == kMaxFrames) {
                return Reject(why, "frame stack full", "first-child frame offset", x + 16);
            }
            if (child < kMdlHeaderSize) {
                return Reject(why, "child frame offset inside header", "first-child frame offset", x + 16);
            }
            stack[depth++] = child;
        }

        const std::uint32_t g = Read32(data, x + 20);
        // A zero offset means the frame has no extension. Otherwise the record and its two arrays
        // are range-checked, but the array contents are not read.
        if (g != 0) {
            if (!Fits(g, kExtensionSize, t)) {
                return Reject(why, "frame extension record not before table", "frame extension record offset", x + 20);
            }
            const std::uint32_t k = Read32(data, g);
            if (k == 0 || k > kMaxExtensionEntries) {
                return Reject(why, "frame extension entry count out of range", "frame extension entry count", g);
            }
            // k <= 256, so neither product can wrap.
            const std::uint32_t p = Read32(data, g + 12);
            // Either array may be absent, marked by a zero offset. At the limit of 256 entries
            // they take 2048 and 8192 bytes.
            if (p != 0 && !Fits(p, 8 * k, t)) {
                return Reject(why, "frame extension 8-byte entries not before table", "offset of 8-byte entries",
                              g + 12);
            }
            const std::uint32_t q = Read32(data, g + 16);
            if (q != 0 && !Fits(q, 32 * k, t)) {
                return Reject(why, "frame extension 32-byte entries not before table", "offset of 32-byte entries",
                              g + 16);
            }
        }

        // Compares 13 bytes, well inside the 40-byte name field already proved in range. One match
        // anywhere in the tree is enough, since the flag is never reset.
        if (std::memcmp(data + x + kFrameNameOffset, kPelvisName, sizeof kPelvisName) == 0) {
            pelvis = true;
        }
    }
    return true;
}

bool Validate(const std::uint8_t* data, std::uint32_t size, HumanoidModel& out, Rejection* why) {
    // A rejected image thus leaves an empty name and a mesh count of 0, not values from an earlier
    // call.
    std::memset(&out, 0, sizeof out);
    detail::Clear(why);

    // Four bytes are enough for the magic, which is judged before the full size so that a short
    // file of another kind is reported by its magic.
    if (data == nullptr || size < 4) {
        return Reject(why, "image missing or shorter than 4 bytes", "file", 0);
    }
    if (Read32(data, 0) != kMagic) {
        return Reject(why, "magic is not PMLC", "magic", 0);
    }
    if (size < kMdlHeaderSize || size > detail::kMaxFileSize) {
        return Reject(why, "file size out of range", "file", 0);
    }
    if (Read32(data, 4) != 1) {
        return Reject(why, "version is not 1", "version", 4);
    }
    // RelocationTable relies on this match and on the minimum size tested above.
    if (Read32(data, 8) != size) {
        return Reject(why, "file size field differs from image size", "file size", 8);
    }

    std::uint32_t t = 0;
    if (!detail::RelocationTable(data, size, kMdlHeaderSize, t, why)) {
        return false;
    }

    const std::uint32_t d = Read32(data, 32);
    if (d < kMdlHeaderSize) {
        return Reject(why, "model entry offset inside header", "model list first entry", 32);
    }
    if (!Fits(d, kModelEntrySize, t)) {
        return Reject(why, "model entry not before table", "model list first entry", 32);
    }
    // First and last entry being equal means a list of one, so both links of that entry must then
    // lead back to the head.
    if (Read32(data, 36) != d) {
        return Reject(why, "model list holds more than one entry", "model list last entry", 36);
    }
    if (Read32(data, d) != kModelListHead) {
        return Reject(why, "model entry link not to list head", "model entry next", d);
    }
    if (Read32(data, d + 4) != kModelListHead) {
        return Reject(why, "model entry link not to list head", "model entry previous", d + 4);
    }

    const std::uint32_t m = Read32(data, d + 8);
    if (m < kMdlHeaderSize) {
        return Reject(why, "model record offset inside header", "model record offset", d + 8);
    }
    if (!Fits(m, kModelRecordSize, t)) {
        return Reject(why, "model record not before table", "model record offset", d + 8);
    }
    const std::uint32_t r = Read32(data, m);
    if (r < kMdlHeaderSize) {
        return Reject(why, "root frame offset inside header", "root frame offset", m);
    }
    // WalkFrames repeats this test, but here the failure is reported at the model record's field
    // that holds the offset.
    if (!Fits(r, kFrameSize, t)) {
        return Reject(why, "root frame not before table", "root frame offset", m);
    }

    std::uint32_t visited[kMaxFrames];
    std::uint32_t visitedCount = 0;
    // A missing pelvis is only reported after the mesh walk, in the order of the final conditions.
    bool pelvis = false;
    if (!WalkFrames(data, t, r, visited, visitedCount, pelvis, why)) {
        return false;
    }

    // The head sits inside the model record, so m + 20 cannot wrap.
    const std::uint32_t h = m + 20;
    std::uint32_t a = Read32(data, h);
    // An empty circular list is a head that points to itself.
    if (a == h) {
        return Reject(why, "mesh list empty", "mesh list first entry", h);
    }
    std::uint32_t prev = h;
    std::uint32_t count = 0;
    bool skinned = false;
    const detail::Archive archive{data, t};
    // Follows the links until they return to h, checking each back link against the entry just
    // left. For two meshes the path is h, a1, a2, h, with back links h and a1. An entry has one
    // back link, so it cannot be reached again from a different place.
    for (;;) {
        // The link that led here is the first field of the previous entry (or the head).
        if (a < kMdlHeaderSize) {
            return Reject(why, "mesh-list entry offset inside header", "mesh list next entry", prev);
        }
        if (count == kMaxMeshes) {
            return Reject(why, "more than 64 meshes", "mesh list next entry", prev);
        }
        if (!Fits(a, kMeshEntrySize, t)) {
            return Reject(why, "mesh-list entry not before table", "mesh list next entry", prev);
        }
        if (Read32(data, a + 4) != prev) {
            return Reject(why, "mesh-list previous link wrong", "mesh-list entry previous", a + 4);
        }
        if (Read32(data, a + 16) != m) {
            return Reject(why, "mesh-list entry owned by another model", "mesh-list entry owner", a + 16);
        }
        // Mesh only ever sets `skinned` to true, so after the loop the flag tells whether at least
        // one mesh was skinned.
        if (!detail::Mesh(archive, Read32(data, a + 12), skinned, why)) {
            return false;
        }
        if (!Contains(visited, visitedCount, Read32(data, a + 8))) {
            return Reject(why, "mesh frame not in frame tree", "mesh-list entry frame offset", a + 8);
        }
        ++count;
        prev = a;
        a = Read32(data, a);
        if (a == h) {
            break;
        }
    }

    // When the loop ends, prev is the last entry walked, which the second field of the list head
    // must name.
    if (Read32(data, m + 24) != prev) {
        return Reject(why, "mesh list last entry wrong", "mesh list last entry", m + 24);
    }
    if (!pelvis) {
        return Reject(why, "no frame named Bip01_Pelvis", "root frame offset", m);
    }
    if (!skinned) {
        return Reject(why, "no skinned mesh", "mesh list first entry", h);
    }

    // WalkFrames found a NUL within these 40 bytes of the root frame, so the copied name is
    // terminated.
    std::memcpy(out.name, data + r + kFrameNameOffset, sizeof out.name);
    out.meshCount = count;
    return true;
}

}  // namespace

bool ValidateHumanoidMdl(const std::uint8_t* data, std::uint32_t size, HumanoidModel& out) {
    return Validate(data, size, out, nullptr);
}

bool ValidateHumanoidMdl(const std::uint8_t* data, std::uint32_t size, HumanoidModel& out, Rejection* why) {
    return Validate(data, size, out, why);
}

}  // namespace qelassets
