// Writes the seed corpora of the fuzz targets from kit-made images:
//   qelfuzz-seeds DIR   ->   DIR/mdl, DIR/tex, DIR/mesh, DIR/inflate
// Generated at build time, so no binary seed is kept in the repository.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "kit/qelkit.h"

namespace fs = std::filesystem;

namespace {

bool gFailed = false;

void Write(const fs::path& path, const qelkit::Image& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "qelfuzz-seeds: cannot write %s\n", path.string().c_str());
        gFailed = true;
    }
}

// A mesh seed: the record's offset, then the bytes in front of the relocation table, the bound
// that the model validator gives each mesh.
void WriteMeshSeeds(const fs::path& dir, const std::string& stem, const qelkit::MdlImage& mdl) {
    const std::uint32_t bound = mdl.layout.relocationTable;
    for (std::size_t i = 0; i < mdl.layout.meshRecords.size(); ++i) {
        const std::uint32_t offset = mdl.layout.meshRecords[i];
        qelkit::Image seed = {static_cast<std::uint8_t>(offset), static_cast<std::uint8_t>(offset >> 8),
                              static_cast<std::uint8_t>(offset >> 16), static_cast<std::uint8_t>(offset >> 24)};
        seed.insert(seed.end(), mdl.bytes.begin(), mdl.bytes.begin() + bound);
        Write(dir / (stem + "-mesh" + std::to_string(i)), seed);
    }
}

void WriteMdl(const fs::path& root, const std::string& stem, const qelkit::MdlSpec& spec, bool meshSeeds = true) {
    const qelkit::MdlImage mdl = qelkit::BuildMdl(spec);
    Write(root / "mdl" / (stem + ".mdl"), mdl.bytes);
    if (meshSeeds) WriteMeshSeeds(root / "mesh", stem, mdl);
}

// Models at and one past each limit of the walks, which random mutation of small seeds does not
// reach: 256 and 257 frames, a frame stack that fills, 64 and 65 meshes; and the two rejections of
// the mesh list as a whole. Their meshes are the default ones, already among the mesh seeds.
void WriteLimitSeeds(const fs::path& root) {
    for (const std::uint32_t count : {256u, 257u}) {
        qelkit::MdlSpec spec;
        spec.frames = qelkit::MakeFrames(count, qelkit::TreeShape::Binary, count - 1, "F");
        spec.meshes = {qelkit::MeshSpec{}};
        WriteMdl(root, "frames-" + std::to_string(count), spec, false);
    }
    for (const std::uint32_t spine : {128u, 257u}) {
        // 128: 256 frames with up to 129 pending; 257: the stack is full while a child waits.
        qelkit::MdlSpec spec;
        spec.frames = qelkit::MakeComb(spine);
        spec.meshes = {qelkit::MeshSpec{}};
        WriteMdl(root, "comb-" + std::to_string(spine), spec, false);
    }
    {
        // Rejected at the end of the mesh list walk: no skinned mesh; and at its start: no mesh.
        qelkit::MdlSpec spec;
        spec.meshes = {qelkit::MeshSpec{qelkit::kFormat24}, qelkit::MeshSpec{qelkit::kFormat40}};
        WriteMdl(root, "unskinned", spec, false);
        spec.meshes.clear();
        WriteMdl(root, "no-meshes", spec, false);
    }
    for (const std::uint32_t count : {64u, 65u}) {
        qelkit::MdlSpec spec;
        spec.frames = qelkit::MakeFrames(2, qelkit::TreeShape::Chain, 1, "M");
        spec.meshes.assign(count, qelkit::MeshSpec{});
        for (qelkit::MeshSpec& mesh : spec.meshes) {
            mesh.nameCount = 1;
            mesh.nameLength = 1;
            mesh.skinEntries = 1;
        }
        WriteMdl(root, "meshes-" + std::to_string(count), spec, false);
    }
}

// Compressed archives that reach each outcome of inflating: sound, with bytes after the stream,
// cut short, a reserved block type, stored lengths that disagree, a wrong check value, a size field
// above and below the content's length, and content that breaks a rule.
void WriteInflateSeeds(const fs::path& dir, const qelkit::Image& plain) {
    const qelkit::Image packed = qelkit::BuildCompressedTex(plain);
    const auto size = static_cast<std::uint32_t>(plain.size());
    const auto with = [&](auto change) {
        qelkit::Image a = packed;
        change(a);
        return a;
    };
    Write(dir / "sound", packed);
    Write(dir / "trailing", with([](qelkit::Image& a) { a.insert(a.end(), {1, 2, 3}); }));
    Write(dir / "cut", with([](qelkit::Image& a) { a.resize(300); }));
    Write(dir / "block-type", with([](qelkit::Image& a) { a[10] = 0x07; }));
    Write(dir / "stored-length", with([](qelkit::Image& a) { a[14] ^= 0x01; }));
    Write(dir / "check-value", with([](qelkit::Image& a) { a.back() ^= 0x01; }));
    Write(dir / "size-above", with([&](qelkit::Image& a) { qelkit::Put32(a, 4, size + 10); }));
    Write(dir / "size-below", with([&](qelkit::Image& a) { qelkit::Put32(a, 4, size - 1); }));
    // Stopped by the bound before the stream ends.
    Write(dir / "size-far-below", with([&](qelkit::Image& a) { qelkit::Put32(a, 4, size - 100); }));
    qelkit::Image version = plain;
    qelkit::Put32(version, 4, 2);
    Write(dir / "content-rule", qelkit::BuildCompressedTex(version));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qelfuzz-seeds DIR\n");
        return 2;
    }
    const fs::path root(argv[1]);
    std::error_code ec;
    for (const char* sub : {"mdl", "tex", "mesh", "inflate"}) {
        // Start empty, so a seed dropped from this program leaves the corpus too.
        fs::remove_all(root / sub, ec);
        fs::create_directories(root / sub, ec);
        if (ec) {
            std::fprintf(stderr, "qelfuzz-seeds: cannot create %s\n", (root / sub).string().c_str());
            return 2;
        }
    }

    WriteMdl(root, "default", qelkit::MdlSpec{});
    {
        // Every vertex format, a skinned mesh with the 60-byte stride, extension records with and
        // without their arrays, and bytes after the table.
        qelkit::MdlSpec spec;
        spec.frames = qelkit::MakeFrames(6, qelkit::TreeShape::Chain, 5, "Chain");
        spec.frames[2].extensionEntries = 3;
        spec.frames[3].extensionEntries = 1;
        spec.frames[3].extension8 = false;
        spec.frames[4].extensionEntries = 2;
        spec.frames[4].extension32 = false;
        spec.meshes = {qelkit::MeshSpec{qelkit::kFormatSkinned60}, qelkit::MeshSpec{qelkit::kFormat24},
                       qelkit::MeshSpec{qelkit::kFormat32}, qelkit::MeshSpec{qelkit::kFormat40}};
        spec.meshes[0].nameCount = 5;
        spec.meshes[0].nameLength = 63;
        spec.meshes[0].entries44 = 0;
        spec.meshes[0].frame = 2;
        spec.trailingBytes = 7;
        WriteMdl(root, "formats", spec);
    }
    {
        qelkit::MdlSpec spec;
        spec.frames = qelkit::MakeFrames(9, qelkit::TreeShape::Siblings, 0, "Bip01_Pelvis");
        spec.meshes = {qelkit::MeshSpec{}};
        spec.relocationEntries = 64;
        WriteMdl(root, "siblings", spec);
    }
    {
        qelkit::MdlSpec spec;
        spec.frames = qelkit::MakeFrames(12, qelkit::TreeShape::Wide, 7, "W");
        spec.meshes = {qelkit::MeshSpec{qelkit::kFormat40}, qelkit::MeshSpec{qelkit::kFormatSkinned52}};
        spec.meshes[1].skinEntries = 1;
        spec.meshes[1].frame = 11;
        WriteMdl(root, "wide", spec);
    }
    {
        // The typical model's shape with small vertex arrays: big inputs only slow the fuzzer down.
        qelkit::MdlSpec spec = qelkit::TypicalMdlSpec();
        for (qelkit::MeshSpec& mesh : spec.meshes) {
            mesh.entries44 = 1;
            mesh.indexCount = 3;
            mesh.vertexCount = 3;
        }
        spec.relocationEntries = 400;
        WriteMdl(root, "typical-shape", spec);
    }

    WriteLimitSeeds(root);

    const qelkit::TexImage two = qelkit::BuildTex(qelkit::TexSpec{});
    Write(root / "tex" / "default.tex", two.bytes);
    Write(root / "tex" / "compressed.tex", qelkit::BuildCompressedTex(two.bytes));
    {
        qelkit::TexSpec spec;
        spec.textures = qelkit::MakeTextures(1);
        spec.textures[0].name = std::string(31, 'n');
        spec.textures[0].width = 8192;
        spec.textures[0].height = 1;
        spec.textures[0].payloadSize = 128;
        spec.trailingBytes = 5;
        Write(root / "tex" / "single.tex", qelkit::BuildTex(spec).bytes);
    }
    {
        qelkit::TexSpec spec;
        spec.textures = qelkit::MakeTextures(16);
        spec.relocationEntries = 40;
        const qelkit::TexImage many = qelkit::BuildTex(spec);
        Write(root / "tex" / "many.tex", many.bytes);
        Write(root / "tex" / "many-compressed.tex", qelkit::BuildCompressedTex(many.bytes));
    }
    // The smallest compressed form: magic, size and the two zlib header bytes.
    Write(root / "tex" / "compressed-header.tex", {'Z', 'L', 'E', 'Q', 44, 0, 0, 0, 0x78, 0x9C, 0, 0, 0, 0});

    WriteInflateSeeds(root / "inflate", two.bytes);

    return gFailed ? 1 : 0;
}
