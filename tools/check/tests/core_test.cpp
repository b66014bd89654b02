// The core that the command line and the web page share: the menu's wording of a listing and the
// reader's size limits, fed names and sizes directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "plugin/words.h"
#include "tools/check/core/core.h"
#include "kit/qelkit.h"

namespace {

TEST(CheckCore, MenuLabelsOneBytePerWideCharacter) {
    struct Row {
        std::string name;
        std::string label;
    };
    const std::string long120(116, 'w');
    const Row rows[] = {
        {"A.MDL", "A.MDL"},
        {"Wolf~2.mdl", "Wolf?2.mdl"},              // 126 is outside 32..125
        {"big {wolf} }.mdl", "big {wolf} }.mdl"},  // 123 and 125 stay
        {std::string("tab\t.mdl"), "tab?.mdl"},
        {"caf\xc3\xa9.mdl", "caf?.mdl"},            // one accented letter, one unit
        {"\xe6\xbc\xa2.mdl", "?.mdl"},              // a three-byte character, one unit
        {"\xf0\x9f\x90\xba.mdl", "??.mdl"},         // outside the BMP: a surrogate pair, two units
        {"bad\xff\xfe.mdl", "bad??.mdl"},           // bytes that are not UTF-8 count one each
        {"cut\xc3.mdl", "cut?.mdl"},                // a truncated sequence
        {long120 + ".mdl", long120.substr(0, 95)},  // the extension is lost first
        {std::string(94, 'a') + "\xf0\x9f\x90\xba", std::string(94, 'a') + "?"},  // half a pair at the end
    };
    for (const Row& row : rows) {
        EXPECT_EQ(qelcheck::MenuLabel(row.name), row.label) << row.name;
    }
}

TEST(CheckCore, CountsAndListing) {
    std::vector<qelcheck::DirEntry> entries = {
        {"wolf.tex", true}, {"Wolf.MDL", true},  {"pack.mdl", false, true},
        {".mdl", true},     {"a.mdl.bak", true}, {"orphan.TEX", true},
        {"x.mdl", true},    {".tex", true},      {"sub.tex", false, true},
    };
    qelcheck::SortEntries(entries);
    const std::vector<qelcheck::PairNames> pairs = qelcheck::PlanPairs(entries);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].mdlName, "Wolf.MDL");
    EXPECT_TRUE(pairs[0].havePartner);
    EXPECT_EQ(pairs[0].texName, "wolf.tex");
    EXPECT_EQ(pairs[1].mdlName, "x.mdl");
    EXPECT_FALSE(pairs[1].havePartner);
    EXPECT_EQ(pairs[1].wantedTex, "x.tex");
    EXPECT_EQ(qelcheck::TexCount(entries), 2u);
    EXPECT_EQ(qelcheck::CountsLine(600, 3, 512), "ModModels: 600 MDL / 3 TEX (512 listed)");
    EXPECT_EQ(qelcheck::CountsLine(0, 0, 0), "ModModels: 0 MDL / 0 TEX (0 listed)");
}

// The folder's order is the names' byte order, whatever they share: names that begin one another,
// that agree on 7, 8 or 14 bytes, that differ past a long common beginning or only in bytes from
// 0x80, and a folder of names drawn at random from a few letters (so that many share beginnings).
TEST(CheckCore, EntriesSortByNameBytes) {
    std::vector<std::string> names = {
        "a",
        "ab",
        "abcdefg",
        "abcdefgh",
        "abcdefg\x01",
        "abcdefgh\xff",
        "abcdefghijklmn",
        "abcdefghijklmo",
        "abcdefghijklm",
        "model000000.mdl",
        "MODEL000000.TEX",
        "model000001.mdl",
        "\x80",
        "\xff\xfe",
        "b",
        std::string(100, 'w') + "1",
        std::string(100, 'w') + "0",
        std::string(100, 'w'),
        std::string(99, 'w') + "\xc3",
    };
    std::mt19937 random(28);
    std::set<std::string> drawn(names.begin(), names.end());
    const std::string letters = "aAb.\x01\x7f\x80\xff";
    while (drawn.size() < 3000) {
        std::string name(random() % 24, ' ');
        for (char& c : name) c = letters[random() % letters.size()];
        if (!name.empty()) drawn.insert(name);
    }
    names.assign(drawn.begin(), drawn.end());
    std::shuffle(names.begin(), names.end(), random);
    std::vector<qelcheck::DirEntry> entries;
    for (const std::string& name : names) entries.push_back({name, true});
    qelcheck::SortEntries(entries);
    std::sort(names.begin(), names.end());
    ASSERT_EQ(entries.size(), names.size());
    for (std::size_t k = 0; k < names.size(); ++k) ASSERT_EQ(entries[k].name, names[k]) << k;
}

// The limit is 32 * 1024 * 1024 = 33554432 bytes and is itself still allowed; one byte more is
// refused.
TEST(CheckCore, ReaderSizeLimits) {
    EXPECT_EQ(qelcheck::SizeStatus(0), qelcheck::ReadStatus::Empty);
    EXPECT_EQ(qelcheck::SizeStatus(1), qelcheck::ReadStatus::Ok);
    EXPECT_EQ(qelcheck::SizeStatus(33554432), qelcheck::ReadStatus::Ok);
    EXPECT_EQ(qelcheck::SizeStatus(33554433), qelcheck::ReadStatus::TooLarge);
    // Never cut to the low 32 bits.
    EXPECT_EQ(qelcheck::SizeStatus(0x100000001ull), qelcheck::ReadStatus::TooLarge);
}

TEST(CheckCore, RejectionInWholeSentences) {
    qelassets::Rejection why;
    why.rule = "version is not 1";
    why.field = "version";
    why.offset = 4;
    EXPECT_EQ(qelcheck::ExplainRejection("model file", why),
              "The model file fails the check \"version is not 1\". Look at the field \"version\" at byte offset 4 "
              "(0x4) from the start of the file.");
    // Offset 4 reads the same in both bases. 7980 = 0x1F2C does not, so it shows that the number
    // is converted, with upper-case digits.
    why.offset = 0x1F2C;
    EXPECT_NE(qelcheck::ExplainRejection("texture archive", why).find("byte offset 7980 (0x1F2C)"), std::string::npos);
}

}  // namespace

namespace {

qelkit::Image Mdl() { return qelkit::BuildMdl(qelkit::MdlSpec{}).bytes; }

qelkit::Image Tex() { return qelkit::BuildTex(qelkit::TexSpec{}).bytes; }

// The result points into the image and does not own the bytes. Pass a named image that outlives
// the check; a temporary would leave data dangling.
qelcheck::FileBytes Read(const qelkit::Image& image) {
    qelcheck::FileBytes f;
    f.read = qelcheck::ReadStatus::Ok;
    f.data = image.data();
    f.size = image.size();
    return f;
}

// There is no content to point at, so data and size keep their defaults and the status alone
// drives the verdict.
qelcheck::FileBytes NotRead(qelcheck::ReadStatus status) {
    qelcheck::FileBytes f;
    f.read = status;
    return f;
}

TEST(CheckCore, PairStatusLinesAndExplanations) {
    const qelkit::Image mdl = Mdl();
    const qelkit::Image tex = Tex();
    qelkit::Image oldMdl = Mdl();
    qelkit::Put32(oldMdl, 4, 2);
    qelkit::Image noTextures = Tex();
    qelkit::Put32(noTextures, 32, 0);
    const qelcheck::PairNames found{"a.mdl", "a.tex", true, "A.TEX"};
    const qelcheck::PairNames alone{"a.mdl", "a.tex", false, ""};
    const std::string unreadable = kUnreadablePairMessage;
    const std::string refused = kRejectedPairMessage;
    struct Row {
        qelcheck::PairNames names;
        qelcheck::FileBytes mdl;
        qelcheck::FileBytes tex;
        std::string status;
        std::vector<std::string> explain;
    };
    const Row rows[] = {
        {found,
         Read(mdl),
         Read(tex),
         "acceptable: model \"Wolf\", 2 meshes; plain archive",
         {"The model file passed. Internal model name \"Wolf\", 2 meshes.", "A plain texture archive.",
          "The menu would hand this pair to the game's engine."}},
        {alone,
         Read(mdl),
         NotRead(qelcheck::ReadStatus::Missing),
         unreadable,
         {"There is no texture archive named M/a.tex (the game finds it whatever the case of its letters).",
          "The game reads both files before it checks either, so the model was not checked."}},
        {found,
         NotRead(qelcheck::ReadStatus::Empty),
         Read(tex),
         unreadable,
         {"The model file M/a.mdl is empty (0 bytes); the game does not read empty files.",
          "The game reads both files before it checks either, so nothing was checked."}},
        {found,
         Read(oldMdl),
         NotRead(qelcheck::ReadStatus::TooLarge),
         unreadable,
         {"The texture archive M/A.TEX is larger than 33554432 bytes (32 MiB), the most the game reads of one file.",
          "The game reads both files before it checks either, so the model was not checked."}},
        {found,
         Read(mdl),
         NotRead(qelcheck::ReadStatus::NotAFile),
         unreadable,
         {"M/A.TEX is a folder, not a texture archive.",
          "The game reads both files before it checks either, so the model was not checked."}},
        {found,
         Read(oldMdl),
         Read(tex),
         refused,
         {"The model file fails the check \"version is not 1\". Look at the field \"version\" at byte offset 4 (0x4) "
          "from the start of the file.",
          "The texture archive was not checked: the game checks it only after the model passed."}},
        {found,
         Read(mdl),
         Read(noTextures),
         refused,
         {"The model file passed. Internal model name \"Wolf\", 2 meshes.",
          "The texture archive fails the check \"texture count out of range\". Look at the field \"texture count\" at "
          "byte offset 32 (0x20) from the start of the file."}},
    };
    for (const Row& row : rows) {
        const qelcheck::PairOutcome p = qelcheck::JudgePair("M", row.names, row.mdl, row.tex, true);
        EXPECT_EQ(qelcheck::PairStatusLine(p), row.status) << row.explain[0];
        EXPECT_EQ(qelcheck::ExplainPair(p), row.explain) << row.explain[0];
    }
}

TEST(CheckCore, FileStatusLinesAndExplanations) {
    const qelkit::Image tex = Tex();
    const qelkit::Image packed = qelkit::BuildCompressedTex(tex);
    qelkit::Image oldMdl = Mdl();
    qelkit::Put32(oldMdl, 4, 2);
    const qelcheck::MdlVerdict old = qelcheck::JudgeMdlFile(Read(oldMdl), true);
    EXPECT_EQ(qelcheck::FileStatusLine(old), "rejected");
    EXPECT_EQ(qelcheck::ExplainFile("old.mdl", old)[0].find("The model file fails the check \"version is not 1\""), 0u);
    const qelcheck::MdlVerdict empty = qelcheck::JudgeMdlFile(NotRead(qelcheck::ReadStatus::Empty), true);
    EXPECT_EQ(qelcheck::FileStatusLine(empty), "rejected: empty file");
    EXPECT_EQ(qelcheck::ExplainFile("e.mdl", empty),
              std::vector<std::string>{"The model file e.mdl is empty (0 bytes); the game does not read empty files."});
    const qelcheck::TexVerdict form = qelcheck::JudgeTexFile(Read(packed), true);
    EXPECT_EQ(qelcheck::FileStatusLine(form), "acceptable: compressed archive");
    EXPECT_EQ(qelcheck::FileStatusLine(qelcheck::JudgeTexFile(NotRead(qelcheck::ReadStatus::Failed), true)),
              "error: cannot be read");
    EXPECT_EQ(qelcheck::KindOf("x.TEX"), qelcheck::FileKind::Tex);
    EXPECT_EQ(qelcheck::KindOf("x.Mdl"), qelcheck::FileKind::Mdl);
    EXPECT_EQ(qelcheck::KindOf("notes.txt"), qelcheck::FileKind::Other);
    EXPECT_EQ(qelcheck::NotAModelNote("notes.txt"),
              "quenmarl-check: notes.txt: not a folder and not named .mdl or .tex\n");
}

}  // namespace
