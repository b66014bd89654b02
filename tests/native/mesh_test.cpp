// Mesh record checks, called directly with the bound that the model check passes (T).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "assets/qelassets.h"
#include "kit/qelkit.h"
#include "tests/native/verdicts.h"

namespace {

using qelassets::Rejection;
using qelassets::detail::Archive;
using qelkit::Get32;
using qelkit::Image;
using qelkit::MdlLayout;
using qelkit::MdlSpec;
using qelkit::MeshSpec;
using qelkit::Put32;
using qelkit::Put8;
using qelkit::PutText;

// These two values index spec.meshes and the layout's per-mesh arrays, so they must match the
// order in which BaseSpec lists its meshes.
constexpr std::uint32_t kSkinnedMesh = 0;
constexpr std::uint32_t kPlainMesh = 1;

// Mesh 0 skinned (4702), mesh 1 in format 82. No relocation padding: mesh records come last, so
// mesh 1's arrays end exactly at T.
MdlSpec BaseSpec() {
    MdlSpec spec;
    MeshSpec skinned;
    skinned.format = qelkit::kFormatSkinned60;
    // Three names let the changes reach the first, a middle and the last table entry. At 12 bytes
    // an entry the table takes 36 bytes, which is why a table placed at T - 35 ends at T + 1.
    skinned.nameCount = 3;
    skinned.entries44 = 2;
    skinned.indexCount = 6;
    skinned.vertexCount = 4;
    // Two entries of 64 bytes make 128 bytes, the figure that the skin entry cases subtract from
    // T.
    skinned.skinEntries = 2;
    // The counts stay at the MeshSpec defaults. BaseMeshesPass relies on them being one 44-byte
    // entry, three indices and three vertices.
    MeshSpec plain;
    plain.format = qelkit::kFormat24;
    // The plain mesh has to stay last. The cases that add one index or one vertex to it need its
    // arrays to touch T.
    spec.meshes = {skinned, plain};
    return spec;
}

// The verdict of one mesh check: accepted and why come from the traced overload, while skinned is
// what a flag that started false became.
struct Outcome {
    bool accepted;
    bool skinned;
    Rejection why;
};

// Runs both overloads from each starting value of the shared flag and checks they agree.
Outcome RunMesh(const Image& image, std::uint32_t bound, std::uint32_t meshOffset) {
    const Archive archive{image.data(), bound};
    Outcome result{};
    for (const bool start : {false, true}) {
        bool plainFlag = start;
        bool tracedFlag = start;
        // Filled with leftovers on purpose: an accepted run must reset rule to null, and a
        // Rejection that started out null could not show whether that happened.
        Rejection why{"stale", "stale", 7};
        const bool plain = qelassets::detail::Mesh(archive, meshOffset, plainFlag);
        const bool traced = qelassets::detail::Mesh(archive, meshOffset, tracedFlag, &why);
        EXPECT_EQ(plain, traced) << qeltest::Describe(why);
        EXPECT_EQ(plainFlag, tracedFlag);
        if (!traced) {
            // A rejected mesh must leave the caller's flag as it was, whichever value it started
            // with.
            EXPECT_EQ(start, tracedFlag) << "flag changed by a rejection";
            EXPECT_NE(nullptr, why.rule);
        } else {
            EXPECT_EQ(nullptr, why.rule);
            // The flag is only ever raised.
            EXPECT_TRUE(tracedFlag || !start);
        }
        // Overwritten on each pass, so the values that remain are from the last one, where start
        // is true.
        result = {traced, tracedFlag, why};
    }
    // `result` is from the run that started with the flag raised; say what a cleared flag became.
    bool fresh = false;
    (void)qelassets::detail::Mesh(archive, meshOffset, fresh);
    // With start true the flag ends up true for a skinned and an unskinned mesh alike, so it says
    // nothing about the mesh. The extra run from false does.
    result.skinned = fresh;
    return result;
}

// A null field means the mesh should be accepted, and offset is then ignored. Otherwise the
// rejection has to name both this field and this file offset.
void ExpectOutcome(const Outcome& outcome, const char* field, std::uint32_t offset) {
    if (field == nullptr) {
        EXPECT_TRUE(outcome.accepted) << qeltest::Describe(outcome.why);
        return;
    }
    EXPECT_FALSE(outcome.accepted) << "want rejected by " << field;
    // After a wrong acceptance there may be no field to compare, and the check above has already
    // reported the failure.
    if (outcome.why.field != nullptr) {
        EXPECT_STREQ(field, outcome.why.field) << qeltest::Describe(outcome.why);
        EXPECT_EQ(offset, outcome.why.offset) << qeltest::Describe(outcome.why);
    }
}

// One edit to a well-formed image together with the verdict it should cause. The edit works on
// bytes after building, so the layout computed by the builder still describes where everything
// else lies.
struct Change {
    const char* name;
    // Selects the record that is both edited and checked, as an index into layout.meshRecords.
    std::uint32_t mesh;
    // Changes the image; returns the offset the rejection should name.
    std::function<std::uint32_t(Image&, const MdlLayout&, std::uint32_t record)> apply;
    // When this is null, the offset returned by apply is not looked at, so those cases return 0.
    const char* field;  // null: still valid
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the parameter.
// Without it the struct would be printed as raw bytes.
void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

// The table is built on first use, so callers need not care about static initialization order. In
// the lambdas r is the start of the mesh record and the returned offset is the one to be blamed.
// That is often the patched field, but a bad character blames the start of its string, and arrays
// that do not fit blame the record itself. Taking one index from the plain mesh leaves two, so an
// index count need not be a multiple of three.
const std::vector<Change>& Changes() {
    // clang-format off
    static const std::vector<Change> changes = {
        {"name table offset 0", kSkinnedMesh, [](Image& i, const MdlLayout&, std::uint32_t r) { Put32(i, r, 0); return r; },
         "name table offset"},
        {"name count 0", kSkinnedMesh, [](Image& i, const MdlLayout&, std::uint32_t r) { Put32(i, r + 4, 0); return r + 4; },
         "name count"},
        {"name count 129", kSkinnedMesh,
         [](Image& i, const MdlLayout&, std::uint32_t r) { Put32(i, r + 4, 129); return r + 4; }, "name count"},
        {"44-byte entries 0", kSkinnedMesh,
         [](Image& i, const MdlLayout&, std::uint32_t r) { Put32(i, r + 44, 0); return 0u; }, nullptr},
        {"44-byte entries 129", kSkinnedMesh,
         [](Image& i, const MdlLayout&, std::uint32_t r) { Put32(i, r + 44, 129); return r + 44; },
         "count of 44-byte entries"},
        {"index count 0", kSkinnedMesh,
         [](Image& i, const MdlLayout&, std::uint32_t r) { Put32(i, r + 48, 0); return r + 48; }, "index count"},
        {"index count 196606", kSkinnedMesh,
         [](Image& i, const MdlLayout&, std::uint32_t r) { Put32(i, r + 48, 196606); return r + 48; }, "index count"},
        {"vertex count 0", kSkinnedMesh,
         [](Image& i, const MdlLayout&, std::uint32_t r) { Put32(i, r + 80, 0); return r + 80; }, "vertex count"},
        {"vertex count 65536", kSkinnedMesh,
         [](Image& i, const MdlLayout&, std::uint32_t r) { Put32(i, r + 80, 65536); return r + 80; }, "vertex count"},
        {"name table runs one byte into T", kSkinnedMesh,
         [](Image& i, const MdlLayout& l, std::uint32_t r) { Put32(i, r, l.relocationTable - 35); return r; },
         "name table offset"},
        {"unknown format code", kSkinnedMesh,
         [](Image& i, const MdlLayout&, std::uint32_t r) { Put32(i, r + 144, 0x153); return r + 144; },
         "vertex format code"},
        {"stride 52 with 4702", kSkinnedMesh,
         [](Image& i, const MdlLayout&, std::uint32_t r) { Put32(i, r + 96, 52); return r + 96; }, "vertex stride"},
        {"stride 60 with 82", kPlainMesh,
         [](Image& i, const MdlLayout&, std::uint32_t r) { Put32(i, r + 96, 60); return r + 96; }, "vertex stride"},
        // Mesh 1's arrays end exactly at T: one more index or vertex no longer fits.
        {"one index more than fits", kPlainMesh,
         [](Image& i, const MdlLayout&, std::uint32_t r) { Put32(i, r + 48, Get32(i, r + 48) + 1); return r; },
         "mesh record"},
        {"one vertex more than fits", kPlainMesh,
         [](Image& i, const MdlLayout&, std::uint32_t r) { Put32(i, r + 80, Get32(i, r + 80) + 1); return r; },
         "mesh record"},
        {"one index fewer", kPlainMesh,
         [](Image& i, const MdlLayout&, std::uint32_t r) { Put32(i, r + 48, Get32(i, r + 48) - 1); return 0u; },
         nullptr},
        {"name string offset 0", kSkinnedMesh,
         [](Image& i, const MdlLayout& l, std::uint32_t) { Put32(i, l.nameTables[0] + 12, 0); return l.nameTables[0] + 12; },
         "name string offset"},
        {"name string offset T", kSkinnedMesh,
         [](Image& i, const MdlLayout& l, std::uint32_t) {
             // Entry 2 of the name table starts 24 bytes in. An offset equal to T is already out
             // of range, because the bound is exclusive.
             Put32(i, l.nameTables[0] + 24, l.relocationTable);
             return l.nameTables[0] + 24;
         },
         "name string offset"},
        {"empty name", kSkinnedMesh,
         [](Image& i, const MdlLayout& l, std::uint32_t) { Put8(i, l.nameStrings[0][1], 0); return l.nameStrings[0][1]; },
         "mesh name"},
        {"name with byte 127", kSkinnedMesh,
         [](Image& i, const MdlLayout& l, std::uint32_t) {
             // The bad byte is the fourth character, yet the rejection names the start of the
             // string, not the byte.
             Put8(i, l.nameStrings[0][2] + 3, 127);
             return l.nameStrings[0][2];
         },
         "mesh name"},
        {"name with byte 10", kSkinnedMesh,
         [](Image& i, const MdlLayout& l, std::uint32_t) { Put8(i, l.nameStrings[0][0], 10); return l.nameStrings[0][0]; },
         "mesh name"},
        {"skin block offset 0", kSkinnedMesh,
         [](Image& i, const MdlLayout&, std::uint32_t r) { Put32(i, r + 8, 0); return r + 8; }, "skin block offset"},
        {"skin block runs into T", kSkinnedMesh,
         [](Image& i, const MdlLayout& l, std::uint32_t r) { Put32(i, r + 8, l.relocationTable - 7); return r + 8; },
         "skin block offset"},
        {"skin entry count 0", kSkinnedMesh,
         [](Image& i, const MdlLayout& l, std::uint32_t) { Put32(i, l.skinBlocks[0], 0); return l.skinBlocks[0]; },
         "skin entry count"},
        {"skin entry count 257", kSkinnedMesh,
         [](Image& i, const MdlLayout& l, std::uint32_t) { Put32(i, l.skinBlocks[0], 257); return l.skinBlocks[0]; },
         "skin entry count"},
        {"skin entries offset 0", kSkinnedMesh,
         [](Image& i, const MdlLayout& l, std::uint32_t) { Put32(i, l.skinBlocks[0] + 4, 0); return l.skinBlocks[0] + 4; },
         "skin entries offset"},
        {"skin entries end at T", kSkinnedMesh,
         [](Image& i, const MdlLayout& l, std::uint32_t) {
             // The two entries take 128 bytes and so end exactly at T, which is allowed.
             Put32(i, l.skinBlocks[0] + 4, l.relocationTable - 128);
             return 0u;
         },
         nullptr},
        {"skin entries end one byte past T", kSkinnedMesh,
         [](Image& i, const MdlLayout& l, std::uint32_t) {
             // One byte later than the case above: T - 127 + 128 is T + 1. The blame falls on the
             // offset stored at byte 4 of the skin block, not on the entries.
             Put32(i, l.skinBlocks[0] + 4, l.relocationTable - 127);
             return l.skinBlocks[0] + 4;
         },
         "skin entries offset"},
        // The skin block of a format without skinning is never read.
        {"unskinned mesh with a wild skin block offset", kPlainMesh,
         [](Image& i, const MdlLayout&, std::uint32_t r) { Put32(i, r + 8, 0xFFFFFFFF); return 0u; }, nullptr},
        {"unexamined mesh bytes", kSkinnedMesh,
         [](Image& i, const MdlLayout&, std::uint32_t r) {
             // All three fields lie inside the 180-byte record header, the last one in its final
             // four bytes. Extreme values there must not affect the verdict.
             Put32(i, r + 12, 0xFFFFFFFF);
             Put32(i, r + 100, 0xFFFFFFFF);
             Put32(i, r + 176, 0xFFFFFFFF);
             return 0u;
         },
         nullptr},
    };
    // clang-format on
    return changes;
}

class MeshChange : public testing::TestWithParam<Change> {};

// Each case builds its own image and makes a single change, so the verdict can be put down to that
// change and nothing carries over between cases.
TEST_P(MeshChange, DecidesAlone) {
    qelkit::MdlImage built = qelkit::BuildMdl(BaseSpec());
    const std::uint32_t record = built.layout.meshRecords[GetParam().mesh];
    // The edit has to come before RunMesh, and record is taken from the layout beforehand because
    // the patches overwrite bytes in place.
    const std::uint32_t offset = GetParam().apply(built.bytes, built.layout, record);
    const Outcome outcome = RunMesh(built.bytes, built.layout.relocationTable, record);
    ExpectOutcome(outcome, GetParam().field, offset);
    if (outcome.accepted) {
        // None of the accepted changes touches the format code, so the flag still follows from
        // which mesh was checked. This also shows that a wild skin block offset does not make the
        // plain mesh count as skinned.
        EXPECT_EQ(GetParam().mesh == kSkinnedMesh, outcome.skinned);
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, MeshChange, testing::ValuesIn(Changes()), qeltest::CaseName<Change>);

// Establishes that the unmodified image is valid. Without that, a rejection in the other tests
// could come from the fixture and not from the change under test.
TEST(Mesh, BaseMeshesPass) {
    const qelkit::MdlImage built = qelkit::BuildMdl(BaseSpec());
    const std::uint32_t t = built.layout.relocationTable;
    // The header and arrays add up to 180 + 44 + 6 + 72 = 302 bytes and must end at T. If the
    // builder's layout shifts, the cases that rely on an exact fit lose their meaning, and this
    // check says so first.
    EXPECT_EQ(built.layout.meshRecords[kPlainMesh] + 180 + 44 * 1 + 2 * 3 + 24 * 3, t) << "fixture moved";
    const Outcome skinned = RunMesh(built.bytes, t, built.layout.meshRecords[kSkinnedMesh]);
    EXPECT_TRUE(skinned.accepted);
    EXPECT_TRUE(skinned.skinned);
    const Outcome plain = RunMesh(built.bytes, t, built.layout.meshRecords[kPlainMesh]);
    EXPECT_TRUE(plain.accepted);
    EXPECT_FALSE(plain.skinned);
}

// Counts at their limits, with the builder sizing the arrays so they fit.
TEST(Mesh, CountLimits) {
    struct Row {
        const char* name;
        // Applied to the spec before building, unlike Change::apply, which patches finished bytes.
        std::function<void(MeshSpec&)> set;
        // Compared with the rule text of the rejection, where the Change table compares the field
        // name and offset.
        const char* rule;  // null: accepted
    };
    // clang-format off
    const Row rows[] = {
        {"index count 196605", [](MeshSpec& m) { m.indexCount = 196605; }, nullptr},
        {"vertex count 65535", [](MeshSpec& m) { m.vertexCount = 65535; }, nullptr},
        {"44-byte entries 128", [](MeshSpec& m) { m.entries44 = 128; }, nullptr},
        {"128 names", [](MeshSpec& m) { m.nameCount = 128; }, nullptr},
        {"129 names", [](MeshSpec& m) { m.nameCount = 129; }, "name count out of range"},
        {"name of 1 character", [](MeshSpec& m) { m.nameLength = 1; }, nullptr},
        {"name of 63 characters", [](MeshSpec& m) { m.nameLength = 63; }, nullptr},
        {"name of 64 characters", [](MeshSpec& m) { m.nameLength = 64; }, "name not terminated"},
        {"256 skin entries", [](MeshSpec& m) { m.skinEntries = 256; }, nullptr},
        {"257 skin entries", [](MeshSpec& m) { m.skinEntries = 257; }, "skin entry count out of range"},
        {"format 4446", [](MeshSpec& m) { m.format = qelkit::kFormatSkinned52; }, nullptr},
        {"format 338", [](MeshSpec& m) { m.format = qelkit::kFormat32; }, nullptr},
        {"format 594", [](MeshSpec& m) { m.format = qelkit::kFormat40; }, nullptr},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new spec for each row keeps one row's setting from leaking into the next.
        MdlSpec spec = BaseSpec();
        row.set(spec.meshes[kSkinnedMesh]);
        const qelkit::MdlImage built = qelkit::BuildMdl(spec);
        const Outcome outcome =
            RunMesh(built.bytes, built.layout.relocationTable, built.layout.meshRecords[kSkinnedMesh]);
        if (row.rule == nullptr) {
            EXPECT_TRUE(outcome.accepted) << qeltest::Describe(outcome.why);
            // Some rows switch mesh 0 to another format, so the expected flag is worked out from
            // the format and not from the mesh index.
            EXPECT_EQ(qelkit::IsSkinnedFormat(spec.meshes[kSkinnedMesh].format), outcome.skinned);
        } else {
            EXPECT_FALSE(outcome.accepted);
            EXPECT_STREQ(row.rule, outcome.why.rule);
        }
    }
}

// Varies the bound and the record offset over one unchanged image, to pin down which rule rejects
// when the header or the arrays do not fit.
TEST(Mesh, BoundOfTheRecordHeader) {
    const qelkit::MdlImage built = qelkit::BuildMdl(BaseSpec());
    const std::uint32_t r = built.layout.meshRecords[kSkinnedMesh];
    struct Row {
        // Passed to the check in place of T.
        std::uint32_t bound;
        std::uint32_t offset;
        const char* rule;
    };
    // The header is 180 bytes, so a bound of r + 179 cuts off its last byte. The bounds r - 1 and
    // 0 lie below the record: subtracting the offset from them in unsigned arithmetic would wrap
    // to a huge value, and these rows require the ordinary header rejection instead.
    const Row rows[] = {
        {built.layout.relocationTable, 0, "mesh record offset is zero"},
        {r + 179, r, "mesh record header not before table"},
        // The header fits, but no array can: index and vertex counts are at least 1.
        {r + 180, r, "mesh arrays not before table"},
        {r - 1, r, "mesh record header not before table"},
        {0, r, "mesh record header not before table"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rule);
        const Outcome outcome = RunMesh(built.bytes, row.bound, row.offset);
        EXPECT_FALSE(outcome.accepted);
        EXPECT_STREQ(row.rule, outcome.why.rule);
    }
}

// A name's NUL must lie below the bound: "abc" and its NUL sit just below the bound or at it.
TEST(Mesh, NameNulAgainstTheBound) {
    qelkit::MdlImage built = qelkit::BuildMdl(BaseSpec());
    const std::uint32_t t = built.layout.relocationTable;
    // Mesh 1's arrays end at T and are not examined: room for a name that mesh 0 can point at.
    const std::uint32_t q = t - 8;
    PutText(built.bytes, q, "abc");
    Put8(built.bytes, q + 3, 0);
    // Redirects the first name of mesh 0 to the new string; its other names stay where the builder
    // put them.
    Put32(built.bytes, built.layout.nameTables[kSkinnedMesh], q);
    const std::uint32_t record = built.layout.meshRecords[kSkinnedMesh];

    // The bound q + 4 is T - 4, which cuts into mesh 1. That does not matter here, because the
    // check is given mesh 0's record and the rest of its data lies lower.
    const Outcome nulBelow = RunMesh(built.bytes, q + 4, record);
    EXPECT_TRUE(nulBelow.accepted) << qeltest::Describe(nulBelow.why);
    // One byte less puts the NUL at the bound itself, so the search must stop before reading it.
    // The rejection names the start of the string, q.
    const Outcome nulAtBound = RunMesh(built.bytes, q + 3, record);
    ExpectOutcome(nulAtBound, "mesh name", q);
    EXPECT_STREQ("name not terminated", nulAtBound.why.rule);
}

// Reaches the edge from the other side than the Change cases: the counts stay fixed and the bound
// moves down by one byte, which is enough to reject arrays ending exactly at T.
TEST(Mesh, ArraysAgainstTheBound) {
    const qelkit::MdlImage built = qelkit::BuildMdl(BaseSpec());
    const std::uint32_t t = built.layout.relocationTable;
    const std::uint32_t record = built.layout.meshRecords[kPlainMesh];
    EXPECT_TRUE(RunMesh(built.bytes, t, record).accepted);
    const Outcome short1 = RunMesh(built.bytes, t - 1, record);
    ExpectOutcome(short1, "mesh record", record);
    EXPECT_STREQ("mesh arrays not before table", short1.why.rule);
}

// One flag is passed through three calls, as when walking the meshes of a model. The order
// matters: the first plain mesh shows that it is not raised needlessly, the last that it is not
// cleared again.
TEST(Mesh, SkinnedFlagCollectsOverAModel) {
    const qelkit::MdlImage built = qelkit::BuildMdl(BaseSpec());
    const Archive archive{built.bytes.data(), built.layout.relocationTable};
    bool skinned = false;
    // ASSERT is used because a rejected mesh leaves the flag alone, which would make the flag
    // checks that follow meaningless.
    ASSERT_TRUE(qelassets::detail::Mesh(archive, built.layout.meshRecords[kPlainMesh], skinned));
    EXPECT_FALSE(skinned);
    ASSERT_TRUE(qelassets::detail::Mesh(archive, built.layout.meshRecords[kSkinnedMesh], skinned));
    EXPECT_TRUE(skinned);
    ASSERT_TRUE(qelassets::detail::Mesh(archive, built.layout.meshRecords[kPlainMesh], skinned));
    EXPECT_TRUE(skinned) << "a later unskinned mesh lowered the flag";
}

}  // namespace

namespace {

// Byte 127 anywhere in a mesh name of any length up to 63, the last byte before the NUL included.
TEST(Mesh, Byte127AnywhereInAMeshNameIsRejected) {
    for (std::uint32_t length = 1; length <= 63; ++length) {
        qelkit::MdlSpec spec;
        spec.meshes[0].nameLength = length;
        const qelkit::MdlImage built = qelkit::BuildMdl(spec);
        // The untouched image must pass first, so that the rejections below can be blamed on the
        // one changed byte.
        ASSERT_TRUE(qeltest::RunMdl(built.bytes).accepted) << length;
        // The second name of the first mesh, so the check has to go beyond the first table entry.
        const std::uint32_t name = built.layout.nameStrings[0][1];
        for (std::uint32_t at = 0; at < length; ++at) {
            // A new copy for each position. Reusing one image would leave an earlier 127 in place,
            // and that byte would hide a position that is wrongly accepted.
            qelkit::Image image = built.bytes;
            // The loop stops at length - 1, so the NUL stays intact and the name cannot be
            // rejected for lacking one.
            qelkit::Put8(image, name + at, 127);
            EXPECT_FALSE(qeltest::RunMdl(image).accepted) << "length " << length << ", byte " << at;
        }
    }
}

}  // namespace
