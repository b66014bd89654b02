// Model file validation: each rule decides alone, starting from a valid kit image.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "assets/qelassets.h"
#include "kit/qelkit.h"
#include "tests/native/verdicts.h"

namespace {

using qelkit::Get32;
using qelkit::Image;
using qelkit::MdlLayout;
using qelkit::MdlSpec;
using qelkit::Put32;
using qelkit::Put8;
using qelkit::PutText;
using qeltest::ExpectBlame;
using qeltest::RunMdl;

// Frames: 0 "Wolf" (root) with children 1 "Bip01_Pelvis" and 2 "Bone2"; 3 "Bone3" is the child of 1.
// Frame 2 carries an extension record of 3 entries. Mesh 0 is skinned, mesh 1 is not. The table
// is padded, so its last entry is T - 4.
MdlSpec BaseSpec() {
    MdlSpec spec;
    spec.frames[2].extensionEntries = 3;
    // With the padding, the word at T - 4 is a listed field that belongs to no record. The rows
    // that overwrite it rely on that, since otherwise they would break a second rule.
    spec.relocationEntries = 200;
    return spec;
}

// Gives the entry's place in the file, not its value: with 200 entries that is T + 796. The count
// must be at least 1, or the subtraction wraps.
std::uint32_t LastEntry(const MdlLayout& l) { return l.relocationTable + 4 * (l.relocationCount - 1); }

void Fill(Image& image, std::uint32_t offset, std::uint32_t length, std::uint8_t byte) {
    for (std::uint32_t i = 0; i < length; ++i) {
        Put8(image, offset + i, byte);
    }
}

// One row of the rule table. DecidesAlone applies it to a freshly built valid image and compares
// the verdict with the field and the offset; rows that stay valid have a null field and return 0.
struct Change {
    const char* name;
    // Changes the image and returns the offset that the rejection should name.
    std::function<std::uint32_t(Image&, const MdlLayout&)> apply;
    // The field that should be blamed; null when the changed image is still valid.
    const char* field;
};

// A failure names the change, not the bytes of the case.
void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

// A local static is built on the first call, so the rows are ready when googletest asks for them
// during static initialisation, whatever the order of the files. Offsets are relative to the kit's
// layout: a frame has its sibling link at 4, child link at 16, extension link at 20 and name at
// 24. A missing pelvis has no field of its own, so those rows expect the blame on the root frame
// offset, the first field of the model record. A mesh list that loops is caught at the first
// entry, whose previous link does not name the entry the walk came from.
const std::vector<Change>& Changes() {
    // clang-format off
    static const std::vector<Change> changes = {
        // Header.
        {"magic", [](Image& i, const MdlLayout&) { Put8(i, 3, 'D'); return 0u; }, "magic"},
        {"version 2", [](Image& i, const MdlLayout&) { Put32(i, 4, 2); return 4u; }, "version"},
        {"file size field one more",
         [](Image& i, const MdlLayout&) { Put32(i, 8, Get32(i, 8) + 1); return 8u; }, "file size"},
        {"file size field one less",
         [](Image& i, const MdlLayout&) { Put32(i, 8, Get32(i, 8) - 1); return 8u; }, "file size"},
        // Relocation table placement.
        {"table offset 47", [](Image& i, const MdlLayout&) { Put32(i, 12, 47); return 12u; },
         "relocation table offset"},
        {"entry count 0", [](Image& i, const MdlLayout&) { Put32(i, 20, 0); return 20u; }, "relocation entry count"},
        {"entry count 2^24 + 1", [](Image& i, const MdlLayout&) { Put32(i, 20, 0x1000001); return 20u; },
         "relocation entry count"},
        {"repeated table offset differs",
         [](Image& i, const MdlLayout& l) { Put32(i, 16, l.relocationTable - 4); return 16u; },
         "relocation table offset, repeated"},
        {"table offset beyond the file",
         [](Image& i, const MdlLayout&) {
             // Both copies of the offset change together, otherwise the rule that compares them
             // could be the one to reject the image.
             const std::uint32_t beyond = static_cast<std::uint32_t>(i.size()) + 4;
             Put32(i, 12, beyond);
             Put32(i, 16, beyond);
             return 12u;
         },
         "relocation table offset"},
        {"one entry more than the file holds",
         [](Image& i, const MdlLayout& l) { Put32(i, 20, l.relocationCount + 1); return 20u; },
         "relocation entry count"},
        // Relocation entries.
        {"first entry 0", [](Image& i, const MdlLayout& l) { Put32(i, l.relocationTable, 0); return l.relocationTable; },
         "relocation entry"},
        {"two equal entries",
         [](Image& i, const MdlLayout& l) {
             // Entries must rise strictly, so an equal pair is refused and the second of the two
             // is blamed.
             Put32(i, l.relocationTable + 4, Get32(i, l.relocationTable));
             return l.relocationTable + 4;
         },
         "relocation entry"},
        {"entries out of order",
         [](Image& i, const MdlLayout& l) {
             // The swap turns 32, 36 into 36, 32. The first entry is acceptable alone; the order
             // breaks at the second, which is the one blamed.
             const std::uint32_t first = Get32(i, l.relocationTable);
             Put32(i, l.relocationTable, Get32(i, l.relocationTable + 4));
             Put32(i, l.relocationTable + 4, first);
             return l.relocationTable + 4;
         },
         "relocation entry"},
        {"last entry T - 4 (as built)",
         [](Image& i, const MdlLayout& l) {
             // A listed field is 4 bytes long, so at T - 4 it ends exactly at T. With T - 3, as in
             // the next row, its last byte would lie inside the table.
             EXPECT_EQ(l.relocationTable - 4, Get32(i, LastEntry(l)));
             return 0u;
         },
         nullptr},
        {"last entry T - 3",
         [](Image& i, const MdlLayout& l) { Put32(i, LastEntry(l), l.relocationTable - 3); return LastEntry(l); },
         "relocation entry"},
        {"listed field holds T - 1",
         [](Image& i, const MdlLayout& l) { Put32(i, l.relocationTable - 4, l.relocationTable - 1); return 0u; },
         nullptr},
        {"listed field holds T",
         [](Image& i, const MdlLayout& l) {
             // The value in a listed field has to be below T: T - 1 passes in the row above and T
             // does not. The blame goes to the field, not to the table entry that lists it.
             Put32(i, l.relocationTable - 4, l.relocationTable);
             return l.relocationTable - 4;
         },
         "relocated field"},
        // Model list and model record.
        {"model entry offset 47", [](Image& i, const MdlLayout&) { Put32(i, 32, 47); return 32u; },
         "model list first entry"},
        {"model entry runs into the table",
         [](Image& i, const MdlLayout& l) { Put32(i, 32, l.relocationTable - 15); return 32u; },
         "model list first entry"},
        {"two models (last entry differs)",
         [](Image& i, const MdlLayout& l) { Put32(i, 36, l.modelEntry + 16); return 36u; }, "model list last entry"},
        {"model entry next not 32",
         [](Image& i, const MdlLayout& l) { Put32(i, l.modelEntry, 36); return l.modelEntry; }, "model entry next"},
        {"model entry previous not 32",
         [](Image& i, const MdlLayout& l) { Put32(i, l.modelEntry + 4, 0); return l.modelEntry + 4; },
         "model entry previous"},
        {"model record offset 47",
         [](Image& i, const MdlLayout& l) { Put32(i, l.modelEntry + 8, 47); return l.modelEntry + 8; },
         "model record offset"},
        {"model record runs into the table",
         [](Image& i, const MdlLayout& l) {
             // These rows overshoot by one byte: the 32-byte record at T - 31 would end at T + 1,
             // and so would a 16-byte entry at T - 15 or a 192-byte frame at T - 191.
             Put32(i, l.modelEntry + 8, l.relocationTable - 31);
             return l.modelEntry + 8;
         },
         "model record offset"},
        {"root frame offset 47",
         [](Image& i, const MdlLayout& l) { Put32(i, l.modelRecord, 47); return l.modelRecord; }, "root frame offset"},
        {"root frame runs into the table",
         [](Image& i, const MdlLayout& l) { Put32(i, l.modelRecord, l.relocationTable - 191); return l.modelRecord; },
         "root frame offset"},
        // Frame names.
        {"leaf name empty",
         [](Image& i, const MdlLayout& l) { Put8(i, l.frames[3] + 24, 0); return l.frames[3] + 24; }, "frame name"},
        {"leaf name with byte 127",
         [](Image& i, const MdlLayout& l) { Put8(i, l.frames[3] + 26, 127); return l.frames[3] + 24; }, "frame name"},
        {"leaf name with byte 31",
         [](Image& i, const MdlLayout& l) { Put8(i, l.frames[3] + 24, 31); return l.frames[3] + 24; }, "frame name"},
        {"root name of 40 non-NUL bytes",
         [](Image& i, const MdlLayout& l) { Fill(i, l.frames[0] + 24, 40, 'W'); return l.frames[0] + 24; },
         "frame name"},
        {"root name of 39 characters",
         [](Image& i, const MdlLayout& l) { Fill(i, l.frames[0] + 24, 39, 'W'); return 0u; }, nullptr},
        // Frame links.
        {"sibling link 47",
         [](Image& i, const MdlLayout& l) { Put32(i, l.frames[1] + 4, 47); return l.frames[1] + 4; },
         "next-sibling frame offset"},
        {"child link 47",
         [](Image& i, const MdlLayout& l) { Put32(i, l.frames[0] + 16, 47); return l.frames[0] + 16; },
         "first-child frame offset"},
        {"child runs into the table",
         [](Image& i, const MdlLayout& l) {
             // A link of 47 is blamed at the link itself, but a target that does not fit, or that
             // was visited before, is blamed as a frame record at the target's offset. That is why
             // the value written is also the one returned.
             Put32(i, l.frames[1] + 16, l.relocationTable - 191);
             return l.relocationTable - 191;
         },
         "frame record"},
        {"frame reached through two links",
         [](Image& i, const MdlLayout& l) { Put32(i, l.frames[3] + 4, l.frames[2]); return l.frames[2]; },
         "frame record"},
        {"child link back to the root",
         [](Image& i, const MdlLayout& l) { Put32(i, l.frames[3] + 16, l.frames[0]); return l.frames[0]; },
         "frame record"},
        // Frame extension record (on frame 2, 3 entries).
        {"extension record runs into the table",
         [](Image& i, const MdlLayout& l) { Put32(i, l.frames[2] + 20, l.relocationTable - 23); return l.frames[2] + 20; },
         "frame extension record offset"},
        {"extension entry count 0",
         [](Image& i, const MdlLayout& l) { Put32(i, l.extensions[2], 0); return l.extensions[2]; },
         "frame extension entry count"},
        {"extension entry count 257",
         [](Image& i, const MdlLayout& l) { Put32(i, l.extensions[2], 257); return l.extensions[2]; },
         "frame extension entry count"},
        {"8-byte entries end at T",
         [](Image& i, const MdlLayout& l) { Put32(i, l.extensions[2] + 12, l.relocationTable - 24); return 0u; },
         nullptr},
        {"8-byte entries end one byte past T",
         [](Image& i, const MdlLayout& l) {
             // Three entries of 8 bytes take 24, so from T - 24 they end at T, and from T - 23 at
             // T + 1.
             Put32(i, l.extensions[2] + 12, l.relocationTable - 23);
             return l.extensions[2] + 12;
         },
         "offset of 8-byte entries"},
        {"8-byte entries absent",
         [](Image& i, const MdlLayout& l) { Put32(i, l.extensions[2] + 12, 0); return 0u; }, nullptr},
        {"32-byte entries end at T",
         [](Image& i, const MdlLayout& l) { Put32(i, l.extensions[2] + 16, l.relocationTable - 96); return 0u; },
         nullptr},
        {"32-byte entries end one byte past T",
         [](Image& i, const MdlLayout& l) {
             // Three entries of 32 bytes take 96, so from T - 95 they end at T + 1.
             Put32(i, l.extensions[2] + 16, l.relocationTable - 95);
             return l.extensions[2] + 16;
         },
         "offset of 32-byte entries"},
        // Pelvis name: only an exact, whole, case-sensitive match counts.
        {"pelvis in lower case",
         [](Image& i, const MdlLayout& l) { PutText(i, l.frames[1] + 24, "Bip01_pelvis"); return l.modelRecord; },
         "root frame offset"},
        {"pelvis name only a prefix",
         [](Image& i, const MdlLayout& l) { PutText(i, l.frames[1] + 24 + 12, "X"); return l.modelRecord; },
         "root frame offset"},
        {"pelvis name one character short",
         [](Image& i, const MdlLayout& l) { Put8(i, l.frames[1] + 24 + 11, 0); return l.modelRecord; },
         "root frame offset"},
        // Mesh list.
        {"empty mesh list",
         [](Image& i, const MdlLayout& l) { Put32(i, l.modelRecord + 20, l.modelRecord + 20); return l.modelRecord + 20; },
         "mesh list first entry"},
        {"first mesh entry 47",
         [](Image& i, const MdlLayout& l) { Put32(i, l.modelRecord + 20, 47); return l.modelRecord + 20; },
         "mesh list next entry"},
        {"second mesh entry runs into the table",
         [](Image& i, const MdlLayout& l) { Put32(i, l.meshEntries[0], l.relocationTable - 31); return l.meshEntries[0]; },
         "mesh list next entry"},
        {"first entry's previous link not the head",
         [](Image& i, const MdlLayout& l) { Put32(i, l.meshEntries[0] + 4, l.meshEntries[1]); return l.meshEntries[0] + 4; },
         "mesh-list entry previous"},
        {"list loops back to the first entry",
         [](Image& i, const MdlLayout& l) { Put32(i, l.meshEntries[1], l.meshEntries[0]); return l.meshEntries[0] + 4; },
         "mesh-list entry previous"},
        {"mesh owned by another model",
         [](Image& i, const MdlLayout& l) { Put32(i, l.meshEntries[1] + 16, l.modelRecord + 1); return l.meshEntries[1] + 16; },
         "mesh-list entry owner"},
        {"mesh record offset 0",
         [](Image& i, const MdlLayout& l) { Put32(i, l.meshEntries[1] + 12, 0); return 0u; }, "mesh record"},
        {"bad mesh record",
         [](Image& i, const MdlLayout& l) { Put32(i, l.meshRecords[1] + 4, 0); return l.meshRecords[1] + 4; },
         "name count"},
        {"mesh frame is a leaf frame",
         [](Image& i, const MdlLayout& l) { Put32(i, l.meshEntries[0] + 8, l.frames[3]); return 0u; }, nullptr},
        {"mesh frame not a frame of the tree",
         [](Image& i, const MdlLayout& l) { Put32(i, l.meshEntries[0] + 8, l.modelRecord); return l.meshEntries[0] + 8; },
         "mesh-list entry frame offset"},
        {"head's last entry not the last walked",
         [](Image& i, const MdlLayout& l) { Put32(i, l.modelRecord + 24, l.meshEntries[0]); return l.modelRecord + 24; },
         "mesh list last entry"},
        // Fields that are not examined.
        {"unexamined header bytes",
         [](Image& i, const MdlLayout&) { Put32(i, 24, 0xFFFFFFFF); Put32(i, 44, 0xFFFFFFFF); return 0u; }, nullptr},
        {"unexamined frame bytes",
         [](Image& i, const MdlLayout& l) { Put32(i, l.frames[0] + 0, 0xFFFFFFFF); Put32(i, l.frames[0] + 100, 7); return 0u; },
         nullptr},
    };
    // clang-format on
    return changes;
}

// Holds no state of its own; it only brings a Change to the parameterised test.
class MdlChange : public testing::TestWithParam<Change> {};

TEST_P(MdlChange, DecidesAlone) {
    // Built anew for each row, so that no change can reach another case.
    qelkit::MdlImage base = qelkit::BuildMdl(BaseSpec());
    Image& image = base.bytes;
    // Must come before RunMdl: the call both edits the image and works out the offset to expect,
    // some of which depend on the image's content.
    const std::uint32_t offset = GetParam().apply(image, base.layout);
    const qeltest::MdlVerdict verdict = RunMdl(image);
    ExpectBlame(verdict, verdict.accepted, GetParam().field, offset);
}

// googletest needs distinct names for the cases, so a new row must have a name that no other row
// uses.
INSTANTIATE_TEST_SUITE_P(Rules, MdlChange, testing::ValuesIn(Changes()), qeltest::CaseName<Change>);

// A broken relocation entry early, late or in the middle of the table, or two broken entries, is
// reported where the first rule broke.
TEST(Mdl, RelocationBreaksAreFoundFirst) {
    const qelkit::MdlImage base = qelkit::BuildMdl(BaseSpec());
    const MdlLayout& l = base.layout;
    // The highest index used below is 199.
    ASSERT_GE(l.relocationCount, 200u);
    // File offset of entry k: entry 63 lies at T + 252.
    const auto at = [&](std::uint32_t k) { return l.relocationTable + 4 * k; };
    const auto Blame = [](const Image& image, const char* field, std::uint32_t offset) {
        const qeltest::MdlVerdict verdict = RunMdl(image);
        ExpectBlame(verdict, verdict.accepted, field, offset);
    };
    // Entry 1 is the first with a predecessor and 199 the last of the 200. The others lie close to
    // 64, 128 and 192, so a check that takes entries in groups is tried at the edges of its groups
    // as well as inside them.
    for (const std::uint32_t k : {1u, 62u, 63u, 64u, 65u, 127u, 128u, 129u, 191u, 192u, 199u}) {
        SCOPED_TRACE(k);
        {
            Image image = base.bytes;
            // A copy of its predecessor breaks the strict order exactly at k.
            Put32(image, at(k), Get32(image, at(k - 1)));
            Blame(image, "relocation entry", at(k));
        }
        {
            Image image = base.bytes;
            // The entry stays intact and the field it points to gets a value that is too high. For
            // k = 1 that is the field at 36, the model list's last entry, which has a rule of its
            // own; the relocation rules come first, so the relocated field is blamed.
            const std::uint32_t field = Get32(image, at(k));
            Put32(image, field, l.relocationTable);
            Blame(image, "relocated field", field);
        }
        {
            Image image = base.bytes;
            // The entries behind k are now lower than it as well, but k breaks its own bound first
            // and has to be the one reported.
            Put32(image, at(k), l.relocationTable - 3);
            Blame(image, "relocation entry", at(k));
        }
    }
    // Two faults: the earlier entry's is reported, whatever the later one breaks.
    Image image = base.bytes;
    // Entry 70 is in order but its field holds T + 100, while entry 100 is itself out of order.
    // Checking all entries before any field would report entry 100, so the expected answer
    // requires each entry and its field to be checked together.
    const std::uint32_t field = Get32(image, at(70));
    Put32(image, field, l.relocationTable + 100);
    Put32(image, at(100), 0);
    Blame(image, "relocated field", field);
}

TEST(Mdl, ValidImageFillsOut) {
    const qelkit::MdlImage base = qelkit::BuildMdl(BaseSpec());
    const qeltest::MdlVerdict verdict = RunMdl(base.bytes);
    ASSERT_TRUE(verdict.accepted) << qeltest::Describe(verdict.why);
    EXPECT_STREQ("Wolf", verdict.out.name);
    EXPECT_EQ(2u, verdict.out.meshCount);
    // The whole 40-byte field is copied, bytes behind the NUL included.
    for (std::size_t i = 5; i < sizeof verdict.out.name; ++i) {
        // Bytes 0 to 3 hold the name and byte 4 its NUL, so 5 to 39 must show the field's zero
        // fill.
        EXPECT_EQ(0, verdict.out.name[i]) << i;
    }
}

TEST(Mdl, NameFieldCopiedWhole) {
    qelkit::MdlImage base = qelkit::BuildMdl(BaseSpec());
    const std::uint32_t name = base.layout.frames[0] + 24;
    // The name ends at byte 4, so these four characters at 10 to 13 and the 0xEE at 39 lie behind
    // the NUL. The character rule stops at the NUL and lets them pass, and the copy must still
    // carry them over.
    PutText(base.bytes, name + 10, "tail");
    Put8(base.bytes, name + 39, 0xEE);
    const qeltest::MdlVerdict verdict = RunMdl(base.bytes);
    ASSERT_TRUE(verdict.accepted) << qeltest::Describe(verdict.why);
    EXPECT_EQ(0, std::memcmp(verdict.out.name, base.bytes.data() + name, 40));
    EXPECT_STREQ("Wolf", verdict.out.name);
}

TEST(Mdl, RootNameOf39CharactersKeepsItsNul) {
    MdlSpec spec = BaseSpec();
    // The longest name allowed: 39 characters and a NUL fill the 40-byte field.
    const std::string name(39, 'r');
    spec.frames[0].name = name;
    const qeltest::MdlVerdict verdict = RunMdl(qelkit::BuildMdl(spec).bytes);
    ASSERT_TRUE(verdict.accepted) << qeltest::Describe(verdict.why);
    EXPECT_EQ(name, std::string(verdict.out.name));
    EXPECT_EQ('\0', verdict.out.name[39]);
}

// Offset fields that are walked need not be listed in the relocation table.
TEST(Mdl, UnlistedLinksAreWalked) {
    MdlSpec spec = BaseSpec();
    spec.listLinks = false;
    // An entry count of 0 is refused, so one entry is the smallest table that can be used here.
    spec.relocationEntries = 1;
    qelkit::MdlImage built = qelkit::BuildMdl(spec);
    EXPECT_EQ(1u, built.layout.relocationCount);
    EXPECT_TRUE(RunMdl(built.bytes).accepted);
    // Unlisted, a link may point past T; the walk still refuses it.
    Put32(built.bytes, built.layout.frames[1] + 16, 0xFFFFFF00);
    const qeltest::MdlVerdict verdict = RunMdl(built.bytes);
    // Were the link listed, its value would already fail as a relocated field. Unlisted, it gets
    // as far as the walk, which blames the target's offset and not the link's.
    ExpectBlame(verdict, verdict.accepted, "frame record", 0xFFFFFF00);
}

TEST(Mdl, ImageLengthRules) {
    const Image image = qelkit::BuildMdl(BaseSpec()).bytes;
    const auto size = static_cast<std::uint32_t>(image.size());
    // Pointer and length are separate, so that a row can pass a null pointer with a plausible
    // length, or claim fewer bytes than the buffer has.
    struct Row {
        const std::uint8_t* data;
        std::uint32_t size;
        const char* field;
        std::uint32_t offset;
    };
    // One byte short of the 48-byte header, but with the right first four bytes, so the length is
    // what gets it rejected.
    const Image header47 = [] {
        Image h(47, 0);
        PutText(h, 0, "PMLC");
        return h;
    }();
    // One byte more than 64 MiB. The version and the other header fields are zero and would fail
    // too; blame on the file at offset 0 shows that the length is judged before them.
    Image huge(0x4000001, 0);
    PutText(huge, 0, "PMLC");
    const Row rows[] = {
        {nullptr, size, "file", 0},
        {image.data(), 3, "file", 0},
        {image.data(), 0, "file", 0},
        {header47.data(), 47, "file", 0},
        {huge.data(), 0x4000001, "file", 0},
        // The image is one byte shorter than the header says.
        {image.data(), size - 1, "file size", 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size);
        const qeltest::MdlVerdict verdict = RunMdl(row.data, row.size);
        ExpectBlame(verdict, verdict.accepted, row.field, row.offset);
    }
}

TEST(Mdl, TrailingBytesAreNotExamined) {
    MdlSpec spec = BaseSpec();
    spec.trailingBytes = 64;
    qelkit::MdlImage built = qelkit::BuildMdl(spec);
    // The bytes behind the last relocation entry count towards the file size, but their content
    // may be anything.
    Fill(built.bytes, built.layout.trailing, 64, 0xFF);
    EXPECT_TRUE(RunMdl(built.bytes).accepted);
}

TEST(Mdl, RejectionNamesTheRule) {
    qelkit::MdlImage built = qelkit::BuildMdl(BaseSpec());
    const MdlLayout& l = built.layout;
    // The third entry, at + 8, becomes equal to the second, at + 4. Equal is not ascending, so the
    // third is blamed.
    Put32(built.bytes, l.relocationTable + 8, Get32(built.bytes, l.relocationTable + 4));
    qelassets::HumanoidModel out{};
    qelassets::Rejection why;
    // The validator is called directly here, so that the test sees the reason exactly as a caller
    // gets it.
    EXPECT_FALSE(
        qelassets::ValidateHumanoidMdl(built.bytes.data(), static_cast<std::uint32_t>(built.bytes.size()), out, &why));
    EXPECT_STREQ("relocation entry not ascending", why.rule);
    EXPECT_STREQ("relocation entry", why.field);
    EXPECT_EQ(l.relocationTable + 8, why.offset);

    // A null reason pointer is allowed and gives the same verdict.
    EXPECT_FALSE(qelassets::ValidateHumanoidMdl(built.bytes.data(), static_cast<std::uint32_t>(built.bytes.size()), out,
                                                nullptr));
}

TEST(Mdl, PelvisAnywhere) {
    // `pelvis` is the index of the frame that gets the pelvis name. The last row's 99 lies beyond
    // its 5 frames, so no frame has that name.
    struct Row {
        const char* name;
        std::uint32_t frames;
        qelkit::TreeShape shape;
        std::uint32_t pelvis;
        bool accepted;
    };
    const Row rows[] = {
        {"root is the pelvis", 3, qelkit::TreeShape::Binary, 0, true},
        {"pelvis deep in a chain", 20, qelkit::TreeShape::Chain, 19, true},
        // Only reached through the root's sibling link.
        {"pelvis a sibling of the root", 3, qelkit::TreeShape::Siblings, 2, true},
        {"no pelvis", 5, qelkit::TreeShape::Binary, 99, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MdlSpec spec;
        spec.frames = qelkit::MakeFrames(row.frames, row.shape, row.pelvis);
        const qeltest::MdlVerdict verdict = RunMdl(qelkit::BuildMdl(spec).bytes);
        EXPECT_EQ(row.accepted, verdict.accepted) << qeltest::Describe(verdict.why);
        if (!row.accepted) {
            // The rule's text is compared because the missing name shares its blamed field with
            // the rules on the root frame offset.
            EXPECT_STREQ("no frame named Bip01_Pelvis", verdict.why.rule);
        }
    }
    MdlSpec spec;
    // With the pelvis at frame 0 the root carries the pelvis name, and since the output name is
    // copied from the root, the same text must come out.
    spec.frames = qelkit::MakeFrames(3, qelkit::TreeShape::Binary, 0, "Bip01_Pelvis");
    const qeltest::MdlVerdict verdict = RunMdl(qelkit::BuildMdl(spec).bytes);
    ASSERT_TRUE(verdict.accepted);
    EXPECT_STREQ("Bip01_Pelvis", verdict.out.name);
}

TEST(Mdl, FrameCountLimit) {
    const qelkit::TreeShape shapes[] = {qelkit::TreeShape::Chain, qelkit::TreeShape::Wide, qelkit::TreeShape::Binary,
                                        qelkit::TreeShape::Siblings};
    for (const qelkit::TreeShape shape : shapes) {
        SCOPED_TRACE(static_cast<int>(shape));
        // 256 is the highest count accepted and 257 the first refused, and the shape of the tree
        // must make no difference.
        for (const std::uint32_t count : {256u, 257u}) {
            MdlSpec spec;
            // The pelvis last, so the whole tree is walked before it is found.
            spec.frames = qelkit::MakeFrames(count, shape, count - 1);
            const qeltest::MdlVerdict verdict = RunMdl(qelkit::BuildMdl(spec).bytes);
            EXPECT_EQ(count == 256, verdict.accepted) << count << ": " << qeltest::Describe(verdict.why);
            if (count == 257) {
                // In all four shapes the frame count is the rule that breaks, not the limit on
                // pending frames, which PendingStackLimit covers.
                EXPECT_STREQ("more than 256 frames", verdict.why.rule);
            }
        }
    }
}

TEST(Mdl, PendingStackLimit) {
    // `spine` is the length of the comb. A spine of 128 makes 256 frames in all, so each spine
    // frame brings one more frame with it.
    struct Row {
        std::uint32_t spine;
        const char* rule;  // null: accepted
    };
    const Row rows[] = {
        // 256 frames, up to 129 of them pending at once.
        {128, nullptr},
        // The 256th frame visited still has a child, but the stack already holds 256 frames.
        {257, "frame stack full"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.spine);
        MdlSpec spec;
        // In a comb the number of waiting frames grows along the spine. A long one therefore fills
        // the stack before a 257th visit could break the frame count, which is what separates the
        // two limits.
        spec.frames = qelkit::MakeComb(row.spine);
        const qeltest::MdlVerdict verdict = RunMdl(qelkit::BuildMdl(spec).bytes);
        if (row.rule == nullptr) {
            EXPECT_TRUE(verdict.accepted) << qeltest::Describe(verdict.why);
        } else {
            EXPECT_FALSE(verdict.accepted);
            // A frame that finds no room must lead to a rejection; dropping it silently would
            // leave part of the tree unchecked.
            EXPECT_STREQ(row.rule, verdict.why.rule);
        }
    }
}

TEST(Mdl, MeshCountLimit) {
    for (const std::uint32_t count : {1u, 64u, 65u}) {
        SCOPED_TRACE(count);
        MdlSpec spec;
        // One default mesh is accepted, although a model needs a skinned mesh, so the kit's
        // default mesh is a skinned one and only the count decides here.
        spec.meshes.assign(count, qelkit::MeshSpec{});
        const qeltest::MdlVerdict verdict = RunMdl(qelkit::BuildMdl(spec).bytes);
        // 64 is the highest count accepted, 65 the first refused.
        if (count <= 64) {
            ASSERT_TRUE(verdict.accepted) << qeltest::Describe(verdict.why);
            EXPECT_EQ(count, verdict.out.meshCount);
        } else {
            EXPECT_FALSE(verdict.accepted);
            EXPECT_STREQ("more than 64 meshes", verdict.why.rule);
        }
    }
}

TEST(Mdl, AtLeastOneSkinnedMesh) {
    using qelkit::MeshSpec;
    // The skinned format stands in the middle or at the end, so looking at the first mesh alone
    // would give the wrong answer.
    struct Row {
        const char* name;
        std::vector<std::uint32_t> formats;
        bool accepted;
    };
    const Row rows[] = {
        {"only unskinned formats", {qelkit::kFormat24, qelkit::kFormat32, qelkit::kFormat40}, false},
        {"one 4702 among them", {qelkit::kFormat24, qelkit::kFormatSkinned60, qelkit::kFormat40}, true},
        {"one 4446 at the end", {qelkit::kFormat32, qelkit::kFormat32, qelkit::kFormatSkinned52}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MdlSpec spec;
        // The default meshes would include a skinned one and hide the case without any.
        spec.meshes.clear();
        for (const std::uint32_t format : row.formats) {
            MeshSpec mesh;
            mesh.format = format;
            spec.meshes.push_back(mesh);
        }
        const qeltest::MdlVerdict verdict = RunMdl(qelkit::BuildMdl(spec).bytes);
        EXPECT_EQ(row.accepted, verdict.accepted) << qeltest::Describe(verdict.why);
        if (!row.accepted) {
            EXPECT_STREQ("no skinned mesh", verdict.why.rule);
        }
    }
}

TEST(Mdl, TypicalAndWorstCaseImages) {
    const qelkit::MdlImage typical = qelkit::BuildMdl(qelkit::TypicalMdlSpec());
    const qeltest::MdlVerdict a = RunMdl(typical.bytes);
    ASSERT_TRUE(a.accepted) << qeltest::Describe(a.why);
    // The count comes from walking the mesh list, so it also shows that the walk reached the end.
    EXPECT_EQ(12u, a.out.meshCount);

    const qelkit::MdlImage worst = qelkit::BuildMdl(qelkit::WorstCaseMdlSpec());
    // 32 << 20 is 33554432 bytes, or 32 MiB, and the mesh count below is the highest that is
    // accepted.
    EXPECT_EQ(32u << 20, worst.bytes.size());
    const qeltest::MdlVerdict b = RunMdl(worst.bytes);
    ASSERT_TRUE(b.accepted) << qeltest::Describe(b.why);
    EXPECT_EQ(64u, b.out.meshCount);
}

// Any single-byte change of a small valid image: both overloads agree, a rejection leaves out zero,
// and an acceptance gives a result that meets its contract.
TEST(Mdl, EveryByteFlipKeepsTheContract) {
    const Image base = qelkit::BuildMdl(BaseSpec()).bytes;
    for (std::uint32_t at = 0; at < base.size(); ++at) {
        // No mask is 0, so each case really changes the byte. For 'W', 0x57, they give 0x56, 0xD7
        // and 0xA8: a neighbouring value, one outside ASCII and the complement.
        for (const std::uint8_t mask : {std::uint8_t{0x01}, std::uint8_t{0x80}, std::uint8_t{0xFF}}) {
            Image image = base;
            image[at] ^= mask;
            const qeltest::MdlVerdict verdict = RunMdl(image);
            if (verdict.accepted) {
                ASSERT_GE(verdict.out.meshCount, 1u) << at;
                ASSERT_LE(verdict.out.meshCount, 64u) << at;
                // The search is limited to the field, so a name without a NUL gives null and
                // cannot lead it into the bytes behind.
                const void* nul = std::memchr(verdict.out.name, 0, sizeof verdict.out.name);
                ASSERT_NE(nullptr, nul) << at;
                // A NUL in the first byte would mean an empty name, which the frame name rule
                // refuses.
                ASSERT_NE(static_cast<const void*>(verdict.out.name), nul) << at;
                for (const char* c = verdict.out.name; c != nul; ++c) {
                    // Where char is signed, bytes from 0x80 up are negative and fail the lower
                    // bound; where it is unsigned, they fail the upper one.
                    ASSERT_TRUE(*c >= 32 && *c <= 126) << at;
                }
            }
            // A failure that was only recorded inside RunMdl does not end the loop. Stopping at
            // the first one gives the byte and the mask, and saves a message for each of the cases
            // that follow.
            if (testing::Test::HasFailure()) {
                FAIL() << "at byte " << at << " mask " << int{mask};
            }
        }
    }
}

}  // namespace

namespace {

// An offset near 2^32 makes offset + length wrap to a small number that lies below T: each
// bound is a subtraction, so every one of these is rejected where its field points.
TEST(Mdl, OffsetsThatWrapAreRejectedAtEveryBound) {
    // In 32 bits, a 24-byte record at 0xFFFFFFF0 would seem to end at 8, so a test of offset +
    // length against T would let it through. Comparing the offset with T - length does not wrap,
    // because T is large enough.
    constexpr std::uint32_t kNear = 0xFFFFFFF0;  // + 16 or more wraps below T
    // Like Change, but each row here expects a rejection, so `field` is never null.
    struct Row {
        const char* what;
        std::function<std::uint32_t(Image&, const MdlLayout&)> apply;  // returns the blamed offset
        const char* field;
    };
    // clang-format off
    const Row rows[] = {
        {"model entry (16 bytes)",
         [](Image& i, const MdlLayout&) { Put32(i, 32, kNear); Put32(i, 36, kNear); return 32u; },
         "model list first entry"},
        {"model record (32 bytes)",
         [](Image& i, const MdlLayout& l) { Put32(i, l.modelEntry + 8, kNear); return l.modelEntry + 8; },
         "model record offset"},
        {"root frame (192 bytes)",
         [](Image& i, const MdlLayout& l) { Put32(i, l.modelRecord, kNear - 0x100); return l.modelRecord; },
         "root frame offset"},
        {"child frame (192 bytes)",
         [](Image& i, const MdlLayout& l) { Put32(i, l.frames[1] + 16, kNear - 0x100); return kNear - 0x100; },
         "frame record"},
        {"sibling frame (192 bytes)",
         [](Image& i, const MdlLayout& l) { Put32(i, l.frames[1] + 4, kNear - 0x100); return kNear - 0x100; },
         "frame record"},
        {"extension record (24 bytes)",
         [](Image& i, const MdlLayout& l) { Put32(i, l.frames[2] + 20, kNear); return l.frames[2] + 20; },
         "frame extension record offset"},
        {"8-byte entries (8 x 3)",
         [](Image& i, const MdlLayout& l) { Put32(i, l.extensions[2] + 12, kNear); return l.extensions[2] + 12; },
         "offset of 8-byte entries"},
        {"32-byte entries (32 x 3)",
         [](Image& i, const MdlLayout& l) { Put32(i, l.extensions[2] + 16, kNear); return l.extensions[2] + 16; },
         "offset of 32-byte entries"},
        {"mesh-list entry (32 bytes)",
         [](Image& i, const MdlLayout& l) { Put32(i, l.meshEntries[0], kNear); return l.meshEntries[0]; },
         "mesh list next entry"},
        {"mesh record header",
         [](Image& i, const MdlLayout& l) { Put32(i, l.meshEntries[0] + 12, kNear - 0x100); return kNear - 0x100; },
         "mesh record"},
        {"name table",
         [](Image& i, const MdlLayout& l) { Put32(i, l.meshRecords[0], kNear); return l.meshRecords[0]; },
         "name table offset"},
        {"skin block (8 bytes)",
         [](Image& i, const MdlLayout& l) { Put32(i, l.meshRecords[0] + 8, 0xFFFFFFFC); return l.meshRecords[0] + 8; },
         "skin block offset"},
        {"skin entries (64 x 2)",
         [](Image& i, const MdlLayout& l) { Put32(i, l.skinBlocks[0] + 4, kNear - 0x40); return l.skinBlocks[0] + 4; },
         "skin entries offset"},
    };
    // clang-format on
    // No offset field is listed for relocation, so a value past T reaches the rule that bounds it.
    MdlSpec spec = BaseSpec();
    spec.listLinks = false;
    const qelkit::MdlImage base = qelkit::BuildMdl(spec);
    // The unchanged image has to pass with its links unlisted, otherwise the rows could be
    // rejected for some other reason.
    ASSERT_TRUE(RunMdl(base.bytes).accepted);
    // Two rows write relative to these records. An offset of 0 would send the writes into the
    // header instead, to bytes 12 and 16 or to byte 4, and test a different rule.
    ASSERT_NE(base.layout.extensions[2], 0u);
    ASSERT_NE(base.layout.skinBlocks[0], 0u);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row works on its own copy; the layout still fits because no row changes the size.
        Image image = base.bytes;
        const std::uint32_t offset = row.apply(image, base.layout);
        const qeltest::MdlVerdict verdict = RunMdl(image);
        ExpectBlame(verdict, verdict.accepted, row.field, offset);
    }
}

// Byte 127 (DEL) anywhere in a frame name, the last byte before its NUL included, is rejected;
// names of every length from 1 to 39 are checked in full, whatever word size a scan uses.
TEST(Mdl, Byte127AnywhereInAFrameNameIsRejected) {
    const qelkit::MdlImage base = qelkit::BuildMdl(BaseSpec());
    // Frame 0 is the root, whose name goes into the output, and frame 3 is a leaf, whose name is
    // only checked.
    for (const std::uint32_t frame : {0u, 3u}) {
        const std::uint32_t name = base.layout.frames[frame] + 24;
        for (std::uint32_t length = 1; length <= 39; ++length) {
            Image valid = base.bytes;
            // The whole field is cleared first, so the NUL follows directly after the `length`
            // letters and nothing of the old name remains.
            Fill(valid, name, 40, 0);
            Fill(valid, name, length, 'W');
            if (frame == 3) {
                // The unbroken name is known to pass, so the rejections that follow come from the
                // one byte changed.
                ASSERT_TRUE(RunMdl(valid).accepted) << length;
            }
            // A name of length n gives n cases, so lengths 1 to 39 make 780 for each of the two
            // frames.
            for (std::uint32_t at = 0; at < length; ++at) {
                Image image = valid;
                Put8(image, name + at, 127);
                const qeltest::MdlVerdict verdict = RunMdl(image);
                EXPECT_FALSE(verdict.accepted) << "frame " << frame << ", length " << length << ", byte " << at;
            }
        }
    }
}

// A mesh-list entry's frame field of 0 names no frame, however few frames the walk visited.
TEST(Mdl, MeshFrameOffsetZeroIsRejectedWhateverTheFrameCount) {
    for (const std::uint32_t frames : {1u, 2u, 4u, 100u, 255u, 256u}) {
        SCOPED_TRACE(frames);
        MdlSpec spec;
        // A valid image needs a pelvis: frame 1 where there is one, otherwise the root itself.
        spec.frames = qelkit::MakeFrames(frames, qelkit::TreeShape::Binary, frames > 1 ? 1 : 0);
        spec.meshes = {qelkit::MeshSpec{}};
        qelkit::MdlImage built = qelkit::BuildMdl(spec);
        // Confirms that the image is valid until the frame field is cleared, so the 0 alone
        // decides.
        ASSERT_TRUE(RunMdl(built.bytes).accepted);
        const std::uint32_t field = built.layout.meshEntries[0] + 8;
        Put32(built.bytes, field, 0);
        const qeltest::MdlVerdict verdict = RunMdl(built.bytes);
        ExpectBlame(verdict, verdict.accepted, "mesh-list entry frame offset", field);
    }
}

// The lowest offset a record may have is 48, the first byte after the header. The model entry,
// the model record and the root frame are moved into the pad area in front of the table, and
// then the root frame, or a child frame, is put at exactly 48.
Image WithFrameAt48(bool root) {
    MdlSpec spec = BaseSpec();
    // Every padding entry needs a field to point to, so a higher count also enlarges the pad area,
    // where 16 + 32 + 192 = 240 bytes are needed below.
    spec.relocationEntries = 400;
    const qelkit::MdlImage built = qelkit::BuildMdl(spec);
    const MdlLayout& l = built.layout;
    Image i = built.bytes;
    // The new places, one behind the other: with a pad area at 6000 the model entry goes to 6000,
    // the model record to 6016 and the root frame to 6048, ending at 6240.
    const std::uint32_t d = l.padArea, m = d + 16, r = m + 32;
    EXPECT_GE(l.relocationTable - l.padArea, 16u + 32u + 192u);
    // The frame put at 48 covers bytes 48 to 239. Frames 1 and 3 stay in use where they are, so
    // they have to start at 240 or later.
    EXPECT_GE(l.frames[1], 48u + 192u);
    EXPECT_GE(l.frames[3], 48u + 192u);
    const auto copy = [&i](std::uint32_t to, std::uint32_t from, std::uint32_t n) {
        // The bytes go through a buffer of their own, so source and target may overlap.
        const Image part(i.begin() + from, i.begin() + from + n);
        std::copy(part.begin(), part.end(), i.begin() + to);
    };
    // These three are copied out before anything is written at 48, since that write destroys
    // whatever the builder placed there.
    copy(d, l.modelEntry, 16);
    copy(m, l.modelRecord, 32);
    copy(r, l.frames[0], 192);
    // The chain is linked again from the top: both list fields in the header name the entry, the
    // entry names the record and the record names the root frame. The entry's own links hold 32,
    // the list head in the header, and need no change.
    Put32(i, 32, d);
    Put32(i, 36, d);
    Put32(i, d + 8, m);
    Put32(i, m, r);
    // The mesh list is a ring through the head at + 20 in the model record. As the record moves,
    // the first entry's previous link and the last entry's next link must follow, and each entry's
    // owner field must name the new record.
    const std::uint32_t oldHead = l.modelRecord + 20, head = m + 20;
    for (const std::uint32_t e : l.meshEntries) {
        if (Get32(i, e) == oldHead) Put32(i, e, head);
        if (Get32(i, e + 4) == oldHead) Put32(i, e + 4, head);
        Put32(i, e + 16, m);
        // A mesh attached to the root must name its new place, as only frames reached by the walk
        // are accepted.
        if (Get32(i, e + 8) == l.frames[0]) Put32(i, e + 8, r);
    }
    // For the root the copy already in the pad area is the source, since the links now lead there.
    const std::uint32_t moved = root ? r : l.frames[3];
    copy(48, moved, 192);
    if (root) {
        Put32(i, m, 48);
    } else {
        EXPECT_EQ(Get32(i, l.frames[1] + 16), l.frames[3]) << "frame 3 is the first child of frame 1";
        // Frame 1 is the parent of frame 3, so its child link is the one that has to change.
        Put32(i, l.frames[1] + 16, 48);
    }
    // Needs the loop above to have run: references to the root name r by now, and those that name
    // the moved frame go on to 48.
    for (const std::uint32_t e : l.meshEntries)
        if (Get32(i, e + 8) == moved) Put32(i, e + 8, 48);
    // One relocation entry, listing the model list head; the rest of the table is trailing bytes.
    Put32(i, 20, 1);
    // The field at 32 holds d, which is below T, so this single entry satisfies the order rule and
    // the rule on listed values.
    Put32(i, l.relocationTable, 32);
    return i;
}

TEST(Mdl, FramesAtTheLowestAllowedOffsetAreAccepted) {
    for (const bool root : {true, false}) {
        SCOPED_TRACE(root ? "root frame at 48" : "child frame at 48");
        Image image = WithFrameAt48(root);
        const qeltest::MdlVerdict verdict = RunMdl(image);
        EXPECT_TRUE(verdict.accepted) << qeltest::Describe(verdict.why);
        // One below is inside the header.
        if (root) {
            // Follows the links from the header to the model entry and on to the moved model
            // record, whose first field is the root frame offset.
            const std::uint32_t m = Get32(image, Get32(image, 32) + 8);
            Put32(image, m, 47);
            EXPECT_FALSE(RunMdl(image).accepted);
        }
    }
}

// The model entry or the model record moved into the pad area so that it ends exactly at the
// table T, the highest place it may have; one byte further it would run into the table.
Image WithModelPartEndingAtTable(bool record) {
    MdlSpec spec = BaseSpec();
    // The larger table brings a larger pad area, so the moved part does not land on a record still
    // in use.
    spec.relocationEntries = 400;
    const qelkit::MdlImage built = qelkit::BuildMdl(spec);
    const MdlLayout& l = built.layout;
    Image i = built.bytes;
    // With T at 8000 the record would go to 7968 and the entry to 7984, and both end at 8000.
    const std::uint32_t size = record ? 32u : 16u, at = l.relocationTable - size;
    EXPECT_GE(at, l.padArea);
    const Image part(i.begin() + (record ? l.modelRecord : l.modelEntry),
                     i.begin() + (record ? l.modelRecord : l.modelEntry) + size);
    std::copy(part.begin(), part.end(), i.begin() + at);
    if (record) {
        Put32(i, l.modelEntry + 8, at);
        // Moving the record also moves the mesh list's head, 20 bytes into it. The links that
        // close the ring and every entry's owner field must follow, or the mesh list rules would
        // reject the image.
        const std::uint32_t oldHead = l.modelRecord + 20, head = at + 20;
        for (const std::uint32_t e : l.meshEntries) {
            if (Get32(i, e) == oldHead) Put32(i, e, head);
            if (Get32(i, e + 4) == oldHead) Put32(i, e + 4, head);
            Put32(i, e + 16, at);
        }
    } else {
        // With a single model the first and the last entry are the same, so both header fields get
        // the new offset. The entry's own links name the header and stay valid.
        Put32(i, 32, at);
        Put32(i, 36, at);
    }
    // One relocation entry, listing the model list head; the rest of the table is trailing bytes.
    Put32(i, 20, 1);
    // With a count of 1 the padding entries no longer apply, so words of the moved part that they
    // listed are not checked as relocated fields.
    Put32(i, l.relocationTable, 32);
    return i;
}

TEST(Mdl, ModelEntryAndRecordEndingAtTheTableAreAccepted) {
    for (const bool record : {false, true}) {
        SCOPED_TRACE(record ? "model record" : "model entry");
        const Image image = WithModelPartEndingAtTable(record);
        const qeltest::MdlVerdict verdict = RunMdl(image);
        EXPECT_TRUE(verdict.accepted) << qeltest::Describe(verdict.why);
        // Finding both meshes shows that the walk got through the moved part to the end of the
        // list.
        EXPECT_EQ(2u, verdict.out.meshCount);
    }
}

}  // namespace
