// A compressed archive inflated and its content judged: every outcome from a kit-made archive
// changed in one place, and a stream that would inflate far past its size field.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "tools/check/core/core.h"
#include "tools/check/models/inflate.h"
#include "kit/qelkit.h"

namespace {

using qelcheck::InflateReport;
using qelkit::Image;

Image Plain() { return qelkit::BuildTex({}).bytes; }

// A compressed archive of `plain` with zlib's own deflate (not stored blocks).
Image Deflated(const Image& plain, std::uint32_t sizeField) {
    // compressBound gives the largest size the stream can need. compress2 then replaces n with the
    // length it wrote, and the resize drops the rest, which would otherwise stand as extra bytes
    // after the stream.
    uLongf n = compressBound(static_cast<uLong>(plain.size()));
    Image z(n);
    EXPECT_EQ(compress2(z.data(), &n, plain.data(), static_cast<uLong>(plain.size()), 9), Z_OK);
    z.resize(n);
    // The archive header is eight bytes: four letters and the inflated size, which sizeField sets
    // freely so that a test can make it disagree with plain. The zlib stream starts at byte 8.
    Image a = {'Z', 'L', 'E', 'Q', 0, 0, 0, 0};
    qelkit::Put32(a, 4, sizeField);
    a.insert(a.end(), z.begin(), z.end());
    return a;
}

// Expects first that the archive passes the outer check as compressed (result 2), so that what the
// tests see is InflateArchive's own verdict on the stream and its content.
InflateReport Inflate(const Image& a) {
    EXPECT_EQ(qelassets::ValidateTextureArchive(a.data(), static_cast<std::uint32_t>(a.size())), 2);
    return qelcheck::InflateArchive(a.data(), a.size());
}

TEST(Inflate, EachOutcomeInWords) {
    const Image plain = Plain();
    const auto m = static_cast<std::uint32_t>(plain.size());
    const Image good = qelkit::BuildCompressedTex(plain);  // stored blocks: 8 + 2 + 5 + data + 4

    // Of the 300 bytes, 8 are the archive header, 2 the zlib header and 5 the stored block's
    // header, which leaves the 285 inflated bytes expected below.
    Image cut(good.begin(), good.begin() + 300);
    Image badType = good;
    badType[10] = 0x07;  // BFINAL set, block type 3: reserved
    Image badLen = good;
    // The stored block's header is its type byte at 10, LEN at 11 and 12 and NLEN at 13 and 14, so
    // this is NLEN's high byte.
    badLen[14] ^= 0x01;  // NLEN no longer the complement of LEN
    Image badCheck = good;
    // The stream ends with its Adler-32, so all the data inflates before the damage shows, at the
    // last compressed byte.
    badCheck.at(badCheck.size() - 1) ^= 0x01;
    Image longer = good;
    // This case and the next change the size field and leave the stream alone: ten bytes too many
    // give WrongSize, a single byte too few gives TooLong.
    qelkit::Put32(longer, 4, m + 10);
    Image shorter = good;
    qelkit::Put32(shorter, 4, m - 1);
    Image version = plain;
    qelkit::Put32(version, 4, 2);
    Image nested = qelkit::BuildCompressedTex(plain);  // a compressed archive inside a compressed one
    // In stored form the archive is 19 bytes longer than plain. Cutting it back to m bytes loses
    // its tail but keeps the magic at the front, which is what the content check refuses.
    nested.resize(m, 0);

    struct Row {
        const char* what;
        Image archive;
        InflateReport::Outcome outcome;
        std::string text;
    };
    const std::string ms = std::to_string(m);
    const Row rows[] = {
        {"sound", good, InflateReport::Ok, ""},
        {"zlib's own deflate", Deflated(plain, m), InflateReport::Ok, ""},
        {"cut to 300 bytes", cut, InflateReport::EndsEarly, "the zlib stream ends early after 285 inflated bytes"},
        {"cut inside the stream header", Image(good.begin(), good.begin() + 14), InflateReport::EndsEarly,
         "the zlib stream ends early after 0 inflated bytes"},
        {"reserved block type", badType, InflateReport::Damaged, "the stream is damaged at compressed byte 10"},
        {"stored lengths disagree", badLen, InflateReport::Damaged, "the stream is damaged at compressed byte 14"},
        {"Adler-32 wrong", badCheck, InflateReport::Damaged,
         "the stream is damaged at compressed byte " + std::to_string(good.size() - 1)},
        {"size field too large", longer, InflateReport::WrongSize,
         "inflates to " + ms + " bytes, the size field says " + std::to_string(m + 10)},
        {"size field too small", shorter, InflateReport::TooLong,
         "inflates to more than the size field's " + std::to_string(m - 1) + " bytes"},
        {"content breaks a rule", qelkit::BuildCompressedTex(version), InflateReport::Breaks,
         "the inflated archive breaks rule version is not 1 (field version at offset 4)"},
        {"content is itself compressed", qelkit::BuildCompressedTex(nested), InflateReport::Breaks,
         "the inflated archive breaks rule magic is not TCDT (field magic at offset 0)"},
    };
    for (const Row& row : rows) {
        const InflateReport r = Inflate(row.archive);
        EXPECT_EQ(r.outcome, row.outcome) << row.what;
        EXPECT_EQ(qelcheck::InflateFailureText(r), row.text) << row.what;
        EXPECT_EQ(qelcheck::InflateFailed(r), row.outcome != InflateReport::Ok) << row.what;
        // No row has bytes after its stream, and the unread rest of a damaged stream must not be
        // counted as such.
        EXPECT_EQ(r.trailing, 0u) << row.what;
    }
}

TEST(Inflate, BytesAfterTheStreamAreCountedNotJudged) {
    Image a = qelkit::BuildCompressedTex(Plain());
    const InflateReport clean = Inflate(a);
    EXPECT_EQ(qelcheck::InflateWarnings(clean), 0);
    // The bytes go after the Adler-32, so the stream is complete before them: the outcome stays Ok
    // and they give a warning.
    a.insert(a.end(), {1, 2, 3});
    const InflateReport r = Inflate(a);
    EXPECT_EQ(r.outcome, InflateReport::Ok);
    EXPECT_EQ(r.trailing, 3u);
    EXPECT_EQ(qelcheck::InflateWarnings(r), 1);
    EXPECT_EQ(qelcheck::InflateTrailingText(r), "3 bytes follow the end of the zlib stream");
    EXPECT_EQ(qelcheck::InflateJson(r),
              ",\"inflated\":{\"ok\":true,\"size\":" + std::to_string(Plain().size()) + ",\"trailing\":3}");
}

// About 64 KiB of input that would inflate to more than 64 MiB stops at the size field plus one.
TEST(Inflate, AStreamFarBeyondItsSizeFieldStopsAtTheBound) {
    // 4096 bytes more than the 64 MiB that the size field will declare, so the stream really goes
    // on past the bound.
    const Image zeros(67108864 + 4096, 0);
    const Image bomb = Deflated(zeros, 67108864);
    EXPECT_LT(bomb.size(), 70000u);
    const InflateReport r = Inflate(bomb);
    EXPECT_EQ(r.outcome, InflateReport::TooLong);
    // One byte past the field is enough to prove the stream too long: 67108864 + 1 here, 1000 + 1
    // below.
    EXPECT_EQ(r.inflated, 67108865u);
    EXPECT_EQ(qelcheck::InflateFailureText(r), "inflates to more than the size field's 67108864 bytes");
    // The same with a small size field: the bound is the field's, not the largest.
    const InflateReport small = Inflate(Deflated(zeros, 1000));
    EXPECT_EQ(small.outcome, InflateReport::TooLong);
    EXPECT_EQ(small.inflated, 1001u);
}

TEST(Inflate, TheFileVerdictKeepsTheMenusAndWarns) {
    const Image good = qelkit::BuildCompressedTex(Plain());
    const Image cut(good.begin(), good.begin() + 300);
    // file points into cut's buffer, so cut must outlive it.
    qelcheck::FileBytes file{qelcheck::ReadStatus::Ok, cut.data(), cut.size()};
    struct Row {
        qelcheck::Options opt;
        qelcheck::Status status;
        std::string out;
    };
    // A cut stream is a warning: the file stays acceptable, and the strict flag, third in the
    // options, turns the status into kRejected without changing the output. The first flag selects
    // JSON.
    const Row rows[] = {
        {{false, false, false},
         qelcheck::kAcceptable,
         "w.tex: acceptable: compressed archive\n"
         "w.tex: warning: the zlib stream ends early after 285 inflated bytes; the game's engine may refuse this "
         "archive\n"},
        {{false, false, true},
         qelcheck::kRejected,
         "w.tex: acceptable: compressed archive\n"
         "w.tex: warning: the zlib stream ends early after 285 inflated bytes; the game's engine may refuse this "
         "archive\n"},
        {{true, false, false},
         qelcheck::kAcceptable,
         "{\"path\":\"w.tex\",\"kind\":\"tex\",\"result\":2,\"form\":\"compressed\",\"inflated\":{\"ok\":false,"
         "\"size\":285,\"trailing\":0,\"why\":\"the zlib stream ends early after 285 inflated bytes\"}}\n"},
        {{true, false, true},
         qelcheck::kRejected,
         "{\"path\":\"w.tex\",\"kind\":\"tex\",\"result\":2,\"form\":\"compressed\",\"inflated\":{\"ok\":false,"
         "\"size\":285,\"trailing\":0,\"why\":\"the zlib stream ends early after 285 inflated bytes\"}}\n"},
    };
    for (const Row& row : rows) {
        std::string out;
        std::string err;
        EXPECT_EQ(qelcheck::CheckTexFile("w.tex", file, row.opt, out, err), row.status);
        EXPECT_EQ(out, row.out);
        EXPECT_EQ(err, "");
    }
    // A sound archive is no warning, with --strict too.
    qelcheck::FileBytes sound{qelcheck::ReadStatus::Ok, good.data(), good.size()};
    std::string out;
    std::string err;
    EXPECT_EQ(qelcheck::CheckTexFile("w.tex", sound, {false, false, true}, out, err), qelcheck::kAcceptable);
    EXPECT_EQ(out, "w.tex: acceptable: compressed archive\n");
    const std::vector<std::string> explain = qelcheck::ExplainFile("w.tex", qelcheck::JudgeTexFile(file, true));
    ASSERT_EQ(explain.size(), 2u);
    EXPECT_EQ(explain[1],
              "Inflated, it fails: the zlib stream ends early after 285 inflated bytes; the game's "
              "engine may refuse this archive.");
}

// The buffer kept between archives grows for a larger one after a smaller one: each archive is
// inflated whole, into room of its own bound (an overflow here writes megabytes past the block).
TEST(Inflate, ALargerArchiveAfterASmallerOneGetsItsRoom) {
    const Image plain = Plain();
    const auto m = static_cast<std::uint32_t>(plain.size());
    struct Row {
        std::uint32_t sizeField;  // zeros of this length, deflated; 0: the kit's plain archive
        InflateReport::Outcome outcome;
    };
    // The order matters. The sizes step up from the small archive to 20 and 30 MiB, drop back, and
    // end one byte above the largest so far, where a buffer kept at 30 MiB would be one byte
    // short.
    const Row rows[] = {
        {0, InflateReport::Ok}, {20u << 20, InflateReport::Breaks},       {30u << 20, InflateReport::Breaks},
        {0, InflateReport::Ok}, {(30u << 20) + 1, InflateReport::Breaks},
    };
    for (const Row& row : rows) {
        const Image archive =
            row.sizeField == 0 ? Deflated(plain, m) : Deflated(Image(row.sizeField, 0), row.sizeField);
        const InflateReport r = Inflate(archive);
        // Zeros do not start with the archive's magic, so those rows end in Breaks, with the whole
        // content inflated.
        EXPECT_EQ(r.outcome, row.outcome) << row.sizeField;
        EXPECT_EQ(r.inflated, row.sizeField == 0 ? m : row.sizeField);
    }
}

TEST(Inflate, TrailingBytesCountedInWords) {
    struct Row {
        std::size_t extra;
        std::string text;
    };
    // 1 and 2 stand on either side of the change from singular to plural.
    const Row rows[] = {
        {0, ""},
        {1, "1 byte follows the end of the zlib stream"},
        {2, "2 bytes follow the end of the zlib stream"},
        {300, "300 bytes follow the end of the zlib stream"},
    };
    for (const Row& row : rows) {
        Image a = qelkit::BuildCompressedTex(Plain());
        a.insert(a.end(), row.extra, 0x55);
        const InflateReport r = Inflate(a);
        EXPECT_EQ(r.trailing, row.extra);
        EXPECT_EQ(qelcheck::InflateTrailingText(r), row.text);
        const std::string sentence = qelcheck::InflateSentence(r);
        // Without extra bytes the text is empty and there is no ending to compare. Otherwise the
        // text stands last in the sentence: the 2 counts the space before it and the full stop
        // after it.
        if (row.extra > 0) {
            EXPECT_EQ(sentence.substr(sentence.size() - row.text.size() - 2), " " + row.text + ".");
        }
    }
}

}  // namespace
