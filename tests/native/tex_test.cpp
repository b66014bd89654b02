// Texture archive validation, plain and compressed, starting from valid kit archives.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "assets/qelassets.h"
#include "kit/qelkit.h"
#include "tests/native/verdicts.h"

namespace {

using qelkit::Get32;
using qelkit::Image;
using qelkit::Put32;
using qelkit::Put8;
using qelkit::PutText;
using qelkit::TexLayout;
using qelkit::TexSpec;
using qeltest::ExpectBlame;
using qeltest::RunTex;

// Three textures and no relocation padding: the last payload ends exactly at T.
TexSpec BaseSpec() {
    // The rows in Changes() need exactly three textures: they edit `records[1]` and `records[2]`,
    // and they write 2 and 4 as the counts that are one too low and one too high.
    TexSpec spec;
    spec.textures = qelkit::MakeTextures(3);
    return spec;
}

std::uint32_t Last(const TexLayout& l) { return l.records.back(); }

// One edit to a valid archive, with the verdict it should cause. `apply` returns the offset that
// the rejection should name. For the magic that offset really is 0; in the valid rows the 0 is
// only a filler.
struct Change {
    const char* name;
    std::function<std::uint32_t(Image&, const TexLayout&)> apply;
    const char* field;  // null: still valid
};

void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

const std::vector<Change>& Changes() {
    // clang-format off
    static const std::vector<Change> changes = {
        {"neither magic", [](Image& i, const TexLayout&) { PutText(i, 0, "TCDX"); return 0u; }, "magic"},
        {"version 0", [](Image& i, const TexLayout&) { Put32(i, 4, 0); return 4u; }, "version"},
        {"file size field one less", [](Image& i, const TexLayout&) { Put32(i, 8, Get32(i, 8) - 1); return 8u; },
         "file size"},
        {"table offset 43", [](Image& i, const TexLayout&) { Put32(i, 12, 43); return 12u; }, "relocation table offset"},
        {"repeated table offset differs", [](Image& i, const TexLayout&) { Put32(i, 16, 44); return 16u; },
         "relocation table offset, repeated"},
        {"entry count 0", [](Image& i, const TexLayout&) { Put32(i, 20, 0); return 20u; }, "relocation entry count"},
        {"one entry more than the file holds",
         [](Image& i, const TexLayout& l) { Put32(i, 20, l.relocationCount + 1); return 20u; }, "relocation entry count"},
        {"entries not ascending",
         [](Image& i, const TexLayout& l) {
             // Copies the first entry over the second. Two equal entries are already wrong, so the
             // order has to be strictly ascending.
             Put32(i, l.relocationTable + 4, Get32(i, l.relocationTable));
             return l.relocationTable + 4;
         },
         "relocation entry"},
        {"entry T - 3",
         [](Image& i, const TexLayout& l) {
             // An entry is the offset of a 4-byte field, and a field at T - 3 would end at T + 1.
             // Using the last slot keeps the table ascending, so the order rule cannot be what
             // rejects it.
             const std::uint32_t last = l.relocationTable + 4 * (l.relocationCount - 1);
             Put32(i, last, l.relocationTable - 3);
             return last;
         },
         "relocation entry"},
        {"listed field holds T",
         [](Image& i, const TexLayout& l) {
             // Follows the first entry to the field it lists and stores T there. The rejection
             // names the field's own offset, not the slot in the table.
             const std::uint32_t field = Get32(i, l.relocationTable);
             Put32(i, field, l.relocationTable);
             return field;
         },
         "relocated field"},
        {"texture count 0", [](Image& i, const TexLayout&) { Put32(i, 32, 0); return 32u; }, "texture count"},
        {"texture count 4097", [](Image& i, const TexLayout&) { Put32(i, 32, 4097); return 32u; }, "texture count"},
        {"texture count one less",
         [](Image& i, const TexLayout& l) { Put32(i, 32, 2); return l.records[1]; }, "next record"},
        {"texture count one more", [](Image& i, const TexLayout& l) { Put32(i, 32, 4); return Last(l); }, "next record"},
        {"first record 43", [](Image& i, const TexLayout&) { Put32(i, 36, 43); return 36u; },
         "texture list first record"},
        {"last-record field not the last record",
         [](Image& i, const TexLayout& l) { Put32(i, 40, l.records[1]); return 40u; }, "texture list last record"},
        {"first record's previous link not 36",
         [](Image& i, const TexLayout& l) { Put32(i, l.records[0] + 4, 40); return l.records[0] + 4; },
         "previous record"},
        {"record runs into the table",
         [](Image& i, const TexLayout& l) { Put32(i, l.records[0], l.relocationTable - 111); return l.relocationTable - 111; },
         "texture record"},
        {"next record 43",
         [](Image& i, const TexLayout& l) { Put32(i, l.records[1], 43); return l.records[1]; }, "next record"},
        {"name empty", [](Image& i, const TexLayout& l) { Put8(i, l.records[1] + 8, 0); return l.records[1] + 8; },
         "texture name"},
        {"name with byte 127",
         [](Image& i, const TexLayout& l) { Put8(i, l.records[1] + 9, 127); return l.records[1] + 8; }, "texture name"},
        {"name of 31 characters",
         [](Image& i, const TexLayout& l) { PutText(i, l.records[1] + 8, std::string(31, 'n')); return 0u; }, nullptr},
        {"name of 32 non-NUL bytes",
         [](Image& i, const TexLayout& l) { PutText(i, l.records[1] + 8, std::string(32, 'n')); return l.records[1] + 8; },
         "texture name"},
        {"first dimension 0", [](Image& i, const TexLayout& l) { Put32(i, l.records[0] + 72, 0); return l.records[0] + 72; },
         "first dimension"},
        {"first dimension 8193",
         [](Image& i, const TexLayout& l) { Put32(i, l.records[0] + 72, 8193); return l.records[0] + 72; },
         "first dimension"},
        {"second dimension 8193",
         [](Image& i, const TexLayout& l) { Put32(i, l.records[0] + 76, 8193); return l.records[0] + 76; },
         "second dimension"},
        {"second dimension 0",
         [](Image& i, const TexLayout& l) { Put32(i, l.records[2] + 76, 0); return l.records[2] + 76; },
         "second dimension"},
        {"dimensions 8192",
         [](Image& i, const TexLayout& l) { Put32(i, l.records[0] + 72, 8192); Put32(i, l.records[0] + 76, 1); return 0u; },
         nullptr},
        {"payload size 127",
         [](Image& i, const TexLayout& l) { Put32(i, l.records[0] + 104, 127); return l.records[0] + 104; },
         "DDS payload size"},
        {"payload size 128", [](Image& i, const TexLayout& l) { Put32(i, l.records[0] + 104, 128); return 0u; }, nullptr},
        {"payload offset 43",
         [](Image& i, const TexLayout& l) { Put32(i, l.records[0] + 96, 43); return l.records[0] + 96; },
         "DDS payload offset"},
        // The last payload ends exactly at T as built.
        {"last payload one byte longer",
         [](Image& i, const TexLayout& l) { Put32(i, Last(l) + 104, Get32(i, Last(l) + 104) + 1); return Last(l) + 104; },
         "DDS payload size"},
        {"payload magic not DDS",
         [](Image& i, const TexLayout& l) { Put8(i, l.payloads[1] + 3, 'X'); return l.payloads[1]; }, "DDS payload"},
        {"unexamined record and header bytes",
         [](Image& i, const TexLayout& l) {
             // None of these words has a rule. The one at +40 comes right after the 32-byte name,
             // the one at +108 is the last of the 112-byte record, and the one at +4 of the
             // payload follows the DDS magic.
             Put32(i, 24, 0xFFFFFFFF);
             Put32(i, l.records[0] + 40, 0xFFFFFFFF);
             Put32(i, l.records[0] + 100, 0xFFFFFFFF);
             Put32(i, l.records[0] + 108, 0xFFFFFFFF);
             Put32(i, l.payloads[0] + 4, 0xFFFFFFFF);
             return 0u;
         },
         nullptr},
    };
    // clang-format on
    return changes;
}

class TexChange : public testing::TestWithParam<Change> {};

// Builds a fresh archive for each row, applies the one edit and runs the whole validation. The
// layout keeps the positions from before the edit, which is why the edits can return offsets taken
// from it.
TEST_P(TexChange, DecidesAlone) {
    qelkit::TexImage built = qelkit::BuildTex(BaseSpec());
    const std::uint32_t offset = GetParam().apply(built.bytes, built.layout);
    const qeltest::TexVerdict verdict = RunTex(built.bytes);
    // The result is 0 for a rejection, 1 for a valid plain archive and 2 for a valid compressed
    // one. Comparing with 1 means that a plain archive taken for a compressed one does not count
    // as accepted.
    ExpectBlame(verdict, verdict.result == 1, GetParam().field, offset);
}

INSTANTIATE_TEST_SUITE_P(Rules, TexChange, testing::ValuesIn(Changes()), qeltest::CaseName<Change>);

TEST(Tex, PlainArchives) {
    const qelkit::TexImage base = qelkit::BuildTex(BaseSpec());
    // The last payload is 128 bytes of DDS magic and header plus 64 bytes of data. If it no longer
    // ended at T, the row that makes it one byte longer would stop testing the exact limit.
    EXPECT_EQ(base.layout.payloads.back() + 128 + 64, base.layout.relocationTable) << "fixture moved";
    EXPECT_EQ(1, RunTex(base.bytes).result);

    // A relocation table with 100 entries and 16 extra bytes must be as valid as the tight base
    // archive.
    TexSpec padded = BaseSpec();
    padded.relocationEntries = 100;
    padded.trailingBytes = 16;
    EXPECT_EQ(1, RunTex(qelkit::BuildTex(padded).bytes).result);

    TexSpec one;
    one.textures = qelkit::MakeTextures(1);
    EXPECT_EQ(1, RunTex(qelkit::BuildTex(one).bytes).result);

    // 4096 is the largest texture count allowed; the row with 4097 in Changes() covers the other
    // side of the limit.
    TexSpec full;
    full.textures = qelkit::MakeTextures(4096);
    EXPECT_EQ(1, RunTex(qelkit::BuildTex(full).bytes).result);
}

// Offset fields need not be listed in the relocation table; unlisted, they can point at or past T.
TEST(Tex, UnlistedPayloadOffsets) {
    TexSpec spec = BaseSpec();
    // A listed field that holds T or more is already rejected as a relocated field. Leaving the
    // links out of the table lets these values reach the payload checks.
    spec.listLinks = false;
    // The table still needs one entry, because an entry count of 0 is rejected.
    spec.relocationEntries = 1;
    const qelkit::TexImage built = qelkit::BuildTex(spec);
    EXPECT_EQ(1, RunTex(built.bytes).result);
    const std::uint32_t t = built.layout.relocationTable;
    const std::uint32_t field = built.layout.records[0] + 96;
    const std::uint32_t size = built.layout.records[0] + 104;
    struct Row {
        std::uint32_t payload;
        const char* field;
        std::uint32_t offset;
    };
    // The offset and the size are blamed separately. An offset of T passes its own check but
    // leaves no room, so the size is named; T + 1 is rejected as an offset. At T - 191 there are
    // 191 bytes left for a payload of 192.
    const Row rows[] = {
        {t + 1, "DDS payload offset", field},
        {0xFFFFFFFF, "DDS payload offset", field},
        {t, "DDS payload size", size},
        // The payload is 192 bytes: one byte too many for this place.
        {t - 191, "DDS payload size", size},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.payload);
        Image image = built.bytes;
        Put32(image, field, row.payload);
        const qeltest::TexVerdict verdict = RunTex(image);
        ExpectBlame(verdict, verdict.result != 0, row.field, row.offset);
    }
}

TEST(Tex, ImageLengthRules) {
    const Image image = qelkit::BuildTex(BaseSpec()).bytes;
    const auto size = static_cast<std::uint32_t>(image.size());
    // 43 zero bytes with a correct magic, one byte short of the 44-byte header. The magic rules
    // out a rejection for that reason.
    Image short43(43, 0);
    PutText(short43, 0, "TCDT");
    // The null image comes with a plausible length, so the pointer itself has to be checked. Three
    // bytes cannot hold the magic, and an image cut by one byte no longer matches the file size
    // stored at offset 8.
    const qeltest::TexVerdict rows[] = {
        RunTex(nullptr, size),
        RunTex(image.data(), 3),
        RunTex(image.data(), size - 1),
        RunTex(short43),
    };
    for (const qeltest::TexVerdict& verdict : rows) {
        EXPECT_EQ(0, verdict.result) << qeltest::Describe(verdict.why);
    }
}

// Builds the start of a compressed archive: the magic, the inflated size at 4 and the two zlib
// header bytes at 8 and 9. The rest stays zero and is not a real stream. `length` must be at least
// 10, because the last two writes are not checked.
Image Compressed(std::uint32_t length, std::uint32_t inflatedSize, std::uint8_t cmf, std::uint8_t flg) {
    Image image(length, 0);
    PutText(image, 0, "ZLEQ");
    Put32(image, 4, inflatedSize);
    image[8] = cmf;
    image[9] = flg;
    return image;
}

TEST(Tex, CompressedHeader) {
    struct Row {
        const char* name;
        Image image;
        // 2 when the image is accepted as compressed, 0 when it is rejected.
        std::int32_t want;
    };
    // In zlib, CMF * 256 + FLG must be a multiple of 31: 0x789C is 30876 = 31 * 996, and 0x789D
    // leaves a remainder of 1. The other bad pairs satisfy this, so each fails for its own reason:
    // 0x78BB (31 * 997) has the dictionary bit set, 0x881C (31 * 1124) has window info above 7,
    // and 0x7918 (31 * 1000) does not use method 8. The size field may range from 44 to 2^26, both
    // included.
    const Row rows[] = {
        {"14 bytes", Compressed(14, 1000, 0x78, 0x9C), 2},
        {"13 bytes (judged as plain)", Compressed(13, 1000, 0x78, 0x9C), 0},
        {"size field 43", Compressed(14, 43, 0x78, 0x9C), 0},
        {"size field 44", Compressed(14, 44, 0x78, 0x9C), 2},
        {"size field 2^26", Compressed(14, 0x4000000, 0x78, 0x9C), 2},
        {"size field 2^26 + 1", Compressed(14, 0x4000001, 0x78, 0x9C), 0},
        {"78 9C", Compressed(14, 1000, 0x78, 0x9C), 2},
        {"78 DA", Compressed(14, 1000, 0x78, 0xDA), 2},
        {"78 01", Compressed(14, 1000, 0x78, 0x01), 2},
        {"08 1D (smallest window)", Compressed(14, 1000, 0x08, 0x1D), 2},
        {"78 9D (check value)", Compressed(14, 1000, 0x78, 0x9D), 0},
        {"78 BB (preset dictionary)", Compressed(14, 1000, 0x78, 0xBB), 0},
        {"88 1C (window info 8)", Compressed(14, 1000, 0x88, 0x1C), 0},
        {"79 18 (method 9)", Compressed(14, 1000, 0x79, 0x18), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.want, RunTex(row.image).result);
    }
}

TEST(Tex, CompressedRejectionNamesTheField) {
    struct Row {
        Image image;
        const char* field;
        std::uint32_t offset;
    };
    // A wrong window is blamed on CMF at offset 8. The dictionary bit and the check value are both
    // blamed on FLG at offset 9, although the check value covers both bytes.
    const Row rows[] = {
        {Compressed(14, 43, 0x78, 0x9C), "size", 4},
        {Compressed(14, 1000, 0x88, 0x1C), "zlib CMF", 8},
        {Compressed(14, 1000, 0x78, 0xBB), "zlib FLG", 9},
        {Compressed(14, 1000, 0x78, 0x9D), "zlib FLG", 9},
        // Too short for the compressed form: the plain checks reject it.
        {Compressed(13, 1000, 0x78, 0x9C), "file", 0},
    };
    for (const Row& row : rows) {
        const qeltest::TexVerdict verdict = RunTex(row.image);
        ExpectBlame(verdict, verdict.result != 0, row.field, row.offset);
    }
}

TEST(Tex, OversizedCompressedMagicIsJudgedAsPlain) {
    // One byte more than 2^26, so the buffer takes about 64 MiB. The header itself is valid, which
    // leaves the length as the only reason for a rejection.
    Image image = Compressed(0x4000001, 1000, 0x78, 0x9C);
    const qeltest::TexVerdict verdict = RunTex(image);
    EXPECT_EQ(0, verdict.result);
    EXPECT_STREQ("file size out of range", verdict.why.rule);
    // The same buffer passed with a length of exactly 2^26 is accepted as compressed, so that
    // limit is inclusive.
    EXPECT_EQ(2, RunTex(image.data(), 0x4000000).result);
}

TEST(Tex, CompressedBodyIsNotExamined) {
    const Image plain = qelkit::BuildTex(BaseSpec()).bytes;
    Image archive = qelkit::BuildCompressedTex(plain);
    EXPECT_EQ(2, RunTex(archive).result);
    // Starts at 10, just after the two zlib header bytes, and overwrites the whole stream up to
    // its end. The archive is still accepted, so a result of 2 says nothing about whether the body
    // can be inflated.
    for (std::size_t i = 10; i < archive.size(); ++i) {
        archive[i] = 0xFF;
    }
    EXPECT_EQ(2, RunTex(archive).result);
}

TEST(Tex, RejectionNamesTheRule) {
    qelkit::TexImage built = qelkit::BuildTex(BaseSpec());
    Put32(built.bytes, 32, 4);
    qelassets::Rejection why;
    EXPECT_EQ(
        0, qelassets::ValidateTextureArchive(built.bytes.data(), static_cast<std::uint32_t>(built.bytes.size()), &why));
    EXPECT_STREQ("texture list shorter than texture count", why.rule);
    EXPECT_STREQ("next record", why.field);
    EXPECT_EQ(built.layout.records.back(), why.offset);
    EXPECT_EQ(0, qelassets::ValidateTextureArchive(built.bytes.data(), static_cast<std::uint32_t>(built.bytes.size()),
                                                   nullptr));
}

TEST(Tex, EveryByteFlipKeepsTheContract) {
    const Image base = qelkit::BuildTex(BaseSpec()).bytes;
    for (std::uint32_t at = 0; at < base.size(); ++at) {
        // The masks flip the lowest bit, the highest bit and all bits of a byte, which gives small
        // steps, large jumps and the complement.
        for (const std::uint8_t mask : {std::uint8_t{0x01}, std::uint8_t{0x80}, std::uint8_t{0xFF}}) {
            Image image = base;
            image[at] ^= mask;
            (void)RunTex(image);
            // No verdict is expected here, since many flips leave the archive valid; only failures
            // recorded during the run count. Stopping at the first one keeps the byte and mask
            // that caused it in the message.
            if (testing::Test::HasFailure()) {
                FAIL() << "at byte " << at << " mask " << int{mask};
            }
        }
    }
}

}  // namespace

namespace {

// A record or payload offset near 2^32 wraps when its length is added; each bound is a
// subtraction, so the archive is rejected at that field.
TEST(Tex, OffsetsThatWrapAreRejectedAtEveryBound) {
    TexSpec spec = BaseSpec();
    // With the links unlisted, the huge values below are not caught as relocated fields and reach
    // the bound checks under test.
    spec.listLinks = false;
    spec.relocationEntries = 8;
    const qelkit::TexImage base = qelkit::BuildTex(spec);
    // The archive must be valid before the edits, or the rejections below would prove nothing.
    ASSERT_NE(0, RunTex(base.bytes).result);
    const TexLayout& l = base.layout;
    struct Row {
        const char* what;
        std::uint32_t field;  // where the value goes
        std::uint32_t value;
        const char* blamed;
        std::uint32_t offset;
    };
    // Adding the length would make these values look small: 0xFFFFFFA0 + 112 wraps to 0x10, and
    // 0xFFFFFFF0 + 192 wraps to 0xB0, both far below T. A bad record offset is reported as the
    // offset itself, while a bad payload value is reported at the field that holds it.
    const Row rows[] = {
        {"first record (112 bytes)", 36, 0xFFFFFFA0, "texture record", 0xFFFFFFA0},
        {"next record (112 bytes)", l.records[0], 0xFFFFFFA0, "texture record", 0xFFFFFFA0},
        {"payload offset", l.records[0] + 96, 0xFFFFFFF0, "DDS payload offset", l.records[0] + 96},
        {"payload size", l.records[0] + 104, 0xFFFFFFF0, "DDS payload size", l.records[0] + 104},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Image image = base.bytes;
        Put32(image, row.field, row.value);
        const qeltest::TexVerdict verdict = RunTex(image);
        ExpectBlame(verdict, verdict.result != 0, row.blamed, row.offset);
    }
}

// Byte 127 anywhere in a texture name of any length, the last byte before the NUL included.
TEST(Tex, Byte127AnywhereInATextureNameIsRejected) {
    const qelkit::TexImage base = qelkit::BuildTex(BaseSpec());
    const std::uint32_t name = base.layout.records[1] + 8;
    // The name field has 32 bytes including the NUL, so 31 is the longest valid name.
    for (std::uint32_t length = 1; length <= 31; ++length) {
        Image valid = base.bytes;
        // Writes all 32 bytes, so nothing of the builder's own name is left behind the new NUL.
        for (std::uint32_t i = 0; i < 32; ++i) qelkit::Put8(valid, name + i, i < length ? 't' : 0);
        // The name without the byte 127 has to pass first, so that the rejections below can only
        // come from that byte.
        ASSERT_NE(0, RunTex(valid).result) << length;
        for (std::uint32_t at = 0; at < length; ++at) {
            // Starts again from the valid name for each position, so a single byte differs in each
            // of the 1 + 2 + ... + 31 = 496 images.
            Image image = valid;
            qelkit::Put8(image, name + at, 127);
            EXPECT_EQ(0, RunTex(image).result) << "length " << length << ", byte " << at;
        }
    }
}

}  // namespace
