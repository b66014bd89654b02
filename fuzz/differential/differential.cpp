// Old-against-new differential run of the validators: the validators of an earlier commit, compiled
// under the namespace `qelassets_old`, beside the working tree's, on mutations of kit-made images.
// For every mutated image both must give the same verdict from each overload, the same
// HumanoidModel bytes, and the same reason (rule text, field text and offset); mesh records are
// also judged alone through detail::Mesh, with the skinned flag compared going in and out.
//
//   qeldiff [--count N] [--seed S] [--dump DIR]
//
// Prints the count of images, the verdicts, the reasons seen, and every difference (the first few
// images that differ are written to DIR); exits 1 when any difference was found.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "assets/qelassets.h"
#include "kit/qelkit.h"

// Turns each qelassets token in the old header into qelassets_old, so both sets of validators live
// in one translation unit. The working tree's header is already included above and keeps its own
// name. The #undef must stay right after the include, or the later uses of qelassets:: would mean
// the old code too and the run would compare it with itself.
#define qelassets qelassets_old
#include QELDIFF_OLD_HEADER
#undef qelassets

namespace {

using qelkit::Image;

enum class Kind { Mdl, Tex };

// A valid image and the places that the rules read, so that edits land where they matter.
struct Base {
    std::string label;
    Kind kind = Kind::Mdl;
    Image bytes;
    // Stays 0 for a compressed base, as does relocationCount. Mutate then skips its relocation
    // edits, and its cut to a size in 0..table always gives an empty image.
    std::uint32_t table = 0;  // T
    std::uint32_t relocationCount = 0;
    std::vector<std::uint32_t> fields;       // 4-byte fields the rules read
    std::vector<std::uint32_t> nameBytes;    // bytes of names, their NULs and the bytes after them
    std::vector<std::uint32_t> records;      // record offsets, used as values for link fields
    std::vector<std::uint32_t> meshRecords;  // judged alone through detail::Mesh as well
    std::vector<std::uint32_t> nameEntries;  // name table entries of the meshes
    unsigned weight = 1;
};

// The length is in bytes, not in elements: AddRange(to, 0, 48, 4) adds the twelve offsets 0, 4,
// ... 44.
void AddRange(std::vector<std::uint32_t>& to, std::uint32_t from, std::uint32_t length, std::uint32_t step) {
    for (std::uint32_t i = 0; i < length; i += step) {
        to.push_back(from + i);
    }
}

Base FromMdl(const std::string& label, const qelkit::MdlSpec& spec, unsigned weight) {
    const qelkit::MdlImage mdl = qelkit::BuildMdl(spec);
    const qelkit::MdlLayout& l = mdl.layout;
    Base b;
    b.label = label;
    b.kind = Kind::Mdl;
    b.bytes = mdl.bytes;
    b.table = l.relocationTable;
    b.relocationCount = l.relocationCount;
    b.weight = weight;
    AddRange(b.fields, 0, 48, 4);
    AddRange(b.fields, l.modelEntry, 16, 4);
    AddRange(b.fields, l.modelRecord, 32, 4);
    b.records = {l.modelEntry, l.modelRecord, l.relocationTable};
    for (std::size_t i = 0; i < l.frames.size(); ++i) {
        const std::uint32_t x = l.frames[i];
        AddRange(b.fields, x, 24, 4);
        AddRange(b.nameBytes, x + 24, 40, 1);
        b.records.push_back(x);
        // An offset of 0 means that the frame has no such record. It is left out, since it would
        // only steer link values to the start of the file.
        for (const std::uint32_t r : {l.extensions[i], l.extension8[i], l.extension32[i]}) {
            if (r != 0) {
                b.records.push_back(r);
            }
        }
        if (l.extensions[i] != 0) {
            AddRange(b.fields, l.extensions[i], 24, 4);
        }
    }
    for (std::size_t i = 0; i < l.meshEntries.size(); ++i) {
        AddRange(b.fields, l.meshEntries[i], 32, 4);
        const std::uint32_t r = l.meshRecords[i];
        // Only these words of the mesh record become edit targets. Adding the whole record would
        // spend edits on words outside this list; a rule that starts to read another word needs
        // its offset here.
        for (const std::uint32_t f : {0u, 4u, 8u, 12u, 44u, 48u, 52u, 80u, 84u, 96u, 100u, 144u, 148u}) {
            b.fields.push_back(r + f);
        }
        b.meshRecords.push_back(r);
        b.records.push_back(l.meshEntries[i]);
        b.records.push_back(r);
        b.records.push_back(l.nameTables[i]);
        const std::size_t names = l.nameStrings[i].size();
        for (std::size_t n = 0; n < names; ++n) {
            b.fields.push_back(l.nameTables[i] + 12 * static_cast<std::uint32_t>(n));
            // Entries are 12 bytes apart and start with the offset of the name string. They are
            // listed twice on purpose: in fields for ordinary values, and here for the edit in
            // Mutate that moves a name up against the table.
            b.nameEntries.push_back(l.nameTables[i] + 12 * static_cast<std::uint32_t>(n));
            const std::uint32_t q = l.nameStrings[i][n];
            b.records.push_back(q);
            // Covers a 64-byte name and the two bytes after it, but stops at the relocation table.
            // A string that starts 30 bytes before the table gives 30 offsets, one that starts 500
            // bytes before it gives 66.
            const std::uint32_t room = l.relocationTable - q < 66 ? l.relocationTable - q : 66;
            AddRange(b.nameBytes, q, room, 1);
        }
        if (l.skinBlocks[i] != 0) {
            AddRange(b.fields, l.skinBlocks[i], 8, 4);
            b.records.push_back(l.skinBlocks[i]);
        }
        if (l.skinEntries[i] != 0) {
            b.records.push_back(l.skinEntries[i]);
        }
    }
    return b;
}

Base FromTex(const std::string& label, const qelkit::TexSpec& spec, unsigned weight) {
    const qelkit::TexImage tex = qelkit::BuildTex(spec);
    const qelkit::TexLayout& l = tex.layout;
    Base b;
    b.label = label;
    b.kind = Kind::Tex;
    b.bytes = tex.bytes;
    b.table = l.relocationTable;
    b.relocationCount = l.relocationCount;
    b.weight = weight;
    AddRange(b.fields, 0, 44, 4);
    b.records = {36, 40, l.relocationTable};
    for (std::size_t i = 0; i < l.records.size(); ++i) {
        const std::uint32_t x = l.records[i];
        AddRange(b.fields, x, 112, 4);
        // These 32 bytes lie inside the 112-byte record whose words were just added, so a texture
        // name is hit both by whole-word edits and by single-byte edits.
        AddRange(b.nameBytes, x + 8, 32, 1);
        b.fields.push_back(l.payloads[i]);
        b.records.push_back(x);
        b.records.push_back(l.payloads[i]);
    }
    return b;
}

// A compressed archive: only its first ten bytes are read.
Base Compressed(const std::string& label, const Image& bytes, unsigned weight) {
    Base b;
    b.label = label;
    b.kind = Kind::Tex;
    b.bytes = bytes;
    b.weight = weight;
    // The word at 8 covers the CMF and FLG bytes at 8 and 9. The word at 10 lies wholly behind the
    // ten bytes that count, so edits there check that neither version takes notice of them.
    b.fields = {0, 4, 8, 10};
    b.nameBytes = {0, 1, 2, 3, 8, 9};
    return b;
}

std::vector<Base> MakeBases() {
    std::vector<Base> bases;
    {
        qelkit::MdlSpec spec;
        spec.frames[2].extensionEntries = 3;
        spec.relocationEntries = 200;
        bases.push_back(FromMdl("mdl-small", spec, 6));
    }
    bases.push_back(FromMdl("mdl-typical", qelkit::TypicalMdlSpec(), 2));
    {
        // Every vertex format, both ends of each count, the root named as the pelvis, extension
        // records without one array or the other, bytes after the table.
        qelkit::MdlSpec spec;
        spec.frames = qelkit::MakeFrames(20, qelkit::TreeShape::Chain, 0, "Bip01_Pelvis");
        spec.frames[3].extensionEntries = 1;
        spec.frames[4].extensionEntries = 256;
        spec.frames[4].extension8 = false;
        spec.frames[5].extensionEntries = 2;
        spec.frames[5].extension32 = false;
        spec.frames[7].name = std::string(39, 'z');
        spec.frames[8].name = " ";
        spec.meshes.clear();
        const std::uint32_t formats[] = {qelkit::kFormat24, qelkit::kFormat32, qelkit::kFormat40,
                                         qelkit::kFormatSkinned52, qelkit::kFormatSkinned60};
        for (std::uint32_t i = 0; i < 10; ++i) {
            qelkit::MeshSpec mesh;
            mesh.format = formats[i % 5];
            // The extremes are spread over the first four meshes, so that one image holds them
            // all. Mesh 3, for example, is kFormatSkinned52 with 4 names of 1 character, 0xFFFF
            // vertices and 256 skin entries. Meshes 5 to 9 go through the five formats again with
            // small counts.
            mesh.nameCount = i == 0 ? 128 : 1 + i;
            mesh.nameLength = i % 2 == 0 ? 63 : 1;
            mesh.entries44 = i == 1 ? 128 : i % 3;
            mesh.indexCount = i == 2 ? 0x2FFFD : 3 + i;
            mesh.vertexCount = i == 3 ? 0xFFFF : 3 + i;
            mesh.skinEntries = i == 3 ? 256 : 1;
            // Steps of 7 modulo 20 give frames 0, 7, 14, 1, 8, 15, 2, 9, 16 and 3, so no two
            // meshes share a frame.
            mesh.frame = (7 * i) % 20;
            spec.meshes.push_back(mesh);
        }
        spec.trailingBytes = 5;
        bases.push_back(FromMdl("mdl-variety", spec, 4));
    }
    {
        // The most meshes, no relocation padding (the last mesh's arrays end at T), siblings.
        qelkit::MdlSpec spec;
        spec.frames = qelkit::MakeFrames(8, qelkit::TreeShape::Siblings, 7, "Root");
        spec.meshes.clear();
        for (std::uint32_t i = 0; i < 64; ++i) {
            qelkit::MeshSpec mesh;
            // Only mesh 63 is skinned, so a walk that stopped short of the last mesh would miss
            // the only skinned one.
            mesh.format = i == 63 ? qelkit::kFormatSkinned52 : qelkit::kFormat24;
            mesh.nameCount = 1;
            mesh.frame = i % 8;
            spec.meshes.push_back(mesh);
        }
        bases.push_back(FromMdl("mdl-64-meshes", spec, 3));
    }
    {
        // The most frames, the pelvis last, meshes naming frames late in the visited list.
        qelkit::MdlSpec spec;
        spec.frames = qelkit::MakeFrames(256, qelkit::TreeShape::Wide, 255, "W");
        spec.meshes = {qelkit::MeshSpec{}, qelkit::MeshSpec{qelkit::kFormat40}};
        spec.meshes[0].frame = 255;
        spec.meshes[1].frame = 254;
        spec.relocationEntries = 1000;
        bases.push_back(FromMdl("mdl-256-frames", spec, 3));
    }
    {
        // A chain of 256 frames whose every sibling link names the last frame, which links a child:
        // the pending stack fills up exactly when the last frame is walked.
        qelkit::MdlSpec spec;
        spec.frames = qelkit::MakeFrames(256, qelkit::TreeShape::Chain, 255, "Deep");
        Base b = FromMdl("mdl-full-stack", spec, 2);
        // Base keeps no layout, so the same spec is built a second time just to learn the frame
        // offsets. This relies on BuildMdl giving the same layout for the same spec; spec must not
        // change between the two calls.
        const qelkit::MdlLayout l = qelkit::BuildMdl(spec).layout;
        // Frames 0 to 254 get frame 255 as the link at +4, and frame 255 gets frame 1 as the link
        // at +16. The patch goes into b.bytes, so it is part of the base that later mutants start
        // from and return to.
        for (std::size_t i = 0; i < 255; ++i) {
            qelkit::Put32(b.bytes, l.frames[i] + 4, l.frames[255]);
        }
        qelkit::Put32(b.bytes, l.frames[255] + 16, l.frames[1]);
        bases.push_back(std::move(b));
    }
    {
        // Offset fields left out of the table, so edits to them are judged by the walks alone.
        qelkit::MdlSpec spec;
        spec.frames = qelkit::MakeFrames(5, qelkit::TreeShape::Binary, 4, "Unlisted");
        spec.listLinks = false;
        spec.relocationEntries = 8;
        bases.push_back(FromMdl("mdl-unlisted", spec, 2));
    }
    bases.push_back(FromTex("tex-small", qelkit::TexSpec{}, 5));
    {
        qelkit::TexSpec spec;
        spec.textures = qelkit::MakeTextures(16);
        spec.textures[0].name = std::string(31, 'n');
        spec.textures[1].name = "x";
        spec.textures[2].width = 8192;
        spec.textures[2].height = 1;
        spec.textures[3].payloadSize = 128;
        spec.textures[15].payloadSize = 4000;
        bases.push_back(FromTex("tex-16", spec, 4));
    }
    {
        qelkit::TexSpec spec;
        spec.textures = qelkit::MakeTextures(3);
        spec.relocationEntries = 500;
        spec.trailingBytes = 3;
        bases.push_back(FromTex("tex-padded", spec, 3));
    }
    {
        qelkit::TexSpec spec;
        spec.textures = qelkit::MakeTextures(4096);
        bases.push_back(FromTex("tex-4096", spec, 1));
    }
    {
        qelkit::TexSpec spec;
        spec.listLinks = false;
        spec.relocationEntries = 4;
        bases.push_back(FromTex("tex-unlisted", spec, 1));
    }
    const Image compressed = qelkit::BuildCompressedTex(qelkit::BuildTex(qelkit::TexSpec{}).bytes);
    bases.push_back(Compressed("tex-compressed", compressed, 2));
    // Keeps just the first 14 bytes of the compressed image: the ten that are read and four more.
    // Cuts of this base therefore land near the header far more often than cuts of the full one.
    bases.push_back(Compressed("tex-compressed-14", Image(compressed.begin(), compressed.begin() + 14), 2));
    return bases;
}

// Edits that can be undone, so that one buffer per base serves every mutant.
class Mutant {
public:
    // The size handed to the validators is kept apart from the buffer's own length, so growing or
    // cutting the image moves no memory. The buffer must outlive the mutant, and only one mutant
    // may use it at a time, because the undo assumes that nobody else wrote to it.
    explicit Mutant(Image& buffer, std::uint32_t size) : buffer_(buffer), size_(size) {}
    ~Mutant() {
        // Undoing runs from the last write to the first because a byte may have been written
        // twice. If 7 became 9 and then 3, the list holds 7 and 9; going backwards ends on 7,
        // while going forwards would leave 9 in the base for every later mutant.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            buffer_[it->first] = it->second;
        }
    }
    // A copy would hold the same saved bytes and put them back a second time, possibly over the
    // edits of a later mutant.
    Mutant(const Mutant&) = delete;
    Mutant& operator=(const Mutant&) = delete;

    void Put8(std::uint32_t at, std::uint8_t value) {
        // The limit is the buffer with its slack, not size_, so a write may land behind the size
        // that the validators are told. Writes outside the buffer are dropped, which lets Mutate
        // use offsets taken from damaged fields without checking them.
        if (at < buffer_.size()) {
            saved_.emplace_back(at, buffer_[at]);
            buffer_[at] = value;
        }
    }
    void Put32(std::uint32_t at, std::uint32_t value) {
        for (std::uint32_t i = 0; i < 4; ++i) {
            // Stores the low byte first, through Put8, so each byte is saved for the undo and a
            // word that crosses the end of the buffer is written only in part.
            Put8(at + i, static_cast<std::uint8_t>(value >> (8 * i)));
        }
    }
    std::uint32_t Get32(std::uint32_t at) const {
        // Subtracting from the size avoids computing at + 4, which would wrap around for an offset
        // near the top of the 32-bit range. A word that does not fit reads as 0.
        if (at > buffer_.size() || buffer_.size() - at < 4) {
            return 0;
        }
        return qelkit::Get32(buffer_, at);
    }
    // Changes only the size that is reported. The caller must keep it within the buffer, since
    // Bytes() copies that many bytes and the validators are given it as their limit; Mutate grows
    // an image by kSlack at most.
    void Resize(std::uint32_t size) { size_ = size; }

    const std::uint8_t* data() const { return buffer_.data(); }
    std::uint32_t size() const { return size_; }
    std::vector<std::uint8_t> Bytes() const { return {buffer_.begin(), buffer_.begin() + size_}; }

private:
    Image& buffer_;
    std::uint32_t size_;
    std::vector<std::pair<std::uint32_t, std::uint8_t>> saved_;
};

// Room after each image, so a mutant may also grow a little.
constexpr std::uint32_t kSlack = 64;

class Rng {
public:
    explicit Rng(std::uint64_t seed) : engine_(seed) {}
    std::uint64_t Next() { return engine_(); }
    // Takes the engine's output modulo n, without a standard distribution, whose results differ
    // between libraries. An n of 0 gives 0 and draws nothing. Adding or removing a draw anywhere
    // shifts all later ones, so mutant numbers from earlier runs then name other images.
    std::uint32_t Below(std::uint64_t n) { return n == 0 ? 0 : static_cast<std::uint32_t>(engine_() % n); }
    template <class T>
    const T& Pick(const std::vector<T>& from) {
        // The list must not be empty: Below(0) answers 0 and there would be no element 0 to
        // return. Callers with a list that may be empty test it first.
        return from[Below(from.size())];
    }

private:
    std::mt19937_64 engine_;
};

// Many limits appear with their neighbours, such as 127, 128, 129 or 4095, 4096, 4097, so a rule
// that changed from "less than" to "at most" shows up as a difference.
const std::vector<std::uint32_t>& Constants() {
    static const std::vector<std::uint32_t> values = {
        0,          1,          2,          3,          4,          8,          12,         16,
        20,         24,         31,         32,         36,         40,         43,         44,
        47,         48,         49,         52,         60,         63,         64,         65,
        82,         126,        127,        128,        129,        180,        255,        256,
        257,        338,        594,        4095,       4096,       4097,       4446,       4702,
        8191,       8192,       8193,       0xFFFF,     0x10000,    0x2FFFD,    0x2FFFE,    0xFFFFFF,
        0x1000000,  0x1000001,  0x3FFFFFF,  0x4000000,  0x4000001,  0x7FFFFFFF, 0x80000000, 0xFFFFFFFC,
        0xFFFFFFFF, 0x434C4D50, 0x54444354, 0x51454C5A, 0x20534444, 0x9C78,     0xDA78,     0x0178,
    };
    return values;
}

std::uint32_t Delta(Rng& rng) {
    static const std::int32_t deltas[] = {-64, -8, -5, -4, -3, -2, -1, 0, 0, 0, 1, 2, 3, 4, 5, 8, 12, 64};
    // A negative step becomes a large unsigned number, and the caller's 32-bit addition wraps it
    // back: 1000 plus the converted -4 is 996. Three of the 18 entries are 0, so one draw in six
    // hits the target exactly.
    return static_cast<std::uint32_t>(deltas[rng.Below(sizeof deltas / sizeof deltas[0])]);
}

// A value for a 4-byte field: a limit of some rule, an offset near a record or the table, the
// field's own value nudged, or noise.
std::uint32_t FieldValue(Rng& rng, const Base& b, const Mutant& m, std::uint32_t at) {
    // A quarter of the draws take a constant and each other way gets an eighth. Size and field
    // values are read from the mutant, not from the base, so a second or third edit builds on the
    // earlier ones.
    switch (rng.Below(8)) {
        case 0:
        case 1:
            return rng.Pick(Constants());
        case 2:
            return b.table + Delta(rng);
        case 3:
            return m.size() + Delta(rng);
        case 4:
            return b.records.empty() ? rng.Pick(Constants()) : rng.Pick(b.records) + Delta(rng);
        case 5:
            return m.Get32(at) + Delta(rng);
        case 6:
            // Copies the present value of some other field, which makes two links name the same
            // record or gives a count where an offset belongs.
            return b.fields.empty() ? 0 : m.Get32(rng.Pick(b.fields));
        default:
            return static_cast<std::uint32_t>(rng.Next());
    }
}

std::uint8_t NameByte(Rng& rng) {
    static const std::uint8_t bytes[] = {0, 1, 31, 32, 33, 65, 95, 122, 126, 127, 128, 200, 255};
    // Three draws in four take a listed byte, among them both sides of the printable ASCII range
    // (31, 32 and 126, 127); the fourth takes any byte.
    return rng.Below(4) == 0 ? static_cast<std::uint8_t>(rng.Next()) : bytes[rng.Below(sizeof bytes)];
}

void Mutate(Rng& rng, const Base& b, Mutant& m) {
    const std::uint32_t edits = 1 + rng.Below(3);
    for (std::uint32_t e = 0; e < edits; ++e) {
        // With all lists filled the shares are 45% fields, 15% name bytes, 6% moved names, 9%
        // relocation, 15% single bytes and 10% size. When a list is empty, its share falls to the
        // next branch that applies: a texture base has no name entries, so draws 60 to 74 all go
        // to the relocation edits.
        const std::uint32_t kind = rng.Below(100);
        if (kind < 45 && !b.fields.empty()) {
            const std::uint32_t at = rng.Pick(b.fields);
            m.Put32(at, FieldValue(rng, b, m, at));
        } else if (kind < 60 && !b.nameBytes.empty()) {
            const std::uint32_t at = rng.Pick(b.nameBytes);
            m.Put8(at, NameByte(rng));
            if (rng.Below(4) == 0) {
                // Fill on to the end of the name field, so the terminator goes too.
                const std::uint32_t length = 1 + rng.Below(64);
                for (std::uint32_t i = 1; i < length; ++i) {
                    m.Put8(at + i, static_cast<std::uint8_t>('a' + i % 26));
                }
            }
        } else if (kind < 66 && !b.nameEntries.empty()) {
            // A mesh name moved up against the table, so that its 64 bytes would cross it: printable
            // bytes up to T, sometimes with a NUL or an unprintable byte among them.
            const std::uint32_t k = 1 + rng.Below(70);
            // With k = 10 the name starts ten bytes before the table and 54 of its 64 bytes would
            // lie beyond the start of the table. From k = 64 on it fits in front, so both sides of
            // the limit are tried.
            const std::uint32_t q = b.table - k;
            m.Put32(rng.Pick(b.nameEntries), q);
            for (std::uint32_t i = 0; i < k; ++i) {
                m.Put8(q + i, static_cast<std::uint8_t>('A' + i % 26));
            }
            if (rng.Below(2) == 0) {
                m.Put8(q + rng.Below(k), NameByte(rng));
            }
        } else if (kind < 75 && b.relocationCount > 0) {
            // A relocation entry, or the field it lists.
            const std::uint32_t k = rng.Below(b.relocationCount);
            const std::uint32_t at = b.table + 4 * k;
            const std::uint32_t entry = m.Get32(at);
            // Cases 0 and 1 repeat a neighbouring entry, which breaks a strict order. Case 2 aims
            // at the last word before the table, and a third of the time at table - 3, one byte
            // off it. Case 3 nudges the entry. The remaining two draws in six leave the entry
            // alone and point the field it lists near the table.
            switch (rng.Below(6)) {
                case 0:
                    m.Put32(at, k > 0 ? m.Get32(at - 4) : 0);
                    break;
                case 1:
                    m.Put32(at, m.Get32(at + 4));
                    break;
                case 2:
                    m.Put32(at, b.table - 4 + (rng.Below(3) == 0 ? 1 : Delta(rng)));
                    break;
                case 3:
                    m.Put32(at, entry + Delta(rng));
                    break;
                default:
                    m.Put32(entry, b.table + Delta(rng));
                    break;
            }
        } else if (kind < 90) {
            const std::uint32_t at = rng.Below(m.size() + 1);
            if (rng.Below(2) == 0) {
                // The position may equal the size, one past the image. After growth by the full
                // slack that index is outside the buffer too, so byte 0 supplies the value to flip
                // and Put8 drops the write.
                m.Put8(at, static_cast<std::uint8_t>(m.data()[at < m.size() ? at : 0] ^ (1u << rng.Below(8))));
            } else {
                m.Put8(at, static_cast<std::uint8_t>(rng.Next()));
            }
        } else {
            // Cut or grow the image; mostly with the size field following, so the deeper rules run.
            const std::uint32_t size = static_cast<std::uint32_t>(b.bytes.size());
            std::uint32_t to = size;
            switch (rng.Below(4)) {
                case 0:
                    to = rng.Below(size + 1);
                    break;
                case 1:
                    // Takes 0 to 69 bytes off the end. An image shorter than 70 bytes loses at
                    // most all of its bytes, so the subtraction cannot go below zero: the 14-byte
                    // base gives sizes 0 to 14.
                    to = size - (rng.Below(size < 70 ? size + 1 : 70));
                    break;
                case 2:
                    to = size + rng.Below(kSlack + 1);
                    break;
                default:
                    to = rng.Below(b.table + 1);
                    break;
            }
            m.Resize(to);
            // One resize in four leaves the word at 8 as it was, so the stated and the real size
            // disagree. The write works even when the image is cut below 12 bytes, since Put8 goes
            // by the buffer's length.
            if (rng.Below(4) != 0) {
                m.Put32(8, to);
            }
        }
    }
}

struct Tally {
    std::uint64_t images = 0;
    std::uint64_t meshCalls = 0;
    // Counts reports, not images: one MDL image can add three, for its verdict, its record bytes
    // and its reason. The verdict and reason maps below are filled from the new validators alone.
    std::uint64_t differences = 0;
    std::map<std::string, std::uint64_t> verdicts;
    std::map<std::string, std::uint64_t> reasons;
};

std::string Text(const char* s) { return s == nullptr ? std::string("(null)") : std::string("\"") + s + "\""; }

bool SameText(const char* a, const char* b) {
    // Compares the characters, because each version has its own string literals at its own
    // addresses. Two null pointers are equal; null and an empty string are not.
    return (a == nullptr && b == nullptr) || (a != nullptr && b != nullptr && std::strcmp(a, b) == 0);
}

// The two Rejection types are distinct because of their namespaces, so they are compared field by
// field.
bool SameWhy(const qelassets::Rejection& n, const qelassets_old::Rejection& o) {
    return SameText(n.rule, o.rule) && SameText(n.field, o.field) && n.offset == o.offset;
}

std::string Describe(const char* rule, const char* field, std::uint32_t offset) {
    return Text(rule) + " / " + Text(field) + " @ " + std::to_string(offset);
}

class Differ {
public:
    Differ(Tally& tally, std::string dump) : tally_(tally), dump_(std::move(dump)) {}

    void Report(const std::string& where, const std::string& what, const std::vector<std::uint8_t>& bytes) {
        ++tally_.differences;
        // Every difference is counted, but only the first 20 are printed and the first 5 written
        // out, so a rule that changed for good does not flood the output. The number in the file
        // name is the number of the difference.
        if (tally_.differences <= 20) {
            std::printf("DIFFERENCE %s: %s\n", where.c_str(), what.c_str());
        }
        if (!dump_.empty() && tally_.differences <= 5) {
            const std::string path = dump_ + "/difference-" + std::to_string(tally_.differences) + ".bin";
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            std::printf("  image written to %s\n", path.c_str());
        }
    }

    void Mdl(const std::string& where, const Mutant& m) {
        const std::uint8_t* d = m.data();
        const std::uint32_t n = m.size();
        qelassets::HumanoidModel newPlain;
        qelassets::HumanoidModel newWhyOut;
        qelassets_old::HumanoidModel oldPlain;
        qelassets_old::HumanoidModel oldWhyOut;
        // The comparison below uses one size for both records, so it needs them to be equally
        // large.
        static_assert(sizeof newPlain == sizeof oldPlain, "the record has one layout");
        // Sentinels show which bytes each call wrote.
        std::memset(&newPlain, 0xA5, sizeof newPlain);
        std::memset(&oldPlain, 0xA5, sizeof oldPlain);
        std::memset(&newWhyOut, 0x5A, sizeof newWhyOut);
        std::memset(&oldWhyOut, 0x5A, sizeof oldWhyOut);
        // The stale contents show whether a version resets the reason when it accepts an image: if
        // only one of them did, SameWhy would report it. An accepted image is expected to leave a
        // null rule, which the tally counts as "(accepted)".
        qelassets::Rejection newWhy{"stale", "stale", 7};
        qelassets_old::Rejection oldWhy{"stale", "stale", 7};
        const bool np = qelassets::ValidateHumanoidMdl(d, n, newPlain);
        const bool op = qelassets_old::ValidateHumanoidMdl(d, n, oldPlain);
        const bool nw = qelassets::ValidateHumanoidMdl(d, n, newWhyOut, &newWhy);
        const bool ow = qelassets_old::ValidateHumanoidMdl(d, n, oldWhyOut, &oldWhy);
        ++tally_.images;
        ++tally_.verdicts[np ? "MDL accepted" : "MDL rejected"];
        ++tally_.reasons[std::string("MDL: ") + (newWhy.rule != nullptr ? newWhy.rule : "(accepted)")];
        // Each overload is compared with its old counterpart. In the report the first digit is the
        // call without a reason and the second the call with one, so "new 1/0, old 1/1" means that
        // only the new overload with a reason rejected the image.
        if (np != op || nw != ow) {
            Report(where,
                   std::string("verdict new ") + (np ? "1" : "0") + "/" + (nw ? "1" : "0") + ", old " +
                       (op ? "1" : "0") + "/" + (ow ? "1" : "0"),
                   m.Bytes());
        }
        if (std::memcmp(&newPlain, &oldPlain, sizeof newPlain) != 0 ||
            std::memcmp(&newWhyOut, &oldWhyOut, sizeof newWhyOut) != 0) {
            Report(where, "HumanoidModel bytes differ", m.Bytes());
        }
        if (!SameWhy(newWhy, oldWhy)) {
            Report(where,
                   "why new " + Describe(newWhy.rule, newWhy.field, newWhy.offset) + ", old " +
                       Describe(oldWhy.rule, oldWhy.field, oldWhy.offset),
                   m.Bytes());
        }
    }

    void Tex(const std::string& where, const Mutant& m) {
        const std::uint8_t* d = m.data();
        const std::uint32_t n = m.size();
        qelassets::Rejection newWhy{"stale", "stale", 7};
        qelassets_old::Rejection oldWhy{"stale", "stale", 7};
        const std::int32_t np = qelassets::ValidateTextureArchive(d, n);
        const std::int32_t op = qelassets_old::ValidateTextureArchive(d, n);
        const std::int32_t nw = qelassets::ValidateTextureArchive(d, n, &newWhy);
        const std::int32_t ow = qelassets_old::ValidateTextureArchive(d, n, &oldWhy);
        ++tally_.images;
        // The verdict is a number, not a flag, so each value that comes back gets its own line in
        // the tally.
        ++tally_.verdicts["TEX " + std::to_string(np)];
        ++tally_.reasons[std::string("TEX: ") + (newWhy.rule != nullptr ? newWhy.rule : "(accepted)")];
        if (np != op || nw != ow) {
            Report(where,
                   "verdict new " + std::to_string(np) + "/" + std::to_string(nw) + ", old " + std::to_string(op) +
                       "/" + std::to_string(ow),
                   m.Bytes());
        }
        if (!SameWhy(newWhy, oldWhy)) {
            Report(where,
                   "why new " + Describe(newWhy.rule, newWhy.field, newWhy.offset) + ", old " +
                       Describe(oldWhy.rule, oldWhy.field, oldWhy.offset),
                   m.Bytes());
        }
    }

    void Mesh(const std::string& where, const Mutant& m, std::uint32_t bound, std::uint32_t offset, bool skinnedIn) {
        // The archive ends at the given bound, not at the mutant's size, so a record can be judged
        // against the table's offset as well as against an arbitrary end.
        const qelassets::detail::Archive na{m.data(), bound};
        const qelassets_old::detail::Archive oa{m.data(), bound};
        // Each of the four calls gets its own copy of the flag, because the call may change it.
        // All start from the same value, so a version that sets the flag and one that leaves it
        // alone can be told apart.
        bool ns = skinnedIn;
        bool os = skinnedIn;
        bool nws = skinnedIn;
        bool ows = skinnedIn;
        qelassets::Rejection newWhy{"stale", "stale", 7};
        qelassets_old::Rejection oldWhy{"stale", "stale", 7};
        const bool np = qelassets::detail::Mesh(na, offset, ns);
        const bool op = qelassets_old::detail::Mesh(oa, offset, os);
        const bool nw = qelassets::detail::Mesh(na, offset, nws, &newWhy);
        const bool ow = qelassets_old::detail::Mesh(oa, offset, ows, &oldWhy);
        ++tally_.meshCalls;
        ++tally_.reasons[std::string("mesh: ") + (newWhy.rule != nullptr ? newWhy.rule : "(accepted)")];
        if (np != op || nw != ow || ns != os || nws != ows) {
            Report(where + " mesh @" + std::to_string(offset) + " bound " + std::to_string(bound),
                   "mesh verdict or skinned flag differs", m.Bytes());
        }
        if (!SameWhy(newWhy, oldWhy)) {
            Report(where + " mesh @" + std::to_string(offset) + " bound " + std::to_string(bound),
                   "why new " + Describe(newWhy.rule, newWhy.field, newWhy.offset) + ", old " +
                       Describe(oldWhy.rule, oldWhy.field, oldWhy.offset),
                   m.Bytes());
        }
    }

private:
    Tally& tally_;
    std::string dump_;
};

// Every CMF and FLG pair behind a good compressed-archive header, and every size from 0 to 20.
void SweepCompressed(Differ& differ, const Base& b) {
    // Works on its own copy with the usual slack, so main's buffers stay untouched.
    Image buffer = b.bytes;
    buffer.resize(buffer.size() + kSlack, 0);
    for (std::uint32_t pair = 0; pair < 0x10000; ++pair) {
        // The mutant ends with each pass of the loop and restores bytes 8 and 9 before the next
        // pair is written. Pair 0x1234 puts 0x12 at 8 and 0x34 at 9.
        Mutant m(buffer, static_cast<std::uint32_t>(b.bytes.size()));
        m.Put8(8, static_cast<std::uint8_t>(pair >> 8));
        m.Put8(9, static_cast<std::uint8_t>(pair));
        differ.Tex(b.label + " sweep CMF/FLG " + std::to_string(pair), m);
    }
    for (std::uint32_t size = 0; size <= 20; ++size) {
        Mutant m(buffer, size);
        differ.Tex(b.label + " sweep size " + std::to_string(size), m);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t count = 1000000;
    std::uint64_t seed = 1;
    std::string dump;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--count" && i + 1 < argc) {
            count = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--seed" && i + 1 < argc) {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--dump" && i + 1 < argc) {
            dump = argv[++i];
        } else {
            std::fprintf(stderr, "usage: qeldiff [--count N] [--seed S] [--dump DIR]\n");
            // Exit code 2 marks a bad command line, so a script can tell it from 1, which means
            // that differences were found. An option without its value ends here too.
            return 2;
        }
    }

    const std::vector<Base> bases = MakeBases();
    std::vector<Image> buffers;
    std::vector<std::size_t> byWeight;
    for (std::size_t i = 0; i < bases.size(); ++i) {
        Image buffer = bases[i].bytes;
        buffer.resize(buffer.size() + kSlack, 0);
        buffers.push_back(std::move(buffer));
        // Repeats each index as often as its weight says, so one uniform draw picks by weight. The
        // weights add up to 40: mdl-small with 6 gets 15% of the mutants, tex-4096 with 1 gets
        // 2.5%. All buffers exist before the first mutant takes a reference to one.
        byWeight.insert(byWeight.end(), bases[i].weight, i);
    }

    Tally tally;
    Differ differ(tally, dump);
    Rng rng(seed);

    // The unchanged bases first: each must pass both old and new alike.
    for (std::size_t i = 0; i < bases.size(); ++i) {
        Mutant m(buffers[i], static_cast<std::uint32_t>(bases[i].bytes.size()));
        if (bases[i].kind == Kind::Mdl) {
            differ.Mdl(bases[i].label + " unchanged", m);
        } else {
            differ.Tex(bases[i].label + " unchanged", m);
        }
    }
    const std::uint64_t unchanged = tally.images;

    for (const Base& b : bases) {
        // The exact label picks the full compressed image only; tex-compressed-14 is not swept.
        if (b.label == "tex-compressed") {
            SweepCompressed(differ, b);
        }
    }
    // Only the sweep has added images since the count above was taken: 65536 header pairs and 21
    // sizes, 65557 in all.
    const std::uint64_t swept = tally.images - unchanged;

    for (std::uint64_t k = 0; k < count; ++k) {
        const std::size_t index = byWeight[rng.Below(byWeight.size())];
        const Base& b = bases[index];
        Mutant m(buffers[index], static_cast<std::uint32_t>(b.bytes.size()));
        Mutate(rng, b, m);
        // Names the mutant by number and seed. The generator runs on from one mutant to the next,
        // so seeing it again takes a run with the same seed and a count greater than k.
        const std::string where = b.label + " mutant " + std::to_string(k) + " (seed " + std::to_string(seed) + ")";
        if (b.kind == Kind::Mdl) {
            differ.Mdl(where, m);
            if (!b.meshRecords.empty()) {
                // The bound that the model validator gives each mesh, or one nearby.
                std::uint32_t bound = b.table;
                if (rng.Below(4) == 0) {
                    // Stays within the mutant's size, so the bound never reaches past the buffer.
                    // The usual bound, the table, may lie behind the end of a cut mutant, but
                    // still inside its buffer.
                    bound = rng.Below(m.size() + 1);
                }
                // One offset in eight is arbitrary and may lie up to 199 bytes past the bound, to
                // try records that do not fit. The others are real mesh records, whose fields the
                // edits were aimed at.
                const std::uint32_t offset = rng.Below(8) == 0 ? rng.Below(bound + 200) : rng.Pick(b.meshRecords);
                differ.Mesh(where, m, bound, offset, rng.Below(2) == 0);
            }
        } else {
            differ.Tex(where, m);
        }
        if ((k + 1) % 250000 == 0) {
            // Progress goes to stderr, so the report on stdout can be saved or compared without
            // it.
            std::fprintf(stderr, "qeldiff: %" PRIu64 " mutants, %" PRIu64 " differences\n", k + 1, tally.differences);
        }
    }

    std::printf("bases: %zu (unchanged, judged first)\n", bases.size());
    std::printf("compressed header sweep: %" PRIu64 " images\n", swept);
    std::printf("mutated images: %" PRIu64 " (seed %" PRIu64 ")\n", count, seed);
    std::printf("mesh records judged alone: %" PRIu64 "\n", tally.meshCalls);
    std::printf("verdicts:\n");
    // The map is sorted by its text, so two runs with equal tallies print the same lines in the
    // same order.
    for (const auto& [what, n] : tally.verdicts) {
        std::printf("  %-14s %10" PRIu64 "\n", what.c_str(), n);
    }
    std::printf("reasons seen (%zu):\n", tally.reasons.size());
    for (const auto& [what, n] : tally.reasons) {
        std::printf("  %10" PRIu64 "  %s\n", n, what.c_str());
    }
    std::printf("images judged: %" PRIu64 ", differences: %" PRIu64 "\n", tally.images, tally.differences);
    return tally.differences == 0 ? 0 : 1;
}
