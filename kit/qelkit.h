// Builders of valid model (MDL) and texture archive (TEX) images for tests, fuzz seeds, benchmarks
// and sample files. Portable C++17 with no platform header and no compression library, so that it
// builds natively and with the i686 MinGW toolchain. Never linked into the plug-in.
//
// Each builder returns the image and a layout with the file offset of every record it wrote, so a
// test can start from a valid image and change exactly one field with Put32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qelkit {

using Image = std::vector<std::uint8_t>;

// Little-endian field access. An offset outside the image is a fault in the caller: it aborts.
void Put32(Image& image, std::uint32_t offset, std::uint32_t value);
[[nodiscard]] std::uint32_t Get32(const Image& image, std::uint32_t offset);
void Put16(Image& image, std::uint32_t offset, std::uint16_t value);
void Put8(Image& image, std::uint32_t offset, std::uint8_t value);
// Writes the bytes of `text` at `offset` (no NUL is added).
void PutText(Image& image, std::uint32_t offset, const std::string& text);

// Vertex format codes and the stride each one fixes.
inline constexpr std::uint32_t kFormat24 = 82;
inline constexpr std::uint32_t kFormat32 = 338;
inline constexpr std::uint32_t kFormat40 = 594;
inline constexpr std::uint32_t kFormatSkinned52 = 4446;
inline constexpr std::uint32_t kFormatSkinned60 = 4702;
// 0 for an unknown code.
[[nodiscard]] std::uint32_t StrideOf(std::uint32_t formatCode);
[[nodiscard]] bool IsSkinnedFormat(std::uint32_t formatCode);

// ---------------------------------------------------------------------------------------------
// Model files

struct FrameSpec {
    std::string name;
    // Index of the parent frame in MdlSpec::frames, or -1 for a top-level frame. Frame 0 is the root
    // and must be top level; other top-level frames become the root's siblings. Children of a frame
    // are linked in the order they appear.
    int parent = -1;
    // Entries of the frame's extension record; 0 writes no extension record.
    std::uint32_t extensionEntries = 0;
    bool extension8 = true;   // write the array of 8-byte entries
    bool extension32 = true;  // write the array of 32-byte entries
};

enum class TreeShape {
    Chain,     // every frame is the only child of the one before it
    Wide,      // every frame after the root is a child of the root
    Binary,    // frame i is a child of frame (i - 1) / 2
    Siblings,  // every frame is a top-level sibling of the root
};

// `count` frames in `shape`: frame 0 is named `rootName`, frame `pelvisIndex` is "Bip01_Pelvis"
// (pelvisIndex may be 0, or out of range for a model without one), the others "Bone<i>".
[[nodiscard]] std::vector<FrameSpec> MakeFrames(std::uint32_t count, TreeShape shape, std::uint32_t pelvisIndex,
                                                const std::string& rootName = "Wolf");

// A comb of 2 x `spine` frames: the root ("Bip01_Pelvis") and each spine frame have a first
// child (the next spine frame) and a next sibling (a leaf), so every spine frame visited leaves
// one more leaf pending on the frame walk's stack.
[[nodiscard]] std::vector<FrameSpec> MakeComb(std::uint32_t spine);

struct MeshSpec {
    std::uint32_t format = kFormatSkinned52;
    // The stride field; 0 writes the stride that the format fixes.
    std::uint32_t stride = 0;
    std::uint32_t nameCount = 2;
    // Every name has exactly this many characters (1 to 63 for a valid mesh).
    std::uint32_t nameLength = 8;
    std::uint32_t entries44 = 1;
    std::uint32_t indexCount = 3;
    std::uint32_t vertexCount = 3;
    // Entries of the skin block, written for skinned formats only.
    std::uint32_t skinEntries = 2;
    // Index of the frame the mesh-list entry names.
    std::uint32_t frame = 0;
};

struct MdlSpec {
    std::vector<FrameSpec> frames = MakeFrames(4, TreeShape::Binary, 1);
    std::vector<MeshSpec> meshes = {MeshSpec{}, MeshSpec{kFormat24}};
    // Total relocation entries. The builder lists every offset field it wrote; when this asks for
    // more, the rest list the 4-byte zero fields of a pad area just in front of the table, so the
    // last entry is then T - 4.
    std::uint32_t relocationEntries = 0;
    // When non-zero, pad the relocation table so that the file has exactly this size: each extra
    // entry takes 8 bytes (4 of pad area, 4 of table); a remainder becomes trailing bytes.
    // Overrides relocationEntries and trailingBytes.
    std::uint32_t fillToSize = 0;
    std::uint32_t trailingBytes = 0;
    // False lists none of the offset fields written, so a test can give one a value at or past T;
    // ask for relocationEntries then, since a valid table has at least one entry.
    bool listLinks = true;
};

// Records in file order: header, model entry, model record, frames, extension records with their
// arrays, mesh-list entries, skin blocks with their entries, name tables, name strings, mesh records
// with their arrays, pad area, relocation table, trailing bytes.
struct MdlLayout {
    std::uint32_t header = 0;
    std::uint32_t modelEntry = 0;
    std::uint32_t modelRecord = 0;
    std::vector<std::uint32_t> frames;                    // per frame
    std::vector<std::uint32_t> extensions;                // per frame, 0 where none
    std::vector<std::uint32_t> extension8;                // per frame, 0 where none
    std::vector<std::uint32_t> extension32;               // per frame, 0 where none
    std::vector<std::uint32_t> meshEntries;               // per mesh
    std::vector<std::uint32_t> meshRecords;               // per mesh
    std::vector<std::uint32_t> nameTables;                // per mesh
    std::vector<std::vector<std::uint32_t>> nameStrings;  // per mesh, per name
    std::vector<std::uint32_t> skinBlocks;                // per mesh, 0 for a mesh in a format without skinning
    std::vector<std::uint32_t> skinEntries;               // per mesh, 0 where none
    std::uint32_t padArea = 0;                            // the zero bytes that extra relocation entries point at
    std::uint32_t relocationTable = 0;                    // T
    std::uint32_t relocationCount = 0;
    std::uint32_t realRelocations = 0;  // entries that list offset fields the builder wrote
    std::uint32_t trailing = 0;         // first byte after the table
};

struct MdlImage {
    Image bytes;
    MdlLayout layout;
};

[[nodiscard]] MdlImage BuildMdl(const MdlSpec& spec);

// Typical and worst-case shapes, for benchmarks and fuzz seeds.
[[nodiscard]] MdlSpec TypicalMdlSpec();    // 60 frames, 12 skinned meshes of 40 names, ~3000 entries
[[nodiscard]] MdlSpec WorstCaseMdlSpec();  // 256 frames, 64 meshes of 128 names of 63 chars, 32 MiB

// ---------------------------------------------------------------------------------------------
// Texture archives

struct TextureSpec {
    std::string name = "skin";
    std::uint32_t width = 64;
    std::uint32_t height = 64;
    // Bytes of the DDS payload: the magic, a 124-byte header and zero bytes up to this size.
    std::uint32_t payloadSize = 128 + 64;
};

// `count` textures named "tex<i>".
[[nodiscard]] std::vector<TextureSpec> MakeTextures(std::uint32_t count);

struct TexSpec {
    std::vector<TextureSpec> textures = MakeTextures(2);
    std::uint32_t relocationEntries = 0;  // as in MdlSpec
    std::uint32_t trailingBytes = 0;
    bool listLinks = true;  // as in MdlSpec
};

// Records in file order: header, texture records, payloads, pad area, relocation table, trailing.
struct TexLayout {
    std::uint32_t header = 0;
    std::vector<std::uint32_t> records;   // per texture
    std::vector<std::uint32_t> payloads;  // per texture
    std::uint32_t padArea = 0;
    std::uint32_t relocationTable = 0;
    std::uint32_t relocationCount = 0;
    std::uint32_t realRelocations = 0;
    std::uint32_t trailing = 0;
};

struct TexImage {
    Image bytes;
    TexLayout layout;
};

// A plain archive. When there is no relocation padding the last payload ends exactly at T.
[[nodiscard]] TexImage BuildTex(const TexSpec& spec);

// A compressed archive: "ZLEQ", the plain archive's size, and a zlib stream of it.
[[nodiscard]] Image BuildCompressedTex(const Image& plain);

// A valid zlib stream (CMF 0x78, FLG 0x01) of stored deflate blocks of at most 65535 bytes each,
// closed by the big-endian Adler-32 of the data.
[[nodiscard]] Image ZlibStored(const std::uint8_t* data, std::size_t size);
[[nodiscard]] std::uint32_t Adler32(const std::uint8_t* data, std::size_t size);

}  // namespace qelkit
