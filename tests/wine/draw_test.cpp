// What an open menu draws: the exact calls and values of its lines, the pages of entries,
// the highlight and the status line.

#include <cstring>

#include "tests/wine/fixture.h"
#include "tests/wine/menu_helpers.h"

namespace {

using qtest::DrawnLine;
using qtest::DrawnLines;
using qtest::DrawnTexts;
using qtest::EntryY;
using qtest::TapFrame;
using qtest::TapFrames;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

using qtest::Bits;

class DrawTest : public qtest::MenuTestBase {
protected:
    // Checks the entry lines of the last frame: entries first.. of `labels`, `highlight` the
    // listing index of the highlighted one (-1 for none).
    void ExpectPage(const std::vector<std::string>& labels, std::size_t first, std::size_t count, int highlight) {
        const auto lines = DrawnLines();
        ASSERT_EQ(lines.size(), 6 + count);
        for (std::size_t t = 0; t < count; ++t) {
            const DrawnLine& l = lines[5 + t];
            SCOPED_TRACE("place " + std::to_string(t));
            EXPECT_EQ(l.text, labels.at(first + t));
            EXPECT_EQ(Bits(l.y), Bits(EntryY(static_cast<int>(t))));
            EXPECT_EQ(l.Highlighted(), static_cast<int>(first + t) == highlight);
        }
        EXPECT_EQ(lines.back().text, kInitialStatusLine);
    }
};

TEST_F(DrawTest, FixedLinesWithExactColoursPlacesAndArguments) {
    ASSERT_TRUE(qtest::OpenMenu());
    struct Want {
        const char* text;
        bool highlight;
        float y;
    };
    const Want want[] = {
        {"QUENMARL", false, 0.06f},
        {"Arrows move | ENTER select | F6 close", false, 0.12f},
        {"Behavior: Static", true, 0.17f},
        {"Rescan ModModels", false, 0.22f},
        {"ModModels: 0 MDL / 0 TEX (0 listed)", false, 0.28f},
        {kInitialStatusLine, false, 0.81f},
    };
    const auto lines = DrawnLines();
    ASSERT_EQ(lines.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(want[i].text);
        const DrawnLine& l = lines[i];
        EXPECT_EQ(l.text, want[i].text);
        if (want[i].highlight)
            EXPECT_THAT(l.colour, ElementsAre(160, 255, 130, 255));
        else
            EXPECT_THAT(l.colour, ElementsAre(240, 255, 240, 255));
        EXPECT_EQ(Bits(l.x), Bits(0.055f));
        EXPECT_EQ(Bits(l.y), Bits(want[i].y));
        EXPECT_EQ(Bits(l.sx), Bits(0.6f));
        EXPECT_EQ(Bits(l.sy), Bits(0.6f));
        EXPECT_EQ(l.i0, 0);
        EXPECT_EQ(l.i1, 2);
    }
    EXPECT_EQ(w().CountOf("HostSetTextColour"), 6u) << "one colour call per line, nothing else drawn";

    TapFrame({VK_RETURN});
    EXPECT_EQ(DrawnTexts().at(2), "Behavior: Hunter") << "the same frame shows the toggle";
    TapFrame({VK_DOWN});
    EXPECT_FALSE(DrawnLines().at(2).Highlighted());
    EXPECT_TRUE(DrawnLines().at(3).Highlighted());
}

TEST_F(DrawTest, PagesOfTenFollowTheSelectedEntry) {
    const auto labels = ListModels(25);
    ASSERT_EQ(labels.size(), 25u);
    ASSERT_TRUE(qtest::OpenMenu());
    ExpectPage(labels, 0, 10, 0);
    EXPECT_EQ(DrawnTexts().at(4), "ModModels: 25 MDL / 0 TEX (25 listed)");

    TapFrames(VK_DOWN, 9);  // entry 9, the last line of the first page
    ExpectPage(labels, 0, 10, 9);
    TapFrame({VK_DOWN});  // entry 10 opens the second page on its first line
    ExpectPage(labels, 10, 10, 10);
    TapFrames(VK_DOWN, 10);
    ExpectPage(labels, 20, 5, 20);

    TapFrames(VK_UP, 21);  // back to the rescan row: the first page, no entry highlighted
    ExpectPage(labels, 0, 10, -1);
    EXPECT_TRUE(DrawnLines().at(3).Highlighted());
    TapFrame({VK_UP});
    ExpectPage(labels, 0, 10, -1);
    EXPECT_TRUE(DrawnLines().at(2).Highlighted());
}

TEST_F(DrawTest, UpFromTheBehaviourRowShowsTheLastShortPage) {
    const auto labels = ListModels(23);
    ASSERT_TRUE(qtest::OpenMenu());
    TapFrames(VK_UP, 3);  // first entry -> rescan -> behaviour -> entry 22
    ExpectPage(labels, 20, 3, 22);
}

TEST_F(DrawTest, InitialStatusLineIsShownButNeverReported) {
    ListModels(2);
    ASSERT_TRUE(qtest::OpenMenu());
    TapFrames(VK_DOWN, 3);
    TapFrame({VK_ESCAPE});
    ASSERT_TRUE(qtest::OpenMenu());
    EXPECT_EQ(DrawnTexts().back(), kInitialStatusLine);
    EXPECT_THAT(imports().debug, ElementsAre(kInstalledMessage));
    EXPECT_FALSE(qtest::FileExists(dir + L"\\Quenmarl.log"));
}

// A report made by Enter on an entry (here: the empty level has no hunter template) shows in
// the same frame, stays over closing and rescans, and its log line follows the lines of
// earlier loads of the plug-in.
TEST_F(DrawTest, ReportedStatusLineIsDrawnAtOnceAndLoggedAcrossLoads) {
    constexpr const char* kNoTemplate = "No active hunter template was found in this level.";
    const std::wstring log = dir + L"\\Quenmarl.log";
    qtest::MakeFiles(ModModels(), {L"a.mdl"});
    ASSERT_TRUE(qtest::OpenMenu());
    TapFrame({VK_RETURN});
    EXPECT_EQ(DrawnTexts().back(), kNoTemplate);
    EXPECT_THAT(imports().debug, ElementsAre(kInstalledMessage, kNoTemplate));
    EXPECT_EQ(qtest::ReadFileBytes(log), std::string(kNoTemplate) + "\r\n");
    TapFrame({VK_UP, VK_RETURN});
    TapFrame({VK_ESCAPE});
    ASSERT_TRUE(qtest::OpenMenu());
    EXPECT_EQ(DrawnTexts().back(), kNoTemplate) << "nothing resets the status line";

    dbl::WriteFingerprint();  // the call site of the earlier load points into the freed module
    ASSERT_TRUE(dbl::LoadPlugin(qtest::PluginPath()));
    InstallOrFail();
    ASSERT_TRUE(qtest::OpenMenu());
    EXPECT_EQ(DrawnTexts().back(), kInitialStatusLine) << "a new load starts with the initial text";
    TapFrame({VK_RETURN});
    EXPECT_EQ(qtest::ReadFileBytes(log), std::string(kNoTemplate) + "\r\n" + kNoTemplate + "\r\n");
}

}  // namespace
