// The menu's keys and state: opening, closing, the foreground and player rules, moving and
// acting on rows. Every case is driven through the keyboard model and read back from what
// the frame drew.

#include <functional>

#include "tests/wine/fixture.h"
#include "tests/wine/menu_helpers.h"

namespace {

using qtest::DrawnTexts;
using qtest::HighlightedTexts;
using qtest::MenuDrawn;
using qtest::TapFrame;
using qtest::TapFrames;
using testing::Contains;
using testing::ElementsAre;
using testing::Not;

// The two texts of the behaviour row, row 0. The rescan row is row 1, and listed entry i is row i
// + 2.
constexpr const char* kStatic = "Behavior: Static";
constexpr const char* kHunter = "Behavior: Hunter";
constexpr const char* kRescan = "Rescan ModModels";

// The six keys that act only while the menu is open.
constexpr int kMenuKeys[] = {VK_ESCAPE, VK_RETURN, VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN};

class MenuTest : public qtest::MenuTestBase {
protected:
    // The keyboard model the plug-in polls. Press holds a key until Release, while Tap is down and
    // up again between two polls.
    dbl::Keyboard& keys() { return imports().keys; }

    // The one highlighted line of the last frame, or "" when none or several are.
    std::string Selected() {
        const auto h = HighlightedTexts();
        // Two highlighted lines give "" as well, so a comparison with a row's text also proves
        // that no other row is lit.
        return h.size() == 1 ? h[0] : std::string();
    }

    // One rescan searches for *.mdl and then *.tex, so it adds 2 here.
    std::size_t Searches() { return imports().findPatterns.size(); }

    // F6 is left out of the sum because it is polled even while the menu is closed.
    std::uint32_t MenuKeyQueries() {
        std::uint32_t n = 0;
        for (int vk : kMenuKeys) n += keys().queries[vk];
        return n;
    }
};

TEST_F(MenuTest, OpeningSelectsTheFirstEntryOrTheBehaviourRow) {
    ASSERT_TRUE(qtest::OpenMenu());
    EXPECT_EQ(Selected(), kStatic) << "nothing listed: the behaviour row";
    TapFrame({VK_F6});
    EXPECT_FALSE(MenuDrawn()) << "F6 closes";

    // The models are made while the menu is closed; the next opening lists them and moves the
    // selection from the behaviour row to row 2.
    const auto labels = ListModels(3);
    ASSERT_EQ(labels.size(), 3u);
    ASSERT_TRUE(qtest::OpenMenu());
    EXPECT_EQ(Selected(), labels[0]) << "a listing selects its first entry";
}

TEST_F(MenuTest, HeldF6TogglesOnceUntilSeenUpAgain) {
    keys().Press(VK_F6);
    // The first frame opens the menu. If a held key toggled in each frame, the menu would be gone
    // again in the second.
    for (int i = 0; i < 4; ++i) {
        dbl::RunFrame();
        EXPECT_TRUE(MenuDrawn()) << "frame " << i;
    }
    keys().Release(VK_F6);
    // This frame lets the plug-in see F6 up; without it the next Press would look like the same
    // hold.
    dbl::RunFrame();
    EXPECT_TRUE(MenuDrawn());
    keys().Press(VK_F6);
    dbl::RunFrame();
    EXPECT_FALSE(MenuDrawn());
    EXPECT_EQ(Searches(), 2u) << "one opening, one rescan of two searches";
}

// Down goes to entry 1, then three Ups pass entry 0 and the rescan row to the behaviour row. There
// Right, Left and Enter each invert the behaviour: Hunter, Static, Hunter.
TEST_F(MenuTest, TapsBetweenTwoFramesCountForEveryKey) {
    const auto labels = ListModels(3);
    TapFrame({VK_F6});
    EXPECT_EQ(Selected(), labels[0]);
    TapFrame({VK_DOWN});
    EXPECT_EQ(Selected(), labels[1]);
    TapFrame({VK_UP});
    TapFrame({VK_UP});
    TapFrame({VK_UP});
    EXPECT_EQ(Selected(), kStatic);
    TapFrame({VK_RIGHT});
    EXPECT_EQ(Selected(), kHunter);
    TapFrame({VK_LEFT});
    EXPECT_EQ(Selected(), kStatic);
    TapFrame({VK_RETURN});
    EXPECT_EQ(Selected(), kHunter);
    TapFrame({VK_ESCAPE});
    EXPECT_FALSE(MenuDrawn());
}

TEST_F(MenuTest, F6WithoutTheHostInFrontIsUsedUp) {
    for (dbl::Front elsewhere : {dbl::Front::Other, dbl::Front::None}) {
        SCOPED_TRACE(elsewhere == dbl::Front::Other ? "another process in front" : "no foreground window");
        imports().front = elsewhere;
        // F6 is polled in this frame although the host is not in front, and that poll takes the
        // tap, so nothing is left when the host returns.
        TapFrame({VK_F6});
        EXPECT_FALSE(MenuDrawn());
        imports().front = dbl::Front::Host;
        dbl::RunFrame();
        EXPECT_FALSE(MenuDrawn()) << "a tap made elsewhere is gone";

        // The same with a hold: the press is first seen elsewhere, so it is no new press once the
        // host is in front.
        imports().front = elsewhere;
        keys().Press(VK_F6);
        dbl::RunFrame();
        imports().front = dbl::Front::Host;
        dbl::RunFrame();
        dbl::RunFrame();
        EXPECT_FALSE(MenuDrawn()) << "F6 still held from elsewhere does nothing";
        keys().Release(VK_F6);
        // F6 has to be seen up in one frame before the next press counts as new.
        dbl::RunFrame();
        keys().Press(VK_F6);
        dbl::RunFrame();
        EXPECT_TRUE(MenuDrawn()) << "released and pressed again";
        // Leaves F6 up and the menu closed, as the next pass of the loop expects.
        keys().Release(VK_F6);
        TapFrame({VK_ESCAPE});
        ASSERT_FALSE(MenuDrawn());
    }
}

TEST_F(MenuTest, OpenMenuWithoutTheHostInFrontIsDrawnAndIgnoresEveryKey) {
    const auto labels = ListModels(3);
    ASSERT_TRUE(qtest::OpenMenu());
    // Moves off the first entry, so that a key acting by mistake, or a rescan, would show as a
    // changed selection.
    TapFrame({VK_DOWN});
    const auto before = DrawnTexts();
    const std::uint32_t queries = MenuKeyQueries();
    const std::size_t searches = Searches();

    imports().front = dbl::Front::Other;
    // The seven keys cover closing, toggling, moving, inverting and acting; a reaction to one of
    // them would change the texts, the selection or a count.
    TapFrame({VK_ESCAPE, VK_F6, VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT, VK_RETURN});
    EXPECT_EQ(DrawnTexts(), before);
    EXPECT_EQ(Selected(), labels[1]);
    EXPECT_EQ(MenuKeyQueries(), queries) << "only F6 is polled while the host is not in front";
    EXPECT_EQ(Searches(), searches);
    imports().front = dbl::Front::None;
    dbl::RunFrame();
    EXPECT_EQ(DrawnTexts(), before);
}

TEST_F(MenuTest, NoPlayerClosesTheMenuAndItDoesNotReopenByItself) {
    ASSERT_TRUE(qtest::OpenMenu());
    // A null player closes the open menu in the next frame, without a key.
    qtest::SetPlayer(nullptr);
    dbl::RunFrame();
    EXPECT_FALSE(MenuDrawn());
    // The F6 poll happens without a player too, so this tap is spent here and cannot open the menu
    // once the player is back.
    TapFrame({VK_F6});
    EXPECT_FALSE(MenuDrawn()) << "F6 without a player does nothing";
    qtest::SetPlayer(qtest::TestPlayer());
    for (int i = 0; i < 3; ++i) {
        dbl::RunFrame();
        EXPECT_FALSE(MenuDrawn()) << "the F6 press without a player is used up";
    }
    EXPECT_TRUE(qtest::OpenMenu());
}

TEST_F(MenuTest, PlayerChangeKeepsTheOpenMenuItsListingSelectionAndBehaviour) {
    const auto labels = ListModels(3);
    ASSERT_TRUE(qtest::OpenMenu());
    // Two Ups reach the behaviour row and Left turns it to Hunter. Three Downs then pass the
    // rescan row and entry 0 to entry 1, so listing, selection and behaviour all differ from a
    // fresh menu.
    TapFrame({VK_UP});
    TapFrame({VK_UP});
    TapFrame({VK_LEFT});
    TapFrame({VK_DOWN});
    TapFrame({VK_DOWN});
    TapFrame({VK_DOWN});
    const auto before = DrawnTexts();
    ASSERT_THAT(before, Contains(kHunter));
    ASSERT_EQ(Selected(), labels[1]);
    const std::size_t searches = Searches();

    // The menu was opened with player 0, so each step changes the pointer, and the last returns to
    // a player seen before.
    for (int which : {1, 2, 1}) {
        qtest::SetPlayer(qtest::TestPlayer(which));
        dbl::RunFrame();
        EXPECT_EQ(DrawnTexts(), before) << "player " << which;
        EXPECT_EQ(Selected(), labels[1]);
    }
    EXPECT_EQ(Searches(), searches) << "a player change does not rescan";

    // Reopening lists afresh and selects the first entry again; the behaviour is the part that
    // survives a closing.
    TapFrame({VK_ESCAPE});
    ASSERT_TRUE(qtest::OpenMenu());
    EXPECT_THAT(DrawnTexts(), Contains(kHunter)) << "closing keeps the behaviour";
}

// With n models there are n + 2 rows. A case starts on row 2 when something is listed and on row 0
// when nothing is.
struct MoveCase {
    const char* what;
    int models;
    std::vector<std::vector<int>> frames;  // keys tapped in each frame after opening
    int row;                               // the row then selected
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of its raw bytes.
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.what; }

class MenuMoveTest : public MenuTest, public testing::WithParamInterface<MoveCase> {};

TEST_P(MenuMoveTest, SelectsTheRow) {
    const MoveCase& c = GetParam();
    const auto labels = ListModels(c.models);
    ASSERT_TRUE(qtest::OpenMenu());
    // Keys in one inner list are tapped before the same frame, so {{VK_UP, VK_DOWN}} is one step
    // with two keys and {{VK_UP}, {VK_DOWN}} is two steps.
    for (const auto& frame : c.frames) {
        for (int vk : frame) keys().Tap(vk);
        dbl::RunFrame();
    }
    // Rows from 2 on are entries. at() throws for a row beyond the listing, so a wrong case fails
    // instead of reading past the labels.
    const std::string expected = c.row == 0 ? kStatic : c.row == 1 ? kRescan : labels.at(c.row - 2);
    EXPECT_EQ(Selected(), expected);
    EXPECT_EQ(Searches(), 2u) << "moving never rescans";
}

// With three models the rows are 0 to 4: three Ups go 2, 1, 0, 4 and three Downs 3, 4, 0. With
// none there are just rows 0 and 1, so Up and Down both lead from one to the other. Up and Down
// tapped together end on row 1, so Up wins; cancelling out would leave row 2. The names must be
// unique and made of letters, digits and underscores, as GoogleTest builds test names from them.
INSTANTIATE_TEST_SUITE_P(
    WrapAround, MenuMoveTest,
    testing::Values(MoveCase{"empty_down", 0, {{VK_DOWN}}, 1},
                    MoveCase{"empty_down_down", 0, {{VK_DOWN}, {VK_DOWN}}, 0}, MoveCase{"empty_up", 0, {{VK_UP}}, 1},
                    MoveCase{"empty_up_up", 0, {{VK_UP}, {VK_UP}}, 0}, MoveCase{"up_from_first_entry", 3, {{VK_UP}}, 1},
                    MoveCase{"up_from_row_0_to_last_entry", 3, {{VK_UP}, {VK_UP}, {VK_UP}}, 4},
                    MoveCase{"down_from_last_entry_to_row_0", 3, {{VK_DOWN}, {VK_DOWN}, {VK_DOWN}}, 0},
                    MoveCase{"up_and_down_together_move_up", 3, {{VK_UP, VK_DOWN}}, 1},
                    MoveCase{"left_and_right_move_nothing", 3, {{VK_LEFT}, {VK_RIGHT}, {VK_UP}, {VK_RIGHT}}, 1}),
    [](const testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.what); });

TEST_F(MenuTest, DownHeldWithUpIsStillRemembered) {
    const auto labels = ListModels(3);
    ASSERT_TRUE(qtest::OpenMenu());
    // Both keys go down before the same frame: Up moves from entry 0 to the rescan row and Down is
    // not acted on.
    keys().Press(VK_UP);
    keys().Press(VK_DOWN);
    dbl::RunFrame();
    EXPECT_EQ(Selected(), kRescan);
    // Down stays held. If its press had not been noted in the frame that Up won, it would count
    // now and move the selection back to entry 0.
    keys().Release(VK_UP);
    dbl::RunFrame();
    dbl::RunFrame();
    EXPECT_EQ(Selected(), kRescan) << "Down was down at the frame where Up won";
}

TEST_F(MenuTest, KeysTogetherActOnceOnTheRowReachedByTheMove) {
    const auto labels = ListModels(2);
    ASSERT_TRUE(qtest::OpenMenu());

    // Added after the opening, so a count of 3 can only come from a new rescan.
    qtest::MakeFiles(ModModels(), {L"c.mdl"});
    // The move is applied before the action. The other order would put Enter on entry 0 and not
    // rescan. The opening made 2 searches and this rescan 2 more.
    TapFrame({VK_UP, VK_RETURN});  // entry 0 -> rescan row, then Enter there
    EXPECT_EQ(Searches(), 4u) << "Enter on the rescan row reached by Up rescans";
    EXPECT_THAT(DrawnTexts(), Contains("ModModels: 3 MDL / 0 TEX (3 listed)"));
    EXPECT_EQ(HighlightedTexts().size(), 1u) << "the rescan selects the first entry";
    EXPECT_THAT(HighlightedTexts(), Not(Contains(kRescan)));

    // The rescan put the selection back on the first entry, so one Up leads to the rescan row
    // again.
    TapFrame({VK_UP});
    TapFrame({VK_UP, VK_RETURN});  // rescan row -> behaviour row, then Enter there
    EXPECT_EQ(Selected(), kHunter);
    // If each key inverted on its own, the two would cancel out and the row would still say
    // Hunter.
    TapFrame({VK_LEFT, VK_RETURN});
    EXPECT_EQ(Selected(), kStatic) << "Left and Enter invert once";
    TapFrame({VK_LEFT, VK_RIGHT, VK_RETURN});
    EXPECT_EQ(Selected(), kHunter) << "all three invert once";
    EXPECT_EQ(Searches(), 4u);

    // Down reaches the rescan row first, so Left falls on that row and leaves the behaviour alone.
    TapFrame({VK_DOWN, VK_LEFT});
    TapFrame({VK_RIGHT});
    EXPECT_EQ(Selected(), kRescan);
    EXPECT_THAT(DrawnTexts(), Contains(kHunter)) << "Left and Right do nothing on the rescan row";
    EXPECT_EQ(Searches(), 4u);
}

TEST_F(MenuTest, MenuKeysAreNotPolledWhileClosed) {
    // Nothing polls Down while the menu is closed, so the tap stays pending until the frame that
    // opens it.
    keys().Tap(VK_DOWN);
    for (dbl::Front front : {dbl::Front::Host, dbl::Front::Other, dbl::Front::None}) {
        imports().front = front;
        dbl::RunFrame();
    }
    qtest::SetPlayer(nullptr);
    dbl::RunFrame();
    EXPECT_EQ(MenuKeyQueries(), 0u);
    // The four frames are one for each foreground state and one without a player.
    EXPECT_EQ(keys().queries[VK_F6], 4u) << "F6 is polled in every frame";

    qtest::SetPlayer(qtest::TestPlayer());
    imports().front = dbl::Front::Host;
    ASSERT_TRUE(qtest::OpenMenu());
    EXPECT_EQ(Selected(), kStatic) << "the Down tap made while closed does not count when F6 opens";
    // That one poll takes the pending tap without acting on it, so it cannot move the selection in
    // a later frame either.
    EXPECT_EQ(keys().queries[VK_DOWN], 1u) << "it was polled in the opening frame";
}

TEST_F(MenuTest, OnlyMenuKeysDownCountInTheFrameThatOpensTheMenu) {
    // Esc is up again when the frame polls it. In the opening frame a key counts when it is down,
    // not when it was pressed since the last poll.
    TapFrame({VK_F6, VK_ESCAPE});
    EXPECT_TRUE(MenuDrawn()) << "an Esc tap made with F6 is not a press of the open menu";
    EXPECT_EQ(Searches(), 2u) << "the opening rescanned";
    TapFrame({VK_ESCAPE});
    ASSERT_FALSE(MenuDrawn());

    // Nothing is listed, so the behaviour row is selected, and an Enter that counted would show
    // Hunter.
    TapFrame({VK_F6, VK_RETURN});
    EXPECT_EQ(Selected(), kStatic) << "an Enter tap made with F6 does not act on the behaviour row";
    TapFrame({VK_ESCAPE});

    // A held key counts again after each closing, which forgets it.
    const auto labels = ListModels(3);
    // Down is still down in the opening frame, so it acts there and moves from entry 0 to entry 1.
    keys().Press(VK_DOWN);
    TapFrame({VK_F6});
    EXPECT_EQ(Selected(), labels[1]);
    dbl::RunFrame();
    EXPECT_EQ(Selected(), labels[1]) << "held, not pressed again";
    TapFrame({VK_ESCAPE});
    // The opening starts at entry 0 again and Down counts once more, giving entry 1. Had the hold
    // been remembered, the selection would stay on entry 0.
    TapFrame({VK_F6});
    EXPECT_EQ(Selected(), labels[1]) << "still held: counted again after the closing";
}

// Each menu key held down through a closing and a reopening acts again in the frame that
// reopens the menu, since closing forgets that it was down. Nothing is listed, so every opening
// selects the behaviour row.
TEST_F(MenuTest, EveryMenuKeyHeldThroughAClosingActsWhenTheMenuReopens) {
    struct Case {
        int vk;
        const char* selected[2];  // after the first and the second opening; null: the key closed the menu
    };
    // Enter, Left and Right invert at each opening, and a closing keeps the behaviour: Static
    // becomes Hunter, then Static again, which is also where the next case must start. Up and Down
    // both reach the rescan row, since an empty listing has two rows.
    const Case cases[] = {{VK_ESCAPE, {nullptr, nullptr}}, {VK_RETURN, {kHunter, kStatic}},
                          {VK_LEFT, {kHunter, kStatic}},   {VK_RIGHT, {kHunter, kStatic}},
                          {VK_UP, {kRescan, kRescan}},     {VK_DOWN, {kRescan, kRescan}}};
    for (const Case& c : cases) {
        SCOPED_TRACE("virtual key " + std::to_string(c.vk));
        keys().Press(c.vk);
        for (const char* selected : c.selected) {
            TapFrame({VK_F6});
            if (selected == nullptr) {
                EXPECT_FALSE(MenuDrawn()) << "Esc held closes the menu that F6 opens";
                // Esc has already closed the menu, so the F6 tap at the end of the loop body is
                // left out; it would open the menu again.
                continue;
            }
            EXPECT_EQ(Selected(), selected) << "the held key acts in the opening frame";
            dbl::RunFrame();
            EXPECT_EQ(Selected(), selected) << "held, not pressed again";
            TapFrame({VK_F6});
            ASSERT_FALSE(MenuDrawn());
        }
        // Released before the next case, so that two held keys never act together.
        keys().Release(c.vk);
        dbl::RunFrame();
    }
}

// A menu key's "pressed since the last poll" counts only when that poll was in the previous
// frame and the menu stayed open: presses made during play, without a player or in another window never act later,
// while a key that is down when F6 opens the menu acts in that frame.
struct StaleKeyCase {
    const char* what;
    std::function<void(dbl::Keyboard&, dbl::Imports&)> play;  // from a closed menu over three models
    bool open;                                                // the menu is drawn in the last frame
    // Numbered as in MoveCase: 2 is the first entry, 3 the second. Not read when the menu is
    // closed.
    int row;                                                  // the row then selected, when open
    bool spawned;                                             // Enter reached the spawn
};

void PrintTo(const StaleKeyCase& c, std::ostream* os) { *os << c.what; }

class MenuStaleKeyTest : public MenuTest, public testing::WithParamInterface<StaleKeyCase> {};

TEST_P(MenuStaleKeyTest, ActsOnlyOnPressesOfNow) {
    const StaleKeyCase& c = GetParam();
    const auto labels = ListModels(3);
    c.play(keys(), imports());
    EXPECT_EQ(MenuDrawn(), c.open);
    if (c.open) {
        EXPECT_EQ(Selected(), c.row == 0 ? kStatic : c.row == 1 ? kRescan : labels.at(c.row - 2));
        // One more frame shows that a leftover press does not act late and close the menu.
        dbl::RunFrame();
        EXPECT_TRUE(MenuDrawn()) << "the menu stays open";
    }
    // Counted after the extra frame, so a held Enter that acted twice would give 2.
    EXPECT_EQ(w().CountOf("HostFindTemplateByName"), c.spawned ? 1u : 0u) << "the spawn's first host call";
}

// clang-format off
const StaleKeyCase kStaleKeys[] = {
    {"EnterTappedWhileClosed",
     [](dbl::Keyboard& k, dbl::Imports&) {
         // The tap is made and over while the menu is closed. Acting on it at the opening would
         // spawn the first entry.
         k.Tap(VK_RETURN);
         dbl::RunFrame();
         TapFrame({VK_F6});
     },
     true, 2, false},
    {"EnterTappedLongBeforeF6",
     [](dbl::Keyboard& k, dbl::Imports&) {
         k.Tap(VK_RETURN);
         // However many frames pass, the closed menu does not poll Enter, so the press is still
         // pending when F6 comes.
         for (int i = 0; i < 100; ++i) dbl::RunFrame();
         TapFrame({VK_F6});
     },
     true, 2, false},
    {"EnterTappedWithF6", [](dbl::Keyboard&, dbl::Imports&) { TapFrame({VK_RETURN, VK_F6}); }, true, 2, false},
    {"EscTappedWhileClosed",
     [](dbl::Keyboard& k, dbl::Imports&) {
         // An Esc that counted would close the menu in the frame that opens it.
         k.Tap(VK_ESCAPE);
         dbl::RunFrame();
         TapFrame({VK_F6});
     },
     true, 2, false},
    // The frame that Esc closed polled Esc, but the menu polls it no more once closed.
    {"EscTappedRightAfterEscClosedThenF6",
     [](dbl::Keyboard&, dbl::Imports&) {
         TapFrame({VK_F6});
         // The key record of the frame that closes the menu must not carry over: the next frame
         // polls Esc again, but as the first poll of a new opening.
         TapFrame({VK_ESCAPE});
         TapFrame({VK_ESCAPE, VK_F6});
     },
     true, 2, false},
    {"DownTappedWhileTheOpenMenuIsNotInFront",
     [](dbl::Keyboard& k, dbl::Imports& i) {
         TapFrame({VK_F6});
         i.front = dbl::Front::Other;
         // Down is not polled while another window is in front. When the host returns, the last
         // poll is more than one frame old, so the press is dropped; acting on it would give row
         // 3.
         k.Tap(VK_DOWN);
         dbl::RunFrame();
         i.front = dbl::Front::Host;
         dbl::RunFrame();
     },
     true, 2, false},
    {"EnterTappedWhileTheOpenMenuIsNotInFront",
     [](dbl::Keyboard& k, dbl::Imports& i) {
         TapFrame({VK_F6});
         // No foreground window counts like another window in front: the open menu must not take
         // this Enter for a spawn.
         i.front = dbl::Front::None;
         k.Tap(VK_RETURN);
         dbl::RunFrame();
         i.front = dbl::Front::Host;
         dbl::RunFrame();
     },
     true, 2, false},
    {"DownTappedElsewhereWhileClosed",
     [](dbl::Keyboard& k, dbl::Imports& i) {
         // Both reasons at once: the menu is closed and the host is not in front.
         i.front = dbl::Front::Other;
         k.Tap(VK_DOWN);
         dbl::RunFrame();
         i.front = dbl::Front::Host;
         TapFrame({VK_F6});
     },
     true, 2, false},
    {"EnterTappedWithoutAPlayer",
     [](dbl::Keyboard& k, dbl::Imports&) {
         qtest::SetPlayer(nullptr);
         k.Tap(VK_RETURN);
         dbl::RunFrame();
         qtest::SetPlayer(qtest::TestPlayer());
         // A frame with the player back but the menu still closed; Enter is not polled here
         // either.
         dbl::RunFrame();
         TapFrame({VK_F6});
     },
     true, 2, false},
    {"EnterHeldWhileF6Opens",
     [](dbl::Keyboard& k, dbl::Imports&) {
         // Unlike a tap, the key is still down when F6 opens the menu, so it acts on the first
         // entry and the spawn is reached.
         k.Press(VK_RETURN);
         dbl::RunFrame();
         TapFrame({VK_F6});
     },
     true, 2, true},
    {"EscHeldWhileF6Opens",
     [](dbl::Keyboard& k, dbl::Imports&) {
         // F6 opens the menu and the held Esc closes it within one frame, so nothing is drawn.
         k.Press(VK_ESCAPE);
         dbl::RunFrame();
         TapFrame({VK_F6});
     },
     false, 0, false},
    {"DownTappedBetweenTwoOpenFrames", [](dbl::Keyboard&, dbl::Imports&) { TapFrame({VK_F6}); TapFrame({VK_DOWN}); },
     true, 3, false},
    {"EnterTappedBetweenTwoOpenFrames",
     [](dbl::Keyboard&, dbl::Imports&) { TapFrame({VK_F6}); TapFrame({VK_RETURN}); }, true, 2, true},
    {"EscTappedBetweenTwoOpenFrames", [](dbl::Keyboard&, dbl::Imports&) { TapFrame({VK_F6}); TapFrame({VK_ESCAPE}); },
     false, 0, false},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Keys, MenuStaleKeyTest, testing::ValuesIn(kStaleKeys),
                         [](const testing::TestParamInfo<StaleKeyCase>& i) { return std::string(i.param.what); });

}  // namespace
