// The ModModels listing as the menu shows it: which files count and are listed, their
// labels, the counts line and the search patterns.

#include <filesystem>

#include "tests/wine/fixture.h"
#include "tests/wine/menu_helpers.h"

namespace {

using qtest::DrawnTexts;
using qtest::TapFrame;
using qtest::TapFrames;
using testing::ElementsAre;
using testing::UnorderedElementsAreArray;

class ListingTest : public qtest::MenuTestBase {
protected:
    // The entry lines of the last frame: between the counts line and the status line.
    std::vector<std::string> EntryLines() {
        // With exactly six lines the range is empty. With fewer, begin + 5 would lie past end - 1,
        // so that case returns first. Eight lines give texts[5] and texts[6].
        const auto texts = DrawnTexts();
        if (texts.size() < 6) return {};
        return std::vector<std::string>(texts.begin() + 5, texts.end() - 1);
    }
    // Gives "" when the frame drew fewer than six lines, so a comparison with a counts line fails
    // instead of reading out of range.
    std::string CountsLine() {
        const auto texts = DrawnTexts();
        return texts.size() >= 6 ? texts[4] : std::string();
    }
};

TEST_F(ListingTest, OnlyModelFilesDirectlyInTheFolderAreListedWithPrintableLabels) {
    // 116 letters and the extension make 120 characters; the label expected below stops after 95,
    // before the extension.
    const std::wstring long120 = std::wstring(116, L'L') + L".mdl";
    qtest::MakeFiles(ModModels(), {L"A.MDL", L".mdl", L"model.mdl.bak", L"model.mdlx", L"Wolf~2.mdl", L"Caf\u00e9.mdl",
                                   L"\U0001F600.mdl", long120, L"lonely.mdl", L"t1.tex", L"t2.TEX", L"t3.tex", L".tex",
                                   L"notes.txt"});
    // A folder whose own name matches the search pattern: neither it nor the files in it may
    // count.
    std::filesystem::create_directories(ModModels() + L"\\pack.mdl");
    qtest::MakeFiles(ModModels() + L"\\pack.mdl", {L"inner.mdl", L"inner.tex"});
    qtest::WriteFileBytes(ModModels() + L"\\Hidden.mdl", "x");
    ASSERT_TRUE(SetFileAttributesW((ModModels() + L"\\Hidden.mdl").c_str(),
                                   FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM));

    ASSERT_TRUE(qtest::OpenMenu());
    // The seven are A.MDL, Wolf~2, the accented name, the emoji name, the long name, lonely and
    // Hidden. Bare extensions, .mdl.bak, .mdlx and the folder are left out.
    EXPECT_EQ(CountsLine(), "ModModels: 7 MDL / 3 TEX (7 listed)");
    // The tilde and the accented letter become one '?' each, the emoji two, as it is a surrogate
    // pair of two UTF-16 units.
    const std::vector<std::string> labels = {"A.MDL",      "Wolf?2.mdl", "Caf?.mdl", "??.mdl", std::string(95, 'L'),
                                             "lonely.mdl", "Hidden.mdl"};
    EXPECT_THAT(EntryLines(), UnorderedElementsAreArray(labels));
    // DeleteFileW refuses a read-only file, so the attributes are reset once the checks are done.
    SetFileAttributesW((ModModels() + L"\\Hidden.mdl").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(ListingTest, TextureFilesAloneAreCountedNotListed) {
    qtest::MakeFiles(ModModels(), {L"a.tex", L"b.tex", L"c.tex"});
    ASSERT_TRUE(qtest::OpenMenu());
    EXPECT_EQ(CountsLine(), "ModModels: 0 MDL / 3 TEX (0 listed)");
    EXPECT_TRUE(EntryLines().empty());
    EXPECT_TRUE(qtest::DrawnLines().at(2).Highlighted()) << "nothing listed: the behaviour row";
}

TEST_F(ListingTest, MoreThan512ModelsAreCountedButOnlyTheFirst512Listed) {
    std::vector<std::wstring> names;
    // Counting from 1000 keeps the names equally long, n1000.mdl to n1599.mdl.
    for (int i = 0; i < 600; ++i) names.push_back(L"n" + std::to_wstring(1000 + i) + L".mdl");
    qtest::MakeFiles(ModModels(), names);
    // The expected order comes from the test's own search of the folder, as the system does not
    // promise a sorted one.
    const auto order = qtest::SearchOrder(ModModels());
    ASSERT_EQ(order.size(), 600u);

    ASSERT_TRUE(qtest::OpenMenu());
    EXPECT_EQ(CountsLine(), "ModModels: 600 MDL / 0 TEX (512 listed)");
    // The first entry is row 2, so three Ups pass rows 1 and 0 and end on row 513, which is entry
    // 511.
    TapFrames(VK_UP, 3);  // wraps to the last listed entry, 511, on the page 510..511
    EXPECT_THAT(EntryLines(), ElementsAre(dbl::Narrow(order[510]), dbl::Narrow(order[511])));
    TapFrame({VK_DOWN});
    EXPECT_TRUE(qtest::DrawnLines().at(2).Highlighted()) << "the row after entry 511 is row 0";
}

TEST_F(ListingTest, RescanReflectsRemovalsAndAdditions) {
    qtest::MakeFiles(ModModels(), {L"a.mdl", L"b.mdl", L"c.mdl", L"d.mdl", L"e.mdl", L"a.tex", L"b.tex"});
    ASSERT_TRUE(qtest::OpenMenu());
    EXPECT_EQ(CountsLine(), "ModModels: 5 MDL / 2 TEX (5 listed)");

    for (const wchar_t* gone : {L"b.mdl", L"d.mdl", L"b.tex"}) DeleteFileW((ModModels() + L"\\" + gone).c_str());
    dbl::RunFrame();
    EXPECT_EQ(CountsLine(), "ModModels: 5 MDL / 2 TEX (5 listed)") << "the folder is not watched";

    // Up goes from the first entry to the rescan row, and Enter acts on the row reached in the
    // same frame.
    TapFrame({VK_UP, VK_RETURN});
    EXPECT_EQ(CountsLine(), "ModModels: 3 MDL / 1 TEX (3 listed)");
    EXPECT_THAT(EntryLines(), UnorderedElementsAreArray({"a.mdl", "c.mdl", "e.mdl"}));

    qtest::MakeFiles(ModModels(), {L"f.mdl"});
    TapFrame({VK_ESCAPE});
    ASSERT_TRUE(qtest::OpenMenu());
    EXPECT_EQ(CountsLine(), "ModModels: 4 MDL / 1 TEX (4 listed)") << "every opening lists afresh";
}

TEST_F(ListingTest, AShorterNameInARowUsedBeforeLeavesNoOldTail) {
    qtest::MakeFiles(ModModels(), {L"AVeryMuchLongerName.mdl"});
    ASSERT_TRUE(qtest::OpenMenu());
    ASSERT_THAT(EntryLines(), ElementsAre("AVeryMuchLongerName.mdl"));
    // If the old label's tail stayed in the reused row, it would now read
    // "ab.mdluchLongerName.mdl".
    DeleteFileW((ModModels() + L"\\AVeryMuchLongerName.mdl").c_str());
    qtest::MakeFiles(ModModels(), {L"ab.mdl"});
    TapFrame({VK_UP, VK_RETURN});  // the rescan row
    EXPECT_THAT(EntryLines(), ElementsAre("ab.mdl"));
}

TEST_F(ListingTest, NoFolderListsNothingAndSearchesBothPatterns) {
    ASSERT_TRUE(qtest::OpenMenu());
    EXPECT_EQ(CountsLine(), "ModModels: 0 MDL / 0 TEX (0 listed)");
    EXPECT_THAT(imports().findPatterns, ElementsAre(ModModels() + L"\\*.mdl", ModModels() + L"\\*.tex"));
    EXPECT_EQ(imports().openFinds, 0);
}

TEST_F(ListingTest, SearchFailingMidwayKeepsWhatWasGathered) {
    qtest::MakeFiles(ModModels(), {L"a.mdl", L"b.mdl", L"c.mdl", L"d.mdl", L"a.tex"});
    // FindFirstFileW gives the first model and the first FindNextFileW the second, so the pass
    // ends with 2. The count of 1 uses the failure up there, and the texture pass still finds
    // a.tex.
    imports().findNext.skip = 1;  // the second FindNextFileW of the model pass fails
    imports().findNext.count = 1;
    ASSERT_TRUE(qtest::OpenMenu());
    EXPECT_EQ(CountsLine(), "ModModels: 2 MDL / 1 TEX (2 listed)");
    EXPECT_EQ(EntryLines().size(), 2u);
    EXPECT_EQ(imports().openFinds, 0) << "the search is closed after a failure too";
}

// A ModModels path of `length` characters: 253 makes the pattern exactly 259 long.
TEST_F(ListingTest, PatternThatDoesNotFitSearchesNothing) {
    for (std::size_t length : {253u, 254u}) {
        SCOPED_TRACE(length);
        dbl::WriteFingerprint();  // the call site of the earlier load points into the freed module
        ASSERT_TRUE(dbl::LoadPlugin(qtest::PluginPath()));
        // Records of the pass before are dropped, so that the size check below sees this load's
        // searches alone.
        imports().findPatterns.clear();
        imports().debug.clear();
        // "\ModModels" adds 10 characters, so the folder stops at length - 10. "\*.mdl" then adds
        // 6: 253 gives 259, which with its terminator fills MAX_PATH (260), while 254 gives one
        // too many.
        std::wstring folder = L"C:\\";
        while (folder.size() < length - 10) folder += L'p';
        imports().exePath = folder + L"\\game.exe";
        InstallOrFail();
        ASSERT_TRUE(qtest::OpenMenu());
        EXPECT_EQ(CountsLine(), "ModModels: 0 MDL / 0 TEX (0 listed)");
        if (length == 253) {
            ASSERT_EQ(imports().findPatterns.size(), 2u);
            EXPECT_EQ(imports().findPatterns[0], folder + L"\\ModModels\\*.mdl");
            EXPECT_EQ(imports().findPatterns[0].size(), 259u);
        } else {
            EXPECT_TRUE(imports().findPatterns.empty());
        }
    }
}

}  // namespace
