// The core that the command line and the web page share: the menu's wording of a listing and the
// reader's size limits, fed names and sizes directly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core.h"

namespace {

TEST(CheckCore, MenuLabelsOneBytePerWideCharacter) {
    struct Row {
        std::string name;
        std::string label;
    };
    const std::string long120(116, 'w');
    const Row rows[] = {
        {"A.MDL", "A.MDL"},
        {"Wolf~2.mdl", "Wolf?2.mdl"},             // 126 is outside 32..125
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
        {"wolf.tex", true}, {"Wolf.MDL", true}, {"pack.mdl", false}, {".mdl", true},  {"a.mdl.bak", true},
        {"orphan.TEX", true}, {"x.mdl", true},   {".tex", true},      {"sub.tex", false},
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
    why.offset = 0x1F2C;
    EXPECT_NE(qelcheck::ExplainRejection("texture archive", why).find("byte offset 7980 (0x1F2C)"), std::string::npos);
}

}  // namespace
