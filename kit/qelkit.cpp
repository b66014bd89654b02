/*
 * Builds model and texture images in memory, with a layout that tells a test where each record
 * lies. Both builders work in the same order: Take places every record, a zero-filled image of
 * that size is made, the fields are written, and WriteTail appends the relocation table and
 * padding and completes the header. Offsets are written through a local `link`, which also notes
 * the field for the relocation table. All writes go through bounds-checked little-endian helpers
 * that abort on a bad offset. The last functions wrap an image in a zlib stream without
 * compressing it.
 */
#include "kit/qelkit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace qelkit {
namespace {

// Record sizes in bytes. The first three records are placed back to back, so a model's entry lies
// at 48, its record at 64 and its first frame at 96.
constexpr std::uint32_t kMdlHeader = 48;
constexpr std::uint32_t kModelEntry = 16;
constexpr std::uint32_t kModelRecord = 32;
constexpr std::uint32_t kFrame = 192;
constexpr std::uint32_t kExtension = 24;
constexpr std::uint32_t kMeshEntry = 32;
constexpr std::uint32_t kMeshHeader = 180;
constexpr std::uint32_t kSkinBlock = 8;
constexpr std::uint32_t kNameEntry = 12;
constexpr std::uint32_t kTexHeader = 44;
constexpr std::uint32_t kTexRecord = 112;
// Offset of the texture list's head within the header. The last record's next field and the first
// one's previous field hold this value.
constexpr std::uint32_t kTexListHead = 36;

// Stops the whole program, as a field outside the image means that the spec or the calling test is
// wrong and no useful image can follow.
[[noreturn]] void OutOfRange(std::uint32_t offset, std::size_t size) {
    std::fprintf(stderr, "qelkit: field at %u lies outside an image of %zu bytes\n", offset, size);
    std::abort();
}

std::uint32_t Size32(std::size_t size) {
    if (size > 0xFFFFFFFFu) {
        OutOfRange(0xFFFFFFFFu, size);
    }
    return static_cast<std::uint32_t>(size);
}

// Reserves `length` bytes at the end of the growing image and returns their offset.
std::uint32_t Take(std::uint32_t& end, std::uint32_t length) {
    const std::uint32_t at = end;
    end += length;
    return at;
}

// Sorts the offset fields to list and drops repeats; returns how many remain.
std::uint32_t DistinctFields(std::vector<std::uint32_t>& fields) {
    std::sort(fields.begin(), fields.end());
    fields.erase(std::unique(fields.begin(), fields.end()), fields.end());
    return Size32(fields.size());
}

// Lays out the relocation table: the real offset fields (sorted and distinct), then `extra`
// positions four bytes apart in the pad area, all in ascending order. The pad fields do not
// overlap, so a test can change one of them alone.
void WriteRelocations(Image& image, const std::vector<std::uint32_t>& fields, std::uint32_t padArea,
                      std::uint32_t extra, std::uint32_t table) {
    std::uint32_t at = table;
    std::size_t next = 0;
    // Merge the real fields and the pad entries so the table stays strictly ascending.
    for (std::uint32_t i = 0; i < extra || next < fields.size();) {
        // Takes the smaller of the two candidates. Fields 32 and 36 with two pad entries at 100
        // give 32, 36, 100, 104. With `extra` 0 the first test fails, so a padArea of 0 is not
        // used as an address.
        const bool takePad = i < extra && (next == fields.size() || padArea + 4 * i < fields[next]);
        const std::uint32_t entry = takePad ? padArea + 4 * i : fields[next];
        if (takePad) {
            ++i;
        } else {
            ++next;
        }
        Put32(image, at, entry);
        at += 4;
    }
}

// The end of both file kinds, after the records that `end` bytes hold: the pad area that `extra`
// entries list, the relocation table of the `fields` (from DistinctFields) and those entries,
// `trailing` bytes; then the header's file size and table fields. Fills the layout's tail fields.
template <class Layout>
void WriteTail(Image& image, Layout& lay, const std::vector<std::uint32_t>& fields, std::uint32_t end,
               std::uint32_t extra, std::uint32_t trailing) {
    const std::uint32_t real = Size32(fields.size());
    // Offset 0 belongs to the header, so 0 can stand for "no pad area".
    lay.padArea = extra > 0 ? Take(end, 4 * extra) : 0;
    lay.relocationTable = Take(end, 4 * (real + extra));
    lay.relocationCount = real + extra;
    lay.realRelocations = real;
    lay.trailing = Take(end, trailing);
    // The image must reach its full size before the writes below, as the table lies in the part
    // added here. The new bytes are zero, so each pad field holds 0.
    image.resize(end, 0);

    // The header's size and table fields are written with Put32 rather than through `link`, so
    // they do not appear in the relocation table.
    Put32(image, 8, end);
    Put32(image, 12, lay.relocationTable);
    Put32(image, 16, lay.relocationTable);
    Put32(image, 20, lay.relocationCount);
    WriteRelocations(image, fields, lay.padArea, extra, lay.relocationTable);
}

// Extra relocation entries and trailing bytes for a file of `target` bytes, where `end` bytes of
// records and `real` table entries are already fixed. Each extra entry costs four pad bytes and
// four table bytes.
void FillTo(std::uint32_t target, std::uint32_t end, std::uint32_t real, std::uint32_t& extra,
            std::uint32_t& trailing) {
    extra = 0;
    trailing = 0;
    // Worked out in 64 bits so the sum cannot wrap. With target 1005, end 800 and real 10, fixed
    // is 840 and rest 165, which gives 20 extra entries and 5 trailing bytes: 800 + 80 + 120 + 5 =
    // 1005.
    const std::uint64_t fixed = static_cast<std::uint64_t>(end) + 4ull * real;
    // A target the records already reach or pass adds nothing; the file then keeps its own,
    // possibly larger, size.
    if (target <= fixed) {
        return;
    }
    const std::uint64_t rest = target - fixed;
    extra = static_cast<std::uint32_t>(rest / 8);
    trailing = static_cast<std::uint32_t>(rest - 8ull * extra);
}

// Gives a name of exactly `length` characters, to fit the slot that BuildMdl reserved. Mesh 0,
// index 3, length 12 gives "m0n3efghijkl". Short lengths cut the numbers off, so names can repeat:
// at length 3 all names of mesh 0 are "m0n".
std::string MeshName(std::size_t mesh, std::uint32_t index, std::uint32_t length) {
    std::string name = "m" + std::to_string(mesh) + "n" + std::to_string(index);
    if (name.size() > length) {
        name.resize(length);
    }
    while (name.size() < length) {
        name.push_back(static_cast<char>('a' + name.size() % 26));
    }
    return name;
}

}  // namespace

void Put32(Image& image, std::uint32_t offset, std::uint32_t value) {
    // The offset is compared first, so the subtraction cannot wrap; testing offset + 4 instead
    // could wrap for an offset near the 32-bit limit. The offset need not be a multiple of 4.
    if (offset > image.size() || image.size() - offset < 4) {
        OutOfRange(offset, image.size());
    }
    // Byte by byte, lowest first, so the file is little-endian on any host.
    for (int i = 0; i < 4; ++i) {
        image[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::uint32_t Get32(const Image& image, std::uint32_t offset) {
    if (offset > image.size() || image.size() - offset < 4) {
        OutOfRange(offset, image.size());
    }
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        value |= static_cast<std::uint32_t>(image[offset + i]) << (8 * i);
    }
    return value;
}

void Put16(Image& image, std::uint32_t offset, std::uint16_t value) {
    if (offset > image.size() || image.size() - offset < 2) {
        OutOfRange(offset, image.size());
    }
    image[offset] = static_cast<std::uint8_t>(value);
    image[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void Put8(Image& image, std::uint32_t offset, std::uint8_t value) {
    if (offset >= image.size()) {
        OutOfRange(offset, image.size());
    }
    image[offset] = value;
}

void PutText(Image& image, std::uint32_t offset, const std::string& text) {
    // An empty text may sit exactly at the end of the image, which BuildTex needs for a last
    // texture with an empty payload. No terminator is written: the zero fill has to supply it.
    if (offset > image.size() || image.size() - offset < text.size()) {
        OutOfRange(offset, image.size());
    }
    std::copy(text.begin(), text.end(), image.begin() + offset);
}

// An unknown format gives 0, so a mesh with such a format and no stride of its own gets no vertex
// bytes.
std::uint32_t StrideOf(std::uint32_t formatCode) {
    switch (formatCode) {
        case kFormat24:
            return 24;
        case kFormat32:
            return 32;
        case kFormat40:
            return 40;
        case kFormatSkinned52:
            return 52;
        case kFormatSkinned60:
            return 60;
        default:
            return 0;
    }
}

bool IsSkinnedFormat(std::uint32_t formatCode) {
    return formatCode == kFormatSkinned52 || formatCode == kFormatSkinned60;
}

// Frame 0 is the root for every shape, and each parent comes before its children. A pelvisIndex of
// 0 replaces the root's name, and one at or beyond `count` gives a tree without a pelvis.
std::vector<FrameSpec> MakeFrames(std::uint32_t count, TreeShape shape, std::uint32_t pelvisIndex,
                                  const std::string& rootName) {
    std::vector<FrameSpec> frames(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        FrameSpec& frame = frames[i];
        frame.name = i == 0 ? rootName : "Bone" + std::to_string(i);
        if (i == pelvisIndex) {
            frame.name = "Bip01_Pelvis";
        }
        if (i == 0) {
            frame.parent = -1;
            continue;
        }
        switch (shape) {
            case TreeShape::Chain:
                frame.parent = static_cast<int>(i - 1);
                break;
            case TreeShape::Wide:
                frame.parent = 0;
                break;
            case TreeShape::Binary:
                // Heap order: frames 1 and 2 hang below 0, frames 3 and 4 below 1, frames 5 and 6
                // below 2.
                frame.parent = static_cast<int>((i - 1) / 2);
                break;
            case TreeShape::Siblings:
                // No frame has a parent, so BuildMdl joins them all in one sibling list that
                // starts at frame 0.
                frame.parent = -1;
                break;
        }
    }
    return frames;
}

std::vector<FrameSpec> MakeComb(std::uint32_t spine) {
    std::vector<FrameSpec> frames;
    frames.push_back({"Bip01_Pelvis", -1});
    // Leaf0 has no parent either, so it becomes the root's sibling, not its child. The result
    // holds 2 * spine frames, and still these two when `spine` is 0.
    frames.push_back({"Leaf0", -1});
    for (std::uint32_t i = 1; i < spine; ++i) {
        // Spine frame i sits at index 2 * i; the root stands in for spine frame 0.
        const int parent = static_cast<int>(2 * (i - 1));
        frames.push_back({"Spine" + std::to_string(i), parent});
        frames.push_back({"Leaf" + std::to_string(i), parent});
    }
    return frames;
}

// The layout's vectors run parallel to the spec's frames and meshes, with 0 for a record that is
// absent. The first pass must place every record before the second writes any offset, because many
// links point forward.
MdlImage BuildMdl(const MdlSpec& spec) {
    MdlImage result;
    MdlLayout& lay = result.layout;
    const std::size_t frameCount = spec.frames.size();
    const std::size_t meshCount = spec.meshes.size();

    // First pass: place every record.
    std::uint32_t end = 0;
    lay.header = Take(end, kMdlHeader);
    lay.modelEntry = Take(end, kModelEntry);
    lay.modelRecord = Take(end, kModelRecord);
    for (std::size_t i = 0; i < frameCount; ++i) {
        lay.frames.push_back(Take(end, kFrame));
    }
    for (const FrameSpec& frame : spec.frames) {
        // An entry count with extension8 or extension32 switched off gives a block that states the
        // count while the matching offset stays 0, so a test can have the one without the other.
        const std::uint32_t k = frame.extensionEntries;
        lay.extensions.push_back(k > 0 ? Take(end, kExtension) : 0);
        lay.extension8.push_back(k > 0 && frame.extension8 ? Take(end, 8 * k) : 0);
        lay.extension32.push_back(k > 0 && frame.extension32 ? Take(end, 32 * k) : 0);
    }
    for (std::size_t i = 0; i < meshCount; ++i) {
        lay.meshEntries.push_back(Take(end, kMeshEntry));
    }
    for (const MeshSpec& mesh : spec.meshes) {
        const bool skin = IsSkinnedFormat(mesh.format);
        lay.skinBlocks.push_back(skin ? Take(end, kSkinBlock) : 0);
        // A skinned mesh without entries still gets its block, with count 0 and a zero offset. For
        // other formats skinEntries has no effect.
        lay.skinEntries.push_back(skin && mesh.skinEntries > 0 ? Take(end, 64 * mesh.skinEntries) : 0);
    }
    for (const MeshSpec& mesh : spec.meshes) {
        lay.nameTables.push_back(Take(end, kNameEntry * mesh.nameCount));
    }
    for (const MeshSpec& mesh : spec.meshes) {
        std::vector<std::uint32_t> strings;
        for (std::uint32_t n = 0; n < mesh.nameCount; ++n) {
            // One byte more than the name, for the terminating zero.
            strings.push_back(Take(end, mesh.nameLength + 1));
        }
        lay.nameStrings.push_back(std::move(strings));
    }
    // Mesh records come last, so without relocation padding the last one's arrays end exactly at T.
    for (const MeshSpec& mesh : spec.meshes) {
        // The same rule sets the stride field in the second pass, so an overridden stride also
        // changes the space reserved. Format 52 with 8 entries, 2400 indices and 800 vertices
        // takes 180 + 352 + 4800 + 41600 = 46932 bytes.
        const std::uint32_t stride = mesh.stride != 0 ? mesh.stride : StrideOf(mesh.format);
        lay.meshRecords.push_back(
            Take(end, kMeshHeader + 44 * mesh.entries44 + 2 * mesh.indexCount + stride * mesh.vertexCount));
    }

    // Second pass: the offset fields, collected for the relocation table as they are written.
    std::vector<std::uint32_t> fields;
    Image image(end, 0);
    auto link = [&](std::uint32_t at, std::uint32_t value) {
        Put32(image, at, value);
        // With listLinks off the offsets are still written but none is listed, so the table holds
        // pad entries alone or is empty.
        if (spec.listLinks) {
            fields.push_back(at);
        }
    };

    const std::uint32_t d = lay.modelEntry;
    const std::uint32_t m = lay.modelRecord;
    // Header and model entry form a ring: both header fields lead to the entry, and the entry's
    // first two fields lead back to offset 32.
    link(32, d);
    link(36, d);
    link(d + 0, 32);
    link(d + 4, 32);
    link(d + 8, m);
    if (frameCount > 0) {
        link(m + 0, lay.frames[0]);
    }

    for (std::size_t i = 0; i < frameCount; ++i) {
        const FrameSpec& frame = spec.frames[i];
        const std::uint32_t x = lay.frames[i];
        // Next sibling: the next frame with the same parent; the first child: the first frame
        // whose parent is this one.
        const int parent = i == 0 ? -1 : frame.parent;
        // Looks only at later frames, so a sibling list runs in index order and ends with a field
        // left 0. In a binary tree of 7 frames, frame 1 gets sibling 2, and frame 2 gets none.
        for (std::size_t j = i + 1; j < frameCount; ++j) {
            if (spec.frames[j].parent == parent) {
                link(x + 4, lay.frames[j]);
                break;
            }
        }
        // Starts at 1 rather than after i, so a spec may name a later frame as a parent.
        for (std::size_t j = 1; j < frameCount; ++j) {
            if (spec.frames[j].parent == static_cast<int>(i)) {
                link(x + 16, lay.frames[j]);
                break;
            }
        }
        if (lay.extensions[i] != 0) {
            const std::uint32_t g = lay.extensions[i];
            link(x + 20, g);
            Put32(image, g, frame.extensionEntries);
            if (lay.extension8[i] != 0) {
                link(g + 12, lay.extension8[i]);
            }
            if (lay.extension32[i] != 0) {
                link(g + 16, lay.extension32[i]);
            }
        }
        // A longer name is cut to 40 bytes, while a shorter one is followed by the image's zeros.
        const std::size_t length = std::min<std::size_t>(frame.name.size(), 40);
        PutText(image, x + 24, frame.name.substr(0, length));
    }

    // The mesh list is a ring whose head lies inside the model record: next at m + 20, previous at
    // m + 24. With m at 64 the head is 84. Two meshes link as 84, first entry, second entry, 84,
    // and an empty list points at itself.
    const std::uint32_t head = m + 20;
    if (meshCount == 0) {
        link(head, head);
        link(m + 24, head);
    }
    for (std::size_t i = 0; i < meshCount; ++i) {
        const MeshSpec& mesh = spec.meshes[i];
        const std::uint32_t a = lay.meshEntries[i];
        const std::uint32_t r = lay.meshRecords[i];
        if (i == 0) {
            link(head, a);
        }
        if (i + 1 == meshCount) {
            link(m + 24, a);
        }
        link(a + 0, i + 1 < meshCount ? lay.meshEntries[i + 1] : head);
        link(a + 4, i > 0 ? lay.meshEntries[i - 1] : head);
        // A frame index outside the spec writes 0, yet the field is still listed as a relocation.
        link(a + 8, mesh.frame < frameCount ? lay.frames[mesh.frame] : 0);
        link(a + 12, r);
        link(a + 16, m);

        link(r + 0, lay.nameTables[i]);
        Put32(image, r + 4, mesh.nameCount);
        if (lay.skinBlocks[i] != 0) {
            link(r + 8, lay.skinBlocks[i]);
            Put32(image, lay.skinBlocks[i], mesh.skinEntries);
            if (lay.skinEntries[i] != 0) {
                link(lay.skinBlocks[i] + 4, lay.skinEntries[i]);
            }
        }
        Put32(image, r + 44, mesh.entries44);
        Put32(image, r + 48, mesh.indexCount);
        Put32(image, r + 80, mesh.vertexCount);
        Put32(image, r + 96, mesh.stride != 0 ? mesh.stride : StrideOf(mesh.format));
        Put32(image, r + 144, mesh.format);
        for (std::uint32_t n = 0; n < mesh.nameCount; ++n) {
            const std::uint32_t q = lay.nameStrings[i][n];
            link(lay.nameTables[i] + kNameEntry * n, q);
            PutText(image, q, MeshName(i, n, mesh.nameLength));
        }
    }

    PutText(image, 0, "PMLC");
    Put32(image, 4, 1);

    // Relocation table, pad area and trailing bytes.
    const std::uint32_t real = DistinctFields(fields);
    std::uint32_t extra = 0;
    std::uint32_t trailing = spec.trailingBytes;
    // A wanted file size takes precedence: FillTo then overwrites `trailing`, and
    // spec.relocationEntries is not read. Otherwise relocationEntries is the total: 3000 with 900
    // real fields adds 2100 pad entries, while a total below the real count removes nothing.
    if (spec.fillToSize != 0) {
        FillTo(spec.fillToSize, end, real, extra, trailing);
    } else if (spec.relocationEntries > real) {
        extra = spec.relocationEntries - real;
    }
    WriteTail(image, lay, fields, end, extra, trailing);

    result.bytes = std::move(image);
    return result;
}

// A mid-sized model of 60 frames and 12 skinned meshes, alternating between the two skinned
// formats.
MdlSpec TypicalMdlSpec() {
    MdlSpec spec;
    spec.frames = MakeFrames(60, TreeShape::Binary, 1, "Wolf");
    for (FrameSpec& frame : spec.frames) {
        frame.extensionEntries = 4;
    }
    spec.meshes.clear();
    for (std::uint32_t i = 0; i < 12; ++i) {
        MeshSpec mesh;
        mesh.format = i % 2 == 0 ? kFormatSkinned52 : kFormatSkinned60;
        mesh.nameCount = 40;
        mesh.nameLength = 12;
        mesh.entries44 = 8;
        mesh.indexCount = 2400;
        mesh.vertexCount = 800;
        mesh.skinEntries = 24;
        // Spreads the meshes over the tree; the highest index is 55, within the 60 frames.
        mesh.frame = i * 5;
        spec.meshes.push_back(mesh);
    }
    spec.relocationEntries = 3000;
    return spec;
}

// Pushes each search towards its longest run: the pelvis is the last frame, the only skinned mesh
// is the last mesh, and the names are long.
MdlSpec WorstCaseMdlSpec() {
    MdlSpec spec;
    spec.frames = MakeFrames(256, TreeShape::Binary, 255, "Wolf");
    for (std::size_t i = 0; i < spec.frames.size(); ++i) {
        // The pelvis at 255 keeps its exact name, since padding would turn it into a different
        // one.
        FrameSpec& frame = spec.frames[i];
        // Longest names, so every name scan runs to its limit.
        if (i != 255) {
            frame.name.resize(39, '_');
        }
        frame.extensionEntries = 256;
    }
    spec.meshes.clear();
    for (std::uint32_t i = 0; i < 64; ++i) {
        MeshSpec mesh;
        mesh.format = i == 63 ? kFormatSkinned60 : kFormat40;
        mesh.nameCount = 128;
        mesh.nameLength = 63;
        mesh.entries44 = 128;
        mesh.indexCount = 3000;
        mesh.vertexCount = 1000;
        mesh.skinEntries = 256;
        // Frames late in the visited list make every frame lookup scan far.
        mesh.frame = 255 - i;
        spec.meshes.push_back(mesh);
    }
    // 32 MiB. The records take well under half of that, so FillTo spends the rest on pad fields
    // and their table entries, which makes the relocation table very long.
    spec.fillToSize = 32u << 20;
    return spec;
}

std::vector<TextureSpec> MakeTextures(std::uint32_t count) {
    std::vector<TextureSpec> textures(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        textures[i].name = "tex" + std::to_string(i);
    }
    return textures;
}

// Places the header, then all records, then all payloads. Two textures have their records at 44
// and 156 and the first payload at 268.
TexImage BuildTex(const TexSpec& spec) {
    TexImage result;
    TexLayout& lay = result.layout;
    const std::size_t count = spec.textures.size();

    std::uint32_t end = 0;
    lay.header = Take(end, kTexHeader);
    for (std::size_t i = 0; i < count; ++i) {
        lay.records.push_back(Take(end, kTexRecord));
    }
    for (const TextureSpec& texture : spec.textures) {
        lay.payloads.push_back(Take(end, texture.payloadSize));
    }

    Image image(end, 0);
    std::vector<std::uint32_t> fields;
    auto link = [&](std::uint32_t at, std::uint32_t value) {
        Put32(image, at, value);
        if (spec.listLinks) {
            fields.push_back(at);
        }
    };

    PutText(image, 0, "TCDT");
    Put32(image, 4, 1);
    Put32(image, 32, Size32(count));
    // With no textures both fields hold 36, the head's own offset. With two, 36 leads to 44, 44 to
    // 156 and 156 back to 36, and the previous fields run the other way.
    link(36, count > 0 ? lay.records.front() : kTexListHead);
    link(40, count > 0 ? lay.records.back() : kTexListHead);
    for (std::size_t i = 0; i < count; ++i) {
        const TextureSpec& texture = spec.textures[i];
        const std::uint32_t x = lay.records[i];
        const std::uint32_t p = lay.payloads[i];
        link(x + 0, i + 1 < count ? lay.records[i + 1] : kTexListHead);
        link(x + 4, i > 0 ? lay.records[i - 1] : kTexListHead);
        PutText(image, x + 8, texture.name.substr(0, std::min<std::size_t>(texture.name.size(), 32)));
        Put32(image, x + 72, texture.width);
        Put32(image, x + 76, texture.height);
        link(x + 96, p);
        Put32(image, x + 104, texture.payloadSize);
        // The DDS magic and the header's own size field, as far as the payload has room.
        const std::string magic = "DDS ";
        // A payload of 6 bytes gets the whole magic but no size field, and one of 2 bytes gets
        // just "DD". The rest of the payload stays zero.
        PutText(image, p, magic.substr(0, std::min<std::uint32_t>(texture.payloadSize, 4)));
        if (texture.payloadSize >= 8) {
            Put32(image, p + 4, 124);
        }
    }

    const std::uint32_t real = DistinctFields(fields);
    // As in BuildMdl, relocationEntries is a total that can add pad entries but not drop real
    // ones.
    const std::uint32_t extra = spec.relocationEntries > real ? spec.relocationEntries - real : 0;
    WriteTail(image, lay, fields, end, extra, spec.trailingBytes);

    result.bytes = std::move(image);
    return result;
}

// An empty input gives 1, and the single byte 97 makes both sums 98, so the result is 0x00620062.
std::uint32_t Adler32(const std::uint8_t* data, std::size_t size) {
    constexpr std::uint32_t kModulus = 65521;
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    // 5552 bytes is the longest run whose sums cannot overflow 32 bits before the reduction.
    while (size > 0) {
        const std::size_t run = std::min<std::size_t>(size, 5552);
        for (std::size_t i = 0; i < run; ++i) {
            a += data[i];
            b += a;
        }
        a %= kModulus;
        b %= kModulus;
        data += run;
        size -= run;
    }
    return (b << 16) | a;
}

Image ZlibStored(const std::uint8_t* data, std::size_t size) {
    // The largest length a stored block can state in its 16-bit field.
    constexpr std::size_t kBlock = 65535;
    Image stream;
    // Room for five bytes per block, the two header bytes and the four checksum bytes. When size
    // is an exact multiple of kBlock this counts one block too many, which only reserves spare
    // room.
    stream.reserve(size + (size / kBlock + 1) * 5 + 6);
    stream.push_back(0x78);
    stream.push_back(0x01);
    std::size_t done = 0;
    // At least one block, so an empty input still gives a final block.
    do {
        const std::size_t length = std::min(kBlock, size - done);
        const bool last = done + length == size;
        stream.push_back(last ? 0x01 : 0x00);  // BFINAL, BTYPE 00 (stored)
        // The length goes low byte first, then its complement, by which a decoder checks it. For
        // 70000 bytes the first block holds 65535 and the second 4465, written as 71 11 8E EE.
        stream.push_back(static_cast<std::uint8_t>(length));
        stream.push_back(static_cast<std::uint8_t>(length >> 8));
        stream.push_back(static_cast<std::uint8_t>(~length));
        stream.push_back(static_cast<std::uint8_t>(~length >> 8));
        stream.insert(stream.end(), data + done, data + done + length);
        done += length;
    } while (done < size);
    const std::uint32_t adler = Adler32(data, size);
    // The checksum goes high byte first, unlike the block lengths, as the zlib format demands.
    for (int shift = 24; shift >= 0; shift -= 8) {
        stream.push_back(static_cast<std::uint8_t>(adler >> shift));
    }
    return stream;
}

// The size field holds the length before wrapping, not that of the stream. A plain image of 1000
// bytes gives 8 + 2 + 5 + 1000 + 4 = 1019 bytes.
Image BuildCompressedTex(const Image& plain) {
    Image image(8, 0);
    PutText(image, 0, "ZLEQ");
    Put32(image, 4, Size32(plain.size()));
    const Image stream = ZlibStored(plain.data(), plain.size());
    image.insert(image.end(), stream.begin(), stream.end());
    return image;
}

}  // namespace qelkit
