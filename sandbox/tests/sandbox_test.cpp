// The sandbox's own pieces: the script format, the transcript's JSON, the key semantics as the
// double's keyboard sees them, and whole runs of the real plug-in on the sample folder whose
// frame records must match what the plug-in drew and reported.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "double/double.h"
#include "tools/common/json.h"
#include "sandbox/level.h"
#include "sandbox/level_text.h"
#include "plugin/words.h"
#include "sandbox/tests/sandbox_test.h"
#include "sandbox/screen.h"
#include "sandbox/script.h"
#include "sandbox/session.h"
#include "sandbox/transcript.h"
#include "double/world_level.h"
#include "tests/common/test_folder.h"

namespace {

using sandbox::FrameRecord;
using sandbox::Key;
using sandbox::ParseScript;
using sandbox::Script;
using sandbox::ScriptFrame;
using testing::ElementsAre;
using testing::HasSubstr;

// ---- Script format ---------------------------------------------------------------------------

TEST(ScriptTest, LinesBecomeFrames) {
    // A line feed ends a line and opens no further one, so "F6\n\nESC\n" gives three frames and
    // not four. A line that holds only a comment is still a frame without input, which is why the
    // fifth row counts 2.
    struct Case {
        const char* text;
        std::size_t frames;
    } cases[] = {
        {"", 0},
        {"\n", 1},           // one empty line: one frame without input
        {"F6", 1},           // a last line without a line feed still counts
        {"F6\n\nESC\n", 3},  // the empty line in between is a frame
        {"# only a comment\nF6\n", 2},
        {"\r\nF6\r\n", 2},  // CR LF line ends
    };
    for (const Case& c : cases) {
        Script s;
        std::string error;
        // ASSERT leaves the whole test at the first script that fails to parse, so the frame count
        // below is never taken from a half-filled script.
        ASSERT_TRUE(ParseScript(c.text, s, error)) << c.text << ": " << error;
        // PrintToString writes line ends as escapes, so a failing script shows on one line of the
        // report.
        EXPECT_EQ(s.frames.size(), c.frames) << "script: " << testing::PrintToString(std::string(c.text));
    }
}

// Three lines take every value of player and front between them, with double spaces and a tab as
// separators. Held keys and taps go to separate lists, and each list keeps the order in which its
// keys were first named.
TEST(ScriptTest, TokensOfALine) {
    Script s;
    std::string error;
    ASSERT_TRUE(
        ParseScript("UP  tap:F6\tENTER player:new front:other UP # wrap round # twice\n"
                    "tap:LEFT tap:RIGHT tap:DOWN tap:ESC player:back front:none\n"
                    "player:none front:host\n",
                    s, error))
        << error;
    // The references below index the frames directly, so a wrong count has to end the test here.
    ASSERT_EQ(s.frames.size(), 3u);
    const ScriptFrame& a = s.frames[0];
    EXPECT_THAT(a.held, ElementsAre(Key::Up, Key::Enter));  // UP named twice is held once
    EXPECT_THAT(a.taps, ElementsAre(Key::F6));
    EXPECT_EQ(a.player, sandbox::PlayerAction::New);
    EXPECT_EQ(a.front, sandbox::FrontAction::Other);
    // The comment starts at the first '#' of the line and drops the blank after it; a later '#' is
    // part of the comment's text.
    EXPECT_EQ(a.comment, "wrap round # twice");
    // Line numbers count from 1, as they do in the error messages.
    EXPECT_EQ(a.line, 1u);
    const ScriptFrame& b = s.frames[1];
    EXPECT_TRUE(b.held.empty());
    EXPECT_THAT(b.taps, ElementsAre(Key::Left, Key::Right, Key::Down, Key::Esc));
    EXPECT_EQ(b.player, sandbox::PlayerAction::Back);
    EXPECT_EQ(b.front, sandbox::FrontAction::None);
    EXPECT_EQ(s.frames[2].player, sandbox::PlayerAction::None);
    EXPECT_EQ(s.frames[2].front, sandbox::FrontAction::Host);
    // A frame as constructed has no input at all. Frame b holds no key down, so its taps, player
    // and front are what make HasInput true.
    EXPECT_FALSE(ScriptFrame{}.HasInput());
    EXPECT_TRUE(b.HasInput());
}

TEST(ScriptTest, BadTokensNameTheirLine) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"F7", "line 1: unknown token: 'F7'"},
        {"\n\nf6", "line 3: unknown token: 'f6'"},  // key names are upper case
        {"tap:", "line 1: unknown key in tap: 'tap:'"},
        {"tap:Q", "line 1: unknown key in tap: 'tap:Q'"},
        {"player:old", "line 1: player takes none, new or back: 'player:old'"},
        {"front:back", "line 1: front takes host, other or none: 'front:back'"},
        {"player:new player:back", "line 1: second player token on one line: 'player:back'"},
        {"front:host front:other", "line 1: second front token on one line: 'front:other'"},
        {"hold:F6", "line 1: unknown token: 'hold:F6'"},
    };
    for (const Case& c : cases) {
        Script s;
        std::string error;
        // A bad script has to make the parser return false as well as fill in the error, so both
        // are checked.
        EXPECT_FALSE(ParseScript(c.text, s, error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

// ---- JSON ------------------------------------------------------------------------------------

// The JSON helpers of tools/common have their tests in tools/common/tests/json_test.cpp, which
// this executable compiles too.

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The line is compared as a whole string, so the order of the keys, the spacing and the number
// format are all part of what is fixed here. A new field in the record that gets written out has
// to be added to the expected text as well.
TEST(JsonTest, FrameLineHoldsEveryField) {
    FrameRecord r;
    r.frame = 7;
    sandbox::DrawnLine d;
    d.text = "Wolf~2.mdl";
    d.colour[0] = 160;
    d.colour[1] = 255;
    d.colour[2] = 130;
    d.colour[3] = 255;
    d.x = 0.055f;
    d.y = 0.33f;
    // Floats are written in the shortest form that reads back to the same float, hence 0.6 rather
    // than 0.600000024.
    d.sx = d.sy = 0.6f;
    d.i0 = 0;
    d.i1 = 2;
    r.draw.push_back(d);
    r.debug = {"Static NPC spawned. HP 99."};
    r.status = "Static NPC spawned. HP 99.";
    sandbox::CallRecord c;
    c.fn = "HostCreateEntity";
    // One argument of each kind: a string, a null string written as null, an integer, a float and
    // a pointer. The kind alone decides which member is read and how it is written.
    sandbox::CallArg s, n, i, f, p;
    s.kind = sandbox::CallArg::Str;
    s.s = "QELCustomNPC1(hunter)";
    n.kind = sandbox::CallArg::NullStr;
    i.kind = sandbox::CallArg::Int;
    i.i = -1;
    f.kind = sandbox::CallArg::Float;
    f.f = 1.65f;
    p.kind = sandbox::CallArg::Ptr;
    // A pointer travels in the integer member and is told apart by its kind. It is written as
    // eight lower-case hexadecimal digits, so 0x6E5F78 becomes "0x006e5f78".
    p.i = 0x6E5F78;
    c.args = {s, n, i, f, p};
    r.calls.push_back(c);
    EXPECT_EQ(sandbox::FrameJson(r),
              "{\"frame\": 7, \"draw\": [{\"text\": \"Wolf~2.mdl\", \"colour\": [160, 255, 130, 255], \"x\": 0.055, "
              "\"y\": 0.33, \"sx\": 0.6, \"sy\": 0.6, \"i\": [0, 2]}], \"debug\": [\"Static NPC spawned. HP 99.\"], "
              "\"status\": \"Static NPC spawned. HP 99.\", \"calls\": [{\"fn\": \"HostCreateEntity\", \"args\": "
              "[\"QELCustomNPC1(hunter)\", null, -1, 1.65, {\"ptr\": \"0x006e5f78\"}]}]}");
    // Carriage return and line feed are escaped, so a log of several lines still takes one line of
    // the transcript.
    EXPECT_EQ(sandbox::LogJson("a\r\nb\r\n"), "{\"log\": \"a\\r\\nb\\r\\n\"}");

    // A call's answer, and for a creation its position and the templates during the call.
    sandbox::CallRecord made;
    made.fn = "HostCreateEntity";
    // This flag decides whether "ret" is written, and the creation flag below decides the same for
    // "position" and "templates". The call named after, which sets neither, shows a line without
    // all three.
    made.returns = true;
    made.result.kind = sandbox::CallArg::Ptr;
    made.result.i = 0x10f4528;
    made.creation = true;
    const float position[4] = {100.99f, 201.32f, 5.0f, 1.0f};
    std::memcpy(made.position, position, sizeof position);
    sandbox::TemplateState t;
    t.name = "asy_bodAwhedH";
    t.word = 7;
    t.model = 9;
    t.headWord = 0;
    made.templates.push_back(t);
    // The same object is changed and pushed again, so word 7 and model 9 carry over into the
    // second template. The first was pushed with headName false and is written as null; the second
    // has the flag set and shows its text.
    t.name = "no_hed";
    t.headName = true;
    t.headNameText = "NO_HED";
    t.headWord = 5;
    made.templates.push_back(t);
    sandbox::CallRecord after;
    after.fn = "HostSetLoadContext";  // answers nothing: no "ret"
    sandbox::FrameRecord calls;
    calls.calls = {made, after};
    EXPECT_THAT(
        sandbox::FrameJson(calls),
        HasSubstr("\"calls\": [{\"fn\": \"HostCreateEntity\", \"args\": [], \"ret\": {\"ptr\": \"0x010f4528\"}, "
                  "\"position\": [100.99, 201.32, 5.0, 1.0], \"templates\": [{\"name\": \"asy_bodAwhedH\", "
                  "\"word\": 7, \"model\": 9, \"headName\": null, \"headWord\": 0}, {\"name\": \"no_hed\", "
                  "\"word\": 7, \"model\": 9, \"headName\": \"NO_HED\", \"headWord\": 5}]}, "
                  "{\"fn\": \"HostSetLoadContext\", \"args\": []}]"));
}

// Addresses and folder names change between runs, so a transcript can be compared only when they
// are replaced by names that depend on the order of events. The first half asks the role object
// directly, the second half sends a whole frame record through it.
TEST(JsonTest, RolesNameWhatDiffersFromRunToRun) {
    // Two blocks of the double's (indexes 5 and 9), an address in the plug-in's image and one on
    // the stack; everything else is a fixed address.
    using Place = sandbox::Roles::Place;
    // The lookup answers with a kind, an identity and an offset. For a block the identity is its
    // index, so two addresses inside one block share a number. For the plug-in the offset counts
    // from the image's base, here 0x2F00, so 0x3010 is written as +0x00000110. A default Place
    // means that the address belongs to none of the kinds.
    sandbox::Roles roles("C:\\temp\\run-7", [](std::uint64_t a) {
        if (a >= 0x1000 && a < 0x1100) return Place{Place::Block, 5, a - 0x1000};
        if (a >= 0x2000 && a < 0x2100) return Place{Place::Block, 9, a - 0x2000};
        if (a == 0x3000 || a == 0x3010) return Place{Place::Plugin, a, a - 0x2F00};
        if (a == 0x4000) return Place{Place::Stack, a, 0};
        return Place{};
    });
    // The rows build on each other and can't be reordered. Block 9 is met first, at 0x2000, and
    // becomes 1; block 5 is met at 0x1010 and becomes 2 with offset 0x10 = 16. Later rows get the
    // same numbers back. An offset of 0 is left out, and 0x2100, one past the end of the block,
    // gives an empty text like a fixed address.
    struct Case {
        std::uint64_t address;
        const char* json;
    };
    // Numbers count from 1 per kind, in the order of first meeting; offsets inside a block, and
    // the plug-in's addresses by their offset from its image's base.
    const Case cases[] = {
        {0x2000, "{\"block\": 1}"},
        {0x1010, "{\"block\": 2, \"offset\": 16}"},
        {0x20FF, "{\"block\": 1, \"offset\": 255}"},
        {0x1000, "{\"block\": 2}"},
        {0x3010, "{\"plugin\": \"+0x00000110\"}"},
        {0x3000, "{\"plugin\": \"+0x00000100\"}"},
        {0x4000, "{\"stack\": 1}"},
        {0x6E5F78, ""},
        {0x2100, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(roles.Pointer(c.address), c.json) << std::hex << c.address;

    // The folder is replaced wherever it occurs in the text, also twice in a row, and what follows
    // it is kept. A sibling folder such as run-8 does not match and stays as it is.
    EXPECT_EQ(roles.Text("C:\\temp\\run-7\\ModModels\\Wolf.tex"), "<game>\\ModModels\\Wolf.tex");
    EXPECT_EQ(roles.Text("C:\\temp\\run-7C:\\temp\\run-7"), "<game><game>");
    EXPECT_EQ(roles.Text("C:\\temp\\run-8\\x"), "C:\\temp\\run-8\\x");
    // With an empty folder there is nothing to replace, so the text comes back unchanged; it must
    // not be taken as a match at every position.
    EXPECT_EQ(sandbox::Roles("", nullptr).Text("C:\\x"), "C:\\x");

    // In a frame line: pointer arguments, answers, strings and a template's model word.
    sandbox::CallRecord c;
    // This frame uses the role object from above, so its numbers go on from there: the block at
    // 0x1000 is still 2 and the one at 0x2000 is still 1.
    c.fn = "HostCreateEntity";
    sandbox::CallArg path, block, fixed;
    path.kind = sandbox::CallArg::Str;
    path.s = "C:\\temp\\run-7\\ModModels\\Wolf.mdl";
    block.kind = fixed.kind = sandbox::CallArg::Ptr;
    // Four bytes into the block that begins at 0x1000, so it is written as block 2, offset 4, both
    // as an argument and as the answer.
    block.i = 0x1004;
    fixed.i = 0x6E5F78;
    c.args = {path, block, fixed};
    c.returns = true;
    c.result = block;
    c.creation = true;
    sandbox::TemplateState t;
    t.name = "asy_bodAwhedH";
    t.model = 0x2000;
    c.templates = {t, t};
    // The two templates differ in their model word alone. The first lies at the start of a block
    // and becomes {"block": 1}; the second lies in no known place and stays the plain decimal
    // 233283607, which is 0x0DE7A017.
    c.templates[1].model = 0x0DE7A017;
    sandbox::FrameRecord r;
    r.calls = {c};
    EXPECT_THAT(sandbox::FrameJson(r, &roles),
                HasSubstr("\"args\": [\"<game>\\\\ModModels\\\\Wolf.mdl\", {\"block\": 2, \"offset\": 4}, "
                          "{\"ptr\": \"0x006e5f78\"}], \"ret\": {\"block\": 2, \"offset\": 4}"));
    // The same record is written again with the same roles. Numbers once given do not change, so
    // the repeated writing does not disturb the result.
    EXPECT_THAT(sandbox::FrameJson(r, &roles), HasSubstr("\"model\": {\"block\": 1}"));
    EXPECT_THAT(sandbox::FrameJson(r, &roles), HasSubstr("\"model\": 233283607"));
    // Without roles every value is written as it is.
    EXPECT_THAT(sandbox::FrameJson(r), HasSubstr("{\"ptr\": \"0x00001004\"}"));
}

// ---- Screen ----------------------------------------------------------------------------------

TEST(ScreenTest, LinesLandOnTheirCellsAndEveryMenuRowIsItsOwn) {
    // The menu's y values: title, hints, behaviour, rescan, counts, ten entries, status.
    std::vector<float> ys = {0.06f, 0.12f, 0.17f, 0.22f, 0.28f};
    // On 24 rows neighbouring entries lie 0.043 * 24 = 1.032 rows apart, just over one row, so two
    // entries never meet on one row. On fewer rows the distance falls below one.
    for (int t = 0; t < 10; ++t) ys.push_back(static_cast<float>(t) * 0.043f + 0.33f);
    ys.push_back(0.81f);
    std::vector<int> rows;
    for (float y : ys) rows.push_back(sandbox::CellRow(y, 24));
    // The comparison is strict: two equal rows would mean that one menu line is written over
    // another.
    for (std::size_t k = 1; k < rows.size(); ++k) EXPECT_LT(rows[k - 1], rows[k]) << "y " << ys[k];

    sandbox::DrawnLine normal, high;
    normal.text = "QUENMARL";
    std::memcpy(normal.colour, sandbox::kNormalColour, sizeof normal.colour);
    normal.x = 0.055f;
    normal.y = 0.06f;
    high.text = "Wolf.mdl";
    // The two lines carry no mark of selection other than this colour. The renderer knows the
    // selected row by it, so the constant has to equal the colour the plug-in draws with.
    std::memcpy(high.colour, sandbox::kHighlightColour, sizeof high.colour);
    high.x = 0.055f;
    high.y = 0.33f;
    const auto plain = sandbox::RenderScreen({normal, high}, 80, 24, false);
    ASSERT_EQ(plain.size(), 24u);
    // Column 0.055 * 80 = 4.4 falls on cell 4, hence the four blanks. Row 0.06 * 24 = 1.44 falls
    // on index 1, and 0.33 * 24 = 7.92 on index 8.
    EXPECT_EQ(plain[1].substr(0, 12), "    QUENMARL");
    EXPECT_EQ(plain[8].substr(0, 12), " >  Wolf.mdl");  // the highlighted row is marked
    const auto ansi = sandbox::RenderScreen({normal, high}, 80, 24, true);
    // The colour sequence stands directly before the text, after the blanks, and carries red,
    // green and blue; the fourth colour value does not appear in it.
    EXPECT_THAT(ansi[1], HasSubstr("\x1b[38;2;240;255;240mQUENMARL"));
    // The selection is marked without colour too: the same '>' in the coloured row.
    EXPECT_THAT(ansi[8], HasSubstr("\x1b[38;2;160;255;130m>  Wolf.mdl"));

    // Text past the right edge is cut, a line below the screen is dropped, control bytes show as '?'.
    sandbox::DrawnLine longLine = normal, below = normal, odd = normal;
    // With the text starting at cell 4 of 80, 76 of the 100 characters fit. The cut must not wrap
    // into the next row.
    longLine.text = std::string(100, 'x');
    below.y = 1.5f;
    odd.y = 0.5f;
    // The ESC byte would let a drawn text give the terminal commands, here to clear the screen. It
    // alone is replaced; the printable rest of the sequence stays, so the text keeps its six
    // cells.
    odd.text = "a\x1b[2Jb";
    const auto cut = sandbox::RenderScreen({longLine, below, odd}, 80, 24, false);
    EXPECT_EQ(cut[1], std::string(4, ' ') + std::string(76, 'x'));
    EXPECT_EQ(cut[12].substr(4, 6), "a?[2Jb");
}

TEST(ScreenTest, SvgPlacesAndEscapesText) {
    sandbox::DrawnLine d;
    // Covers the characters that mean something in XML, a byte above ASCII and a control byte. The
    // byte 0xE9 becomes the character reference of the same number. XML 1.0 cannot hold character
    // 1 even as a reference, so U+FFFD stands in its place.
    d.text = "<a & \"b\">\xe9\x01";
    d.colour[0] = 160;
    d.colour[1] = 255;
    d.colour[2] = 130;
    d.colour[3] = 255;
    d.x = 0.055f;
    d.y = 0.5f;
    d.sx = d.sy = 0.6f;
    const std::string svg = sandbox::RenderSvg({d});
    EXPECT_THAT(svg, HasSubstr("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1280\" height=\"720\""));
    // x 0.055 * 1280, baseline 0.5 * 720 + 0.8 * 24, font 0.6 * 40.
    EXPECT_THAT(svg, HasSubstr("<text x=\"70.40\" y=\"379.20\" font-size=\"24.00\" fill=\"rgb(160,255,130)\" "
                               "fill-opacity=\"1.000\">&lt;a &amp; &quot;b&quot;&gt;&#xE9;&#xFFFD;</text>"));
}

// ---- Key semantics on the double's keyboard ----------------------------------------------------

ScriptFrame Line(const char* text) {
    Script s;
    std::string error;
    EXPECT_TRUE(ParseScript(text, s, error)) << error;
    // An empty text parses to no frame at all, yet the tests use Line("") for a frame without
    // input, so an empty frame is supplied. Of a longer script just the first line is used.
    return s.frames.empty() ? ScriptFrame{} : s.frames[0];
}

// The rows are one continuous story on one session and one keyboard: each starts from the state
// the row before left, so their order matters. ApplyInput is called without starting the session,
// so no plug-in runs and nothing polls the keys.
TEST(KeySemanticsTest, DownUpAndTapBetweenFrames) {
    // Each row: the script line, then the state of F6 after its input is applied and before the
    // frame polls: down, and pressed since the last poll.
    struct Row {
        // A key that a line does not name as held is released first, then taps are applied. So the
        // last row, after F6 was held, ends with the key up but still pressed once since the last
        // poll. In the second row the key is already down, and holding it on makes no new press.
        const char* line;
        bool down, pressed;
    } rows[] = {
        {"F6", true, true},         // goes down before the frame
        {"F6", true, false},        // still down: no new press
        {"", false, false},         // up before the first frame that does not name it
        {"tap:F6", false, true},    // down and up again in between
        {"F6 tap:F6", true, true},  // a tap and then held
        {"tap:F6", false, true},    // released, then a fresh tap
    };
    dbl::ResetWorld();
    sandbox::Session session;
    for (const Row& r : rows) {
        dbl::Keyboard& k = dbl::W().imports.keys;
        k.pressedSinceQuery[0x75] = false;  // as a poll in the frame before would have left it
        session.ApplyInput(Line(r.line));
        // The index is the Windows virtual-key code; 0x75 is F6. Further down 0x26 is the up
        // arrow, 0x28 the down arrow and 0x0D Enter.
        EXPECT_EQ(k.down[0x75], r.down) << "after '" << r.line << "'";
        EXPECT_EQ(k.pressedSinceQuery[0x75], r.pressed) << "after '" << r.line << "'";
    }
    // Other keys are left alone, and each named key is handled on its own.
    session.ApplyInput(Line("UP DOWN"));
    // UP is missing from this line and is released, while DOWN is named again and stays down.
    session.ApplyInput(Line("DOWN"));
    const dbl::Keyboard& k = dbl::W().imports.keys;
    EXPECT_FALSE(k.down[0x26]);
    EXPECT_TRUE(k.down[0x28]);
    EXPECT_FALSE(k.down[0x0D]);
}

TEST(KeySemanticsTest, FrontAndPlayerStayUntilChanged) {
    dbl::ResetWorld();
    dbl::L().AddPlayer();
    // The transform is given values before the session acts, so the copy compared at the end has
    // something to differ in.
    dbl::L().SetTransform(0.6f, 0.8f, 0.0f, 10.0f, 20.0f, 5.0f);
    sandbox::Session session;
    // The word at kPlayer is the address of the player's record, and 0 there means that there is
    // no player. The first address is kept to tell later records from it.
    const std::uint32_t first = dbl::Read32(dbl::addr::kPlayer);
    session.ApplyInput(Line("front:other"));
    // A line without a front token must leave the window state as it was, which the check after it
    // sees.
    session.ApplyInput(Line(""));
    EXPECT_EQ(dbl::W().imports.front, dbl::Front::Other);
    session.ApplyInput(Line("front:none player:none"));
    EXPECT_EQ(dbl::W().imports.front, dbl::Front::None);
    EXPECT_EQ(dbl::Read32(dbl::addr::kPlayer), 0u);
    session.ApplyInput(Line("player:new front:host"));
    const std::uint32_t second = dbl::Read32(dbl::addr::kPlayer);
    EXPECT_NE(second, 0u);
    EXPECT_NE(second, first);
    EXPECT_EQ(dbl::W().imports.front, dbl::Front::Host);
    // The new record has the same transform, reached the way the plug-in reads it.
    auto transformOf = [](std::uint32_t player) {
        // Follows two pointers: the record holds the address of a cell, and the cell holds the
        // address of the transform. The 32-bit word is widened through uintptr_t before it becomes
        // a pointer.
        const auto* rec = reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(player));
        const auto* cell = *reinterpret_cast<const std::uint8_t* const*>(rec + dbl::rec::kPlayerTransformCell);
        return *reinterpret_cast<const std::uint8_t* const*>(cell);
    };
    // The addresses must differ and the bytes must be equal: a new player that shared the old
    // one's transform would pass the second check alone.
    EXPECT_NE(transformOf(second), transformOf(first));
    EXPECT_EQ(std::memcmp(transformOf(second), transformOf(first), dbl::rec::kTransformSize), 0);
    session.ApplyInput(Line("player:back"));
    // "back" returns to the first record itself and not to another copy, even though a new player
    // was made in between.
    EXPECT_EQ(dbl::Read32(dbl::addr::kPlayer), first);
}

// ---- Whole runs of the plug-in ------------------------------------------------------------------

class RunTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(sandboxtest::gSamples.empty()) << "pass --samples=DIR";
        // Make answers with an error text, so an empty string means success.
        ASSERT_EQ(folder.Make("quenmarl-sandbox-tests"), "");
        // This only names the folder. Start has it made, and a test may instead derive folders of
        // its own from the name.
        gameDir = (folder.path() / "game").wstring();
    }
    void TearDown() override {
        // Every test of this fixture ends with this check, so a breach of the host's contract
        // fails a test even when all its own expectations held. It is read before the plug-in is
        // unloaded.
        EXPECT_THAT(dbl::W().faults, testing::IsEmpty()) << "the double saw a contract violation";
        dbl::UnloadPlugin();
    }
    void Start(const sandbox::LevelOptions& level, const std::wstring& models = sandboxtest::gSamples) {
        std::string error;
        // The game folder has to exist with its models in place before the session starts the
        // plug-in in it. Without a folder of its own a test gets the samples.
        ASSERT_TRUE(sandbox::MakeGameDir(models, gameDir, error)) << error;
        ASSERT_TRUE(session.Start(sandboxtest::gPlugin, gameDir, models, level, error)) << error;
    }
    // Runs the lines and returns their frame records.
    std::vector<FrameRecord> Run(const char* text) {
        Script s;
        std::string error;
        // EXPECT and not ASSERT, because gtest's ASSERT macros can't be used in a function that
        // returns a value.
        EXPECT_TRUE(ParseScript(text, s, error)) << error;
        std::vector<FrameRecord> out;
        // Frames run on the session as it stands, so several calls of Run in one test continue the
        // same game, with the menu and the selection where they were left.
        for (const ScriptFrame& f : s.frames) out.push_back(session.Step(f));
        return out;
    }
    static sandbox::LevelOptions SampleLevel() {
        sandbox::LevelOptions level;
        // Makes the host answer 0 for the pair whose path holds "Stubborn", so the samples have
        // one model that is sound as a file but refused by the engine.
        level.AddEngineFail("Stubborn");
        return level;
    }

    qtest::TestFolder folder;  // the game folder and the models a case makes; goes last
    std::wstring gameDir;
    // Members are destroyed in the reverse order of their declaration, so the session goes before
    // the folder it works in.
    sandbox::Session session;
};

// The frame record against the double's own call record of the same frame.
void ExpectMatchesDouble(const FrameRecord& r) {
    std::vector<dbl::Call> texts, others;
    for (const dbl::Call& c : dbl::W().calls) {
        // The double records calls of all frames so far; those of other frames are passed over,
        // and so is the frame function itself, which the frame record does not list.
        if (c.frame != r.frame || c.fn == "HostFrameFunction") continue;
        (c.fn == "HostSetTextColour" || c.fn == "HostDrawText" ? texts : others).push_back(c);
    }
    // Each drawn line is one colour call followed by one text call, so twelve lines mean 24 calls.
    // The loop below relies on that pairing to index texts, hence ASSERT.
    ASSERT_EQ(texts.size(), 2 * r.draw.size()) << "frame " << r.frame;
    for (std::size_t k = 0; k < r.draw.size(); ++k) {
        const dbl::Call& colour = texts[2 * k];
        const dbl::Call& draw = texts[2 * k + 1];
        ASSERT_EQ(colour.fn, "HostSetTextColour");
        ASSERT_EQ(draw.fn, "HostDrawText");
        for (int j = 0; j < 4; ++j) EXPECT_EQ(r.draw[k].colour[j], colour.args[static_cast<std::size_t>(j)].i);
        EXPECT_EQ(r.draw[k].text, draw.args[0].s);
        // Bits are compared instead of values, since == would treat 0.0 and -0.0 as equal.
        EXPECT_TRUE(SameBits(r.draw[k].x, draw.args[1].f));
        EXPECT_TRUE(SameBits(r.draw[k].y, draw.args[2].f));
        // The transcript's text for the y reads back to the very float that was passed.
        EXPECT_TRUE(SameBits(std::strtof(qeljson::Float(r.draw[k].y).c_str(), nullptr), draw.args[2].f));
    }
    // For the remaining calls the number, the order, the names and the argument counts are
    // compared, but not the argument values.
    ASSERT_EQ(r.calls.size(), others.size());
    for (std::size_t k = 0; k < others.size(); ++k) {
        EXPECT_EQ(r.calls[k].fn, others[k].fn);
        EXPECT_EQ(r.calls[k].args.size(), others[k].args.size());
    }
}

std::vector<std::string> Texts(const FrameRecord& r) {
    std::vector<std::string> out;
    for (const auto& d : r.draw) out.push_back(d.text);
    return out;
}

TEST_F(RunTest, OpeningTheMenuListsTheSampleFolder) {
    Start(SampleLevel());
    // The first line is empty to show that nothing is drawn before F6. The last two lines both
    // name DOWN, so the key is held across them.
    const auto frames = Run("\ntap:F6\nDOWN\nDOWN\n");
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_TRUE(frames[0].draw.empty());
    EXPECT_THAT(Texts(frames[1]),
                ElementsAre("QUENMARL", "Arrows move | ENTER select | F6 close", "Behavior: Static", "Rescan ModModels",
                            "ModModels: 6 MDL / 5 TEX (6 listed)", "Cracked.mdl", "Lonely.mdl", "Marauder.mdl",
                            "Ranger.mdl", "Stubborn.mdl", "Wolf.mdl", kInitialStatusLine));
    EXPECT_EQ(frames[1].status, kInitialStatusLine);
    // Held over two frames, DOWN moves once: the highlight is on Lonely.mdl in both.
    for (const FrameRecord* r : {&frames[2], &frames[3]}) {
        ASSERT_EQ(r->draw.size(), 12u);
        // The first five drawn lines are the title, hints, behaviour, rescan row and counts, so
        // entries start at index 5. The menu opens with the first entry selected, and one step
        // down moves the highlight from index 5 to index 6.
        EXPECT_THAT(r->draw[6].colour, ElementsAre(160, 255, 130, 255));
        EXPECT_THAT(r->draw[5].colour, ElementsAre(240, 255, 240, 255));
    }
    for (const FrameRecord& r : frames) ExpectMatchesDouble(r);
    const std::string line = sandbox::FrameJson(frames[1]);
    // The second entry's y is 0.33 + 0.043 computed in float, whose shortest exact text is
    // 0.37300003. Tidying it to 0.373 would name another float.
    EXPECT_THAT(line, HasSubstr("{\"text\": \"Lonely.mdl\", \"colour\": [240, 255, 240, 255], \"x\": 0.055, "
                                "\"y\": 0.37300003, \"sx\": 0.6, \"sy\": 0.6, \"i\": [0, 2]}"));
}

TEST_F(RunTest, SpawnsAndTheMessagesOfTheBadPairs) {
    // F6 selects row 2. Three steps up go 1, 0 and round to 7, which is Wolf at frame 4. Down then
    // wraps to row 0, where RIGHT changes the behaviour, and up wraps back to Wolf. From there two
    // steps up reach Ranger on 5, two more Lonely on 3, one more Cracked on 2, and four down reach
    // Stubborn on 6.
    Start(SampleLevel());
    // Rows: 2 Cracked, 3 Lonely, 4 Marauder, 5 Ranger, 6 Stubborn, 7 Wolf.
    const auto frames =
        Run("tap:F6\n"
            "tap:UP\ntap:UP\ntap:UP\ntap:ENTER\n"                               // 4: static Wolf
            "tap:DOWN\ntap:RIGHT\ntap:UP\ntap:ENTER\n"                          // 8: hunter Wolf
            "tap:UP\ntap:UP\ntap:ENTER\n"                                       // 11: hunter Ranger
            "tap:UP\ntap:UP\ntap:ENTER\n"                                       // 14: Lonely
            "tap:UP\ntap:ENTER\n"                                               // 16: Cracked
            "tap:DOWN\ntap:DOWN\ntap:DOWN\ntap:DOWN\ntap:ENTER\ntap:ENTER\n");  // 21, 22: Stubborn
    ASSERT_EQ(frames.size(), 23u);
    EXPECT_THAT(frames[4].debug,
                ElementsAre("Loaded ModModels archive, internal model Wolf.", "Static NPC spawned. HP 100."));
    // No "Loaded" report this time: Wolf's pair was loaded at frame 4 and comes from the cache.
    EXPECT_THAT(frames[8].debug, ElementsAre("Hunter spawned with a hunt-player goal. HP 100."));
    EXPECT_THAT(frames[11].debug, ElementsAre("Loaded ModModels archive, internal model Ranger.",
                                              "Hunter spawned with a hunt-player goal. HP 100."));
    EXPECT_THAT(frames[14].debug, ElementsAre(kUnreadablePairMessage));
    EXPECT_THAT(frames[16].debug, ElementsAre(kRejectedPairMessage));
    EXPECT_THAT(frames[21].debug, ElementsAre("The engine could not load this model pair."));
    // The second Enter on the same entry gives another report than the first, because the plug-in
    // remembers that the pair failed.
    EXPECT_THAT(frames[22].debug, ElementsAre("This pair failed to load. Restart the game to retry it."));

    // The status is the report that stands, and it is what the same frame drew at the foot.
    std::string log;
    for (const FrameRecord& r : frames) {
        ASSERT_FALSE(r.draw.empty());
        EXPECT_EQ(r.status, r.draw.back().text) << "frame " << r.frame;
        EXPECT_TRUE(SameBits(r.draw.back().y, 0.81f));
        for (const auto& d : r.debug) log += d + "\r\n";
        ExpectMatchesDouble(r);
    }
    // The log is every report of the run in order, each ended by carriage return and line feed,
    // with nothing added between them.
    EXPECT_EQ(session.Log(), log);

    // Each call carries what the host answered; each creation the swapped template and the
    // position, as the double saw them during the call.
    std::size_t creations = 0;
    for (const FrameRecord& r : frames) {
        for (const sandbox::CallRecord& c : r.calls) {
            if (c.fn == "HostLoadModelPair" || c.fn == "HostFindTemplateByName") {
                EXPECT_TRUE(c.returns) << c.fn;
            }
            if (c.fn == "HostAiAddToPack" || c.fn == "HostSetLoadContext") {
                EXPECT_FALSE(c.returns) << c.fn;
            }
            if (c.fn == "HostLoadModelPair") {
                // The path of the model is the third argument. The answer is 0 for the pair the
                // level makes fail and 1 for the others.
                EXPECT_EQ(c.result.i, c.args.at(2).s.find("Stubborn") != std::string::npos ? 0 : 1) << c.args.at(2).s;
            }
            if (c.fn != "HostCreateEntity") continue;
            const dbl::Creation& made = dbl::L().creations.at(creations++);
            ASSERT_TRUE(c.creation);
            EXPECT_EQ(c.result.kind, sandbox::CallArg::Ptr);
            EXPECT_EQ(c.result.i, static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(made.entity->record)));
            for (int k = 0; k < 4; ++k) EXPECT_TRUE(SameBits(c.position[k], made.position[k]));
            // 1.65 * 0.6 = 0.99, so x is 100.99. The comparison is by bits, so the expression has
            // to stay in float and in this order; computed in double it could round to another
            // value.
            EXPECT_TRUE(SameBits(c.position[0], 100.0f + 1.65f * 0.6f));
            ASSERT_EQ(c.templates.size(), 1u);
            EXPECT_EQ(c.templates[0].name, "asy_bodAwhedH");
            EXPECT_EQ(c.templates[0].model, made.templates[0].model);
            // A template left at its default model would mean that the NPC was created without the
            // custom one.
            EXPECT_NE(c.templates[0].model, dbl::TemplateSpec{}.model);  // the custom model, swapped in
            EXPECT_FALSE(c.templates[0].headName);
            EXPECT_EQ(c.templates[0].headWord, 0u);
        }
    }
    // Static Wolf, hunter Wolf and hunter Ranger. The four Enters on Lonely, Cracked and Stubborn
    // must create nothing.
    EXPECT_EQ(creations, 3u);

    // The argument limits the log lines in the view: the last three reports come back, the oldest
    // first.
    const sandbox::WorldView w = session.World(3);
    ASSERT_EQ(w.npcs.size(), 3u);
    EXPECT_EQ(w.npcs[0].behaviour, "static");
    EXPECT_EQ(w.npcs[1].behaviour, "hunter");
    EXPECT_EQ(w.npcs[2].behaviour, "hunter");
    // The static Wolf is NPC 1, so the first hunter is NPC 2 and its pack and hunt carry that
    // number. The second hunter joins the same pack instead of getting one of its own.
    EXPECT_EQ(w.npcs[1].pack, "QELCustomPack2");
    EXPECT_EQ(w.npcs[2].pack, "QELCustomPack2");
    EXPECT_THAT(w.packs, ElementsAre("QELCustomPack2 (leader leader(leader), hunt QELCustomHunt2): "
                                     "QELCustomNPC2(hunter), QELCustomNPC3(hunter)"));
    EXPECT_THAT(w.hunts, ElementsAre("QELCustomHunt2 -> player(player)"));
    EXPECT_THAT(w.logTail, ElementsAre(kRejectedPairMessage, "The engine could not load this model pair.",
                                       "This pair failed to load. Restart the game to retry it."));
}

TEST_F(RunTest, TwoRunsOfOneScriptWriteTheSameTranscript) {
    // Each run has a game folder of its own, as each run of the program has; the memory held
    // between the runs puts the second run's blocks at other addresses.
    const char* const script =
        "tap:F6\ntap:UP\ntap:UP\ntap:UP\ntap:ENTER\n"  // static Wolf, loaded
        "tap:DOWN\ntap:RIGHT\ntap:UP\ntap:ENTER\n"     // hunter Wolf, from the cache
        "tap:UP\ntap:UP\ntap:ENTER\n";                 // hunter Ranger, loaded, in the same pack
    // Each frame is written twice, once through the roles and once with plain values. The plain
    // text proves that the runs really differed.
    std::string named[2], raw[2];
    std::vector<std::unique_ptr<std::uint64_t[]>> held;
    for (int run = 0; run < 2; ++run) {
        // The two folder names differ in length as well, so a path that slipped through unreplaced
        // would show in the comparison.
        const std::wstring dir = gameDir + (run == 0 ? L"\\first" : L"\\the-second-run");
        std::string error;
        ASSERT_TRUE(sandbox::MakeGameDir(sandboxtest::gSamples, dir, error)) << error;
        sandbox::Session s;
        ASSERT_TRUE(s.Start(sandboxtest::gPlugin, dir, sandboxtest::gSamples, SampleLevel(), error)) << error;
        // Taken once per run, after Start. The numbers count first meetings over the whole run, so
        // a new object for each frame would begin again at 1 and give one block several names.
        sandbox::Roles roles = s.TranscriptRoles();
        Script parsed;
        ASSERT_TRUE(ParseScript(script, parsed, error)) << error;
        for (const ScriptFrame& f : parsed.frames) {
            const FrameRecord r = s.Step(f);
            named[run] += sandbox::FrameJson(r, &roles) + "\n";
            raw[run] += sandbox::FrameJson(r) + "\n";
        }
        named[run] += sandbox::LogJson(s.Log()) + "\n";
        // Eight blocks of each size from 8 to 1016 bytes, 127 sizes and 1016 blocks in all. They
        // stay allocated until the test ends.
        for (std::size_t words = 1; words < 128; ++words)
            for (int k = 0; k < 8; ++k) held.emplace_back(new std::uint64_t[words]());
    }
    // If the plain transcripts were equal, the comparison below would show nothing about the
    // roles, so the test stops here.
    ASSERT_NE(raw[0], raw[1]) << "the two runs should differ in their addresses and folders";
    EXPECT_EQ(named[0], named[1]);
    EXPECT_THAT(named[0], HasSubstr("\"<game>\\\\ModModels\\\\Ranger.tex\", \"<game>\\\\ModModels\\\\Ranger.mdl\""));
    EXPECT_THAT(
        named[0],
        HasSubstr("\"fn\": \"HostFindTemplateByName\", \"args\": [\"asy_bodAwhedH\"], \"ret\": {\"block\": 1}}"));
    // The stack address of the creation's argument is named by a number too, since the stack may
    // lie elsewhere in another run.
    EXPECT_THAT(named[0], HasSubstr("\"args\": [\"QELCustomNPC1(hunter)\", 10558693, {\"stack\": 1}]"));
    // The two pairs loaded (Wolf, then Ranger) are in the first two cache slots, 540 bytes apart
    // in the plug-in's image.
    std::vector<long> slots;
    const std::string load = "{\"fn\": \"HostLoadModelPair\", \"args\": [{\"plugin\": \"+0x";
    // Each match is followed by eight hexadecimal digits, the offset of the slot in the plug-in's
    // image. The search goes on one character after the last match, so it ends when no further
    // load is found.
    for (std::size_t at = named[0].find(load); at != std::string::npos; at = named[0].find(load, at + 1))
        slots.push_back(std::strtol(named[0].substr(at + load.size(), 8).c_str(), nullptr, 16));
    ASSERT_EQ(slots.size(), 2u) << named[0];
    // The distance between the slots is compared and not their offsets, which may move when the
    // plug-in is built again.
    EXPECT_EQ(slots[1] - slots[0], 540);
    // Only the host's fixed addresses are left as numbers.
    const std::string key = "\"ptr\": \"";
    for (std::size_t at = named[0].find(key); at != std::string::npos; at = named[0].find(key, at + 1)) {
        // Ten characters are "0x" and the eight digits. One run is enough to look at, as both
        // named transcripts were found equal.
        const std::string value = named[0].substr(at + key.size(), 10);
        EXPECT_TRUE(value == "0x006e5f78" || value == "0x006e5968") << value;
    }
}

TEST_F(RunTest, LevelOptionsReachTheHost) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*set)(sandbox::LevelOptions&);
        const char* report;
    } cases[] = {
        {"no template", [](sandbox::LevelOptions& o) { o.NoTemplate(); },
         "No active hunter template was found in this level."},
        {"no leader", [](sandbox::LevelOptions& o) { o.leader = false; },
         "NPC spawned. A leader or player AI target is unavailable. HP 100."},
        {"no player entity", [](sandbox::LevelOptions& o) { o.playerEntity = false; },
         "NPC spawned. A leader or player AI target is unavailable. HP 100."},
        {"health", [](sandbox::LevelOptions& o) { o.SetHealth(99.9f); },
         "Hunter spawned with a hunt-player goal. HP 99."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sandbox::LevelOptions level = SampleLevel();
        c.set(level);
        // Each case gets a new session, so neither the plug-in's menu state nor the level of the
        // case before reaches it.
        session = sandbox::Session{};
        Start(level);
        // Hunter behaviour, then Enter on Wolf.mdl (row 7, reached by wrapping up from row 0).
        const auto frames = Run("tap:F6\ntap:UP\ntap:UP\ntap:RIGHT\ntap:UP\ntap:ENTER\n");
        ASSERT_EQ(frames.size(), 6u);
        EXPECT_EQ(frames[5].status, c.report);
        // The world view shows the health that the plug-in read from the NPC's record.
        const sandbox::WorldView view = session.World(1);
        // Without a template no NPC is created, so there is no health to compare.
        if (view.npcs.empty()) continue;
        ASSERT_EQ(view.npcs.size(), 1u);
        // The cast cuts the fraction off as the report does: a health of 99.9 is shown as HP 99
        // and not 100.
        const std::string hp = " HP " + std::to_string(static_cast<int>(view.npcs[0].health)) + ".";
        EXPECT_THAT(frames[5].status, testing::EndsWith(hp));
    }
}

TEST_F(RunTest, PlayerChangesAndTheFrontWindowReachThePlugin) {
    Start(SampleLevel());
    const auto frames =
        Run("tap:F6\n"
            "front:other\n"
            "tap:ESC\n"     // not in front: Esc is not polled, the menu stays drawn
            "front:host\n"  // back in front: the press made elsewhere does not count
            "tap:F6\n"      // closes
            "player:none\n"
            "player:back\n"
            "tap:F6\n"
            "player:none\n");  // no player: the menu closes
    ASSERT_EQ(frames.size(), 9u);
    // The entry for "player:back" is false: the player's return does not open the menu again, that
    // takes the F6 after it. The last entry is false in the very frame in which the player goes.
    const bool drawn[] = {true, true, true, true, false, false, false, true, false};
    for (std::size_t k = 0; k < frames.size(); ++k) EXPECT_EQ(!frames[k].draw.empty(), drawn[k]) << "frame " << k + 1;
}

// The folder given is the plug-in's ModModels folder itself: changes show at the next listing,
// and the plug-in's log goes beside the game, never into it.
TEST_F(RunTest, TheModelsFolderIsLiveAndStaysUntouched) {
    namespace fs = std::filesystem;
    // Kept beside the game folder and not inside it, so anything the run writes into the models
    // shows up in the listing at the end.
    const fs::path models = folder.path() / "models";
    fs::create_directories(models);
    const fs::path samples(sandboxtest::gSamples);
    fs::copy_file(samples / "Wolf.mdl", models / "Wolf.mdl");
    fs::copy_file(samples / "Wolf.tex", models / "Wolf.tex");
    Start(SampleLevel(), models.wstring());
    auto frames = Run("tap:F6\n");
    // Index 4 is the counts line, as in every drawn menu. Further down it shows whether a rescan
    // has taken place.
    EXPECT_EQ(frames[0].draw[4].text, "ModModels: 1 MDL / 1 TEX (1 listed)");
    // Copied while the plug-in is running, with the menu open and already listed.
    fs::copy_file(samples / "Ranger.mdl", models / "Ranger.mdl");
    fs::copy_file(samples / "Ranger.tex", models / "Ranger.tex");
    // Up to the rescan row and Enter: the new pair is listed and selected first; Enter spawns it.
    frames = Run("tap:UP\ntap:ENTER\ntap:ENTER\n");
    EXPECT_EQ(frames[1].draw[4].text, "ModModels: 2 MDL / 2 TEX (2 listed)");
    EXPECT_EQ(frames[1].draw[5].text, "Ranger.mdl");
    EXPECT_THAT(frames[2].debug,
                ElementsAre("Loaded ModModels archive, internal model Ranger.", "Static NPC spawned. HP 100."));
    // Only the .mdl goes. The .tex left behind still counts as a texture but gives no entry, hence
    // 1 MDL, 2 TEX and 1 listed.
    fs::remove(models / "Wolf.mdl");
    frames = Run("tap:UP\ntap:ENTER\n");
    EXPECT_EQ(frames[1].draw[4].text, "ModModels: 1 MDL / 2 TEX (1 listed)");

    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(models)) names.push_back(e.path().filename().string());
    // A directory iterator gives names in no fixed order, so they are sorted before the
    // comparison.
    std::sort(names.begin(), names.end());
    // These are exactly the files the test itself left there; any other name would be one that the
    // run had written.
    EXPECT_THAT(names, ElementsAre("Ranger.mdl", "Ranger.tex", "Wolf.tex"));
    EXPECT_FALSE(fs::exists(models.parent_path() / "Quenmarl.log"));
    EXPECT_THAT(session.Log(), HasSubstr("Static NPC spawned. HP 100."));
}

// On a case-sensitive file system both names are there, as the plug-in meets them under Wine.
TEST_F(RunTest, NamesThatDifferOnlyInCaseAreBothListed) {
    // The folder comes from the command line and is not made here.
    ASSERT_FALSE(sandboxtest::gCaseTwins.empty()) << "pass --case-twins=DIR";
    Start(SampleLevel(), sandboxtest::gCaseTwins);
    // Enter on the first of the twins at frame 1, then down and Enter on the other at frame 3.
    const auto frames = Run("tap:F6\ntap:ENTER\ntap:DOWN\ntap:ENTER\n");
    EXPECT_EQ(frames[0].draw[4].text, "ModModels: 2 MDL / 1 TEX (2 listed)");
    EXPECT_EQ(frames[0].draw[5].text, "WOLF.MDL");
    EXPECT_EQ(frames[0].draw[6].text, "wolf.mdl");
    // WOLF.MDL pairs with WOLF.tex, which the system opens as wolf.tex. The cache compares names
    // without regard to case, as the file system does: wolf.mdl finds WOLF.MDL's slot and spawns
    // its model, with nothing read or loaded.
    EXPECT_THAT(frames[1].debug,
                ElementsAre("Loaded ModModels archive, internal model Wolf.", "Static NPC spawned. HP 100."));
    EXPECT_THAT(frames[3].debug, ElementsAre("Static NPC spawned. HP 100."));
    // Two creations from one load: the second one's template must carry the handle which the first
    // load gave.
    EXPECT_EQ(dbl::L().loads.size(), 1u);
    ASSERT_EQ(dbl::L().creations.size(), 2u);
    EXPECT_EQ(dbl::L().creations[1].templates[0].model, dbl::L().loads[0].handle);
}

// ---- Level files ---------------------------------------------------------------------------------

std::string ReadText(const std::filesystem::path& path) {
    // Binary mode keeps line ends as they are in the file, so ParseLevel sees its exact bytes.
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Lines and columns count from 1, and a wrong key is placed at its value: in the first row the 3
// stands at column 23, while "rosterIndx" begins at column 9. The path names array elements by
// their index from 0.
TEST(LevelTest, BadLevelFilesNameThePlace) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"{\"ai\": {\"rosterIndx\": 3}}", "ai.rosterIndx (line 1, column 23): unknown key"},
        {"{\"create\": {\"refuse\": 1}}", "create.refuse (line 1, column 23): must be true or false"},
        {"{\"engine\": {\"fault\": \"word4\"}}",
         "engine.fault (line 1, column 22): must be one of none, zeroResult, word0, word1, word2, word3, noModel, "
         "zeroCell, not \"word4\""},
        {"{\"templateList\": [\"nobody\"]}",
         "templateList[0] (line 1, column 19): names no template of \"templates\": \"nobody\""},
        {"{\"leader\": {\"index\": 256}}", "leader.index (line 1, column 22): must lie between 0 and 255"},
        {"{\"player\": {\"position\": [1, 2]}}",
         "player.position (line 1, column 25): must be an array of three numbers"},
        // A missing key is placed at its object.
        {"{\"changes\": [\n  {\"disownPacks\": true}]}",
         "changes[0].frame (line 2, column 3): is missing: the frame before which the change is made"},
        {"[]", "the level (line 1, column 1): must be an object"},
        {"{\"ansiCodePage\": 1251}", "ansiCodePage (line 1, column 18): must be 1252 or 65001"},
        // Hexadecimal words beyond 32 bits, also those that would wrap a 64-bit sum.
        {"{\"loadContext\": \"0x100000000\"}",
         "loadContext (line 1, column 17): is not a hexadecimal number in range: \"0x100000000\""},
        {"{\"loadContext\": \"0x10000000000000001\"}",
         "loadContext (line 1, column 17): is not a hexadecimal number in range: \"0x10000000000000001\""},
        {"{\"loadContext\": \"0xfg\"}",
         "loadContext (line 1, column 17): is not a hexadecimal number in range: \"0xfg\""},
    };
    for (const Case& c : cases) {
        sandbox::LevelOptions level;
        std::string error;
        EXPECT_FALSE(sandbox::ParseLevel(c.text, level, error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
    sandbox::LevelOptions level;
    std::string error;
    EXPECT_FALSE(sandbox::ParseLevel("{\"ai\": ", level, error));
    // Just the start is compared here, as the rest is the JSON library's own wording.
    EXPECT_THAT(error, testing::StartsWith("not JSON: parse error at line 1"));
    // Words may be given in hexadecimal.
    ASSERT_TRUE(sandbox::ParseLevel(
        "{\"templates\": [{\"word\": \"0xA11CE5\", \"headName\": null}], \"loadContext\": 7}", level, error))
        << error;
    EXPECT_EQ(level.templates.at(0).word, 0xA11CE5u);
    // A null headName is the way to say that the template has none, which differs from an empty
    // name.
    EXPECT_FALSE(level.templates.at(0).hasHeadName);
    // The same field takes a plain number as well as a hexadecimal string.
    EXPECT_EQ(level.loadContext, 7u);
}

// The range is judged by value and not by the number of digits: "0x00000000ff" has ten digits and
// is 255. The largest value read is 0xFFFFFFFF, and digits may mix upper and lower case.
TEST(LevelTest, HexadecimalWordsAndCodePagesAreRead) {
    struct Case {
        const char* text;
        std::uint32_t loadContext;
    } cases[] = {
        {"\"0xff\"", 255},         {"\"0xFf\"", 255}, {"\"0x0\"", 0}, {"\"0xFFFFFFFF\"", 0xFFFFFFFFu},
        {"\"0x00000000ff\"", 255},
    };
    for (const Case& c : cases) {
        sandbox::LevelOptions level;
        std::string error;
        ASSERT_TRUE(sandbox::ParseLevel(std::string("{\"loadContext\": ") + c.text + "}", level, error)) << error;
        EXPECT_EQ(level.loadContext, c.loadContext) << c.text;
    }
    for (const unsigned page : {1252u, 65001u}) {
        sandbox::LevelOptions level;
        std::string error;
        ASSERT_TRUE(sandbox::ParseLevel("{\"ansiCodePage\": " + std::to_string(page) + "}", level, error)) << error;
        EXPECT_EQ(level.ansiCodePage, page);
    }
}

// The parser would end the text at a NUL byte and never see what follows: a NUL anywhere is
// refused at its place.
TEST(LevelTest, ANulByteAnywhereIsRefusedAtItsPlace) {
    using namespace std::string_literals;
    // The text is a std::string built with the s suffix, which keeps its length. As a const char*
    // it would end at the first NUL, and the rows would test nothing. In the first row the object
    // takes 15 characters, so the NUL stands at column 16.
    struct Case {
        std::string text;
        const char* error;
    } cases[] = {
        {"{\"comment\":\"x\"}\0{\"unknownKey\":1"s,
         "the level (line 1, column 16): holds a NUL byte, which JSON text never holds"},
        {"{\"comment\":\"a\0b\"}"s, "the level (line 1, column 14): holds a NUL byte, which JSON text never holds"},
        {"{\n  \"comment\": \"x\"\n}\0"s,
         "the level (line 3, column 2): holds a NUL byte, which JSON text never holds"},
        {"\0"s, "the level (line 1, column 1): holds a NUL byte, which JSON text never holds"},
    };
    for (const Case& c : cases) {
        sandbox::LevelOptions level;
        std::string error;
        // Printable makes the NUL visible in a failure message.
        EXPECT_FALSE(sandbox::ParseLevel(c.text, level, error)) << sandbox::Printable(c.text);
        EXPECT_EQ(error, c.error);
    }
}

// Files made to hurt the reader: each gives one error that names its place, and nothing more.
TEST(LevelTest, HostileLevelFilesGiveOneClearError) {
    // Builds an object, an array in it and the given number of objects inside that. The depth is
    // therefore levels + 2: nested(14) has exactly 16 levels and is read. In nested(20000) the
    // 15th inner object is refused; it stands after 18 characters and 14 times 9, at column 145.
    auto nested = [](int levels) {
        std::string text = "{\"templateList\": [";
        for (int k = 0; k < levels; ++k) text += "{\"node\": ";
        text += "null";
        for (int k = 0; k < levels; ++k) text += "}";
        return text + "]}";
    };
    // Bounds apply to single values and to sums: 50000 + 50001 nodes are refused at the second
    // entry, where the total passes 100000. The roster index 18446744073709551615 is 2^64 - 1 and
    // would become -1, an allowed value, if it were narrowed to a signed number before the check.
    struct Case {
        const char* name;
        std::string text;
        std::string error;
    } cases[] = {
        {"NUL in a key", "{\"\\u0000\": null}", "\\x00 (line 1, column 12): unknown key"},
        {"NUL in a value", "{\"engine\": {\"fault\": \"no\\u0000ne\"}}",
         "engine.fault (line 1, column 22): must be one of none, zeroResult, word0, word1, word2, word3, noModel, "
         "zeroCell, not \"no\\x00ne\""},
        {"control byte in a key", "{\"a\\u001bb\": 1}", "a\\x1Bb (line 1, column 14): unknown key"},
        {"invalid UTF-8 byte", "{\"comment\": \"\xff\"}",
         "not JSON: parse error at line 1, column 14: syntax error while parsing value - invalid string: "
         "ill-formed UTF-8 byte; last read: '\"\\xFF'"},
        {"UTF-8 kept whole", "{\"engine\": {\"fault\": \"n\xc3\xa9\"}}",
         "engine.fault (line 1, column 22): must be one of none, zeroResult, word0, word1, word2, word3, noModel, "
         "zeroCell, not \"n\xc3\xa9\""},
        {"nesting past the limit", nested(20000),
         "templateList[0].node.node.node.node.node.node.node.node.node.node.node.node.node.node (line 1, "
         "column 145): arrays and objects nest deeper than 16 levels"},
        {"arrays nested past the limit", std::string(17, '[') + std::string(17, ']'),
         "[0][0][0][0][0][0][0][0][0][0][0][0][0][0][0][0] (line 1, column 17): arrays and objects nest deeper "
         "than 16 levels"},
        {"times beyond the bound", "{\"templateList\": [{\"node\": null, \"times\": 100001}]}",
         "templateList[0].times (line 1, column 43): must lie between 0 and 100000"},
        {"times adding up beyond the bound",
         "{\"templateList\": [{\"node\": null, \"times\": 60000},\n {\"node\": null, \"times\": 60000}]}",
         "templateList[1] (line 2, column 2): brings the list to 120000 nodes; at most 100000 in all"},
        {"one node beyond the bound in all",
         "{\"templateList\": [{\"node\": null, \"times\": 50000},\n {\"node\": null, \"times\": 50001}]}",
         "templateList[1] (line 2, column 2): brings the list to 100001 nodes; at most 100000 in all"},
        {"an index that wraps to -1", "{\"ai\": {\"rosterIndex\": 18446744073709551615}}",
         "ai.rosterIndex (line 1, column 24): must lie between -1 and 255"},
        {"an integer past 64 bits", "{\"ai\": {\"rosterIndex\": 18446744073709551616}}",
         "ai.rosterIndex (line 1, column 24): must be an integer (or a string \"0x...\")"},
        {"a health beyond a float", "{\"create\": {\"health\": 1e39}}",
         "create.health (line 1, column 23): must be a number that a float holds (at most 3.4e38 either way)"},
        {"a number beyond a double", "{\"create\": {\"health\": -1e400}}",
         "create.health (line 1, column 23): the number is beyond the range of a double"},
        {"a long value cut in the message", "{\"engine\": {\"fault\": \"" + std::string(100, 'x') + "\"}}",
         "engine.fault (line 1, column 22): must be one of none, zeroResult, word0, word1, word2, word3, noModel, "
         "zeroCell, not \"" +
             std::string(60, 'x') + "...\""},
        {"too many templates",
         "{\"templates\": [" +
             [] {
                 std::string t = "{}";
                 // One element stands before the loop, so 1024 more make 1025, one over the limit.
                 for (int k = 0; k < 1024; ++k) t += ", {}";
                 return t;
             }() +
             "]}",
         "templates (line 1, column 15): holds 1025 templates; at most 1024"},
        {"a file past the size limit", std::string(sandbox::kMaxLevelBytes + 1, ' '),
         "the level: the file is larger than 1 MiB (1048576 bytes), the most a level file may hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sandbox::LevelOptions level;
        std::string error;
        EXPECT_FALSE(sandbox::ParseLevel(c.text, level, error));
        EXPECT_EQ(error, c.error);
    }
    // At the bounds the level is read.
    sandbox::LevelOptions level;
    std::string error;
    EXPECT_TRUE(sandbox::ParseLevel(nested(14), level, error)) << error;
    EXPECT_TRUE(
        sandbox::ParseLevel("{\"templateList\": [{\"node\": null, \"times\": 50000}, {\"node\": null, \"times\": "
                            "50000}], \"create\": {\"health\": 3.4e38}, \"ai\": {\"rosterIndex\": 255}}",
                            level, error))
        << error;
    // Entries are counted, not nodes: an entry keeps its number of times, and 100000 nodes take
    // two elements here.
    EXPECT_EQ(level.list.size(), 2u);
    // A node given no times adds none; one node may stand for the whole bound.
    ASSERT_TRUE(
        sandbox::ParseLevel("{\"templateList\": [{\"node\": null, \"times\": 0}, {\"node\": null, \"times\": "
                            "100000}]}",
                            level, error))
        << error;
    // The same object was filled by the parse before and held two entries then. It holds two again
    // and not four, so a parse replaces the list.
    ASSERT_EQ(level.list.size(), 2u);
    EXPECT_EQ(level.list[0].times, 0u);
    EXPECT_EQ(level.list[1].times, 100000u);
    // An array of exactly its limit.
    std::string templates = "{\"templates\": [{}";
    for (int k = 1; k < 1024; ++k) templates += ", {}";
    ASSERT_TRUE(sandbox::ParseLevel(templates + "]}", level, error)) << error;
    EXPECT_EQ(level.templates.size(), 1024u);
}

// Every documented level file, with the script of the docs, gives the report the docs name.
class LevelRunTest : public RunTest {
protected:
    // The level file is read on top of the sample level, and each call starts a new session, so a
    // test can run several levels in turn. World views and the double's records then belong to the
    // last one run.
    std::vector<FrameRecord> RunLevel(const char* file, const char* script,
                                      const std::wstring& models = sandboxtest::gSamples) {
        sandbox::LevelOptions level = SampleLevel();
        std::string error;
        EXPECT_TRUE(sandbox::ParseLevel(ReadText(std::filesystem::path(sandboxtest::gLevels) / file), level, error))
            << file << ": " << error;
        session = sandbox::Session{};
        Start(level, models);
        return Run(script);
    }
};

// The scripts count on Wolf.mdl being the last of the six samples, reached by wrapping upwards
// from row 2. Another file in the sample folder that sorts after it would shift them all.
constexpr const char* kStaticWolf = "tap:F6\ntap:UP\ntap:UP\ntap:UP\ntap:ENTER\n";
// Stops on row 0 after two steps up, changes the behaviour with RIGHT, and wraps up to Wolf with
// the third.
constexpr const char* kHunterWolf = "tap:F6\ntap:UP\ntap:UP\ntap:RIGHT\ntap:UP\ntap:ENTER\n";
constexpr const char* kTwoHunters = "tap:F6\ntap:UP\ntap:UP\ntap:RIGHT\ntap:UP\ntap:ENTER\ntap:ENTER\n";
// The report for a hunter that was created but could not be given its goal; many different gaps in
// the level lead to it.
const std::string kFallback = "NPC spawned. A leader or player AI target is unavailable. HP 100.";

TEST_F(LevelRunTest, EachDocumentedLevelGivesItsReport) {
    ASSERT_FALSE(sandboxtest::gLevels.empty()) << "pass --levels=DIR";
    struct Case {
        const char* file;
        const char* script;
        std::string report;
    } cases[] = {
        {"no-template.json", kStaticWolf, "No active hunter template was found in this level."},
        {"template-beyond-4096.json", kStaticWolf, "No active hunter template was found in this level."},
        {"player-not-ready.json", kStaticWolf, "NPC limit reached or player not ready."},
        {"engine-no-model.json", kStaticWolf, "The engine could not load this model pair."},
        {"creation-refused.json", kStaticWolf, "The engine refused to create this NPC."},
        {"no-motion-state.json", kStaticWolf, "NPC spawned. The engine did not initialize motion state. HP 100."},
        {"health.json", kHunterWolf, "Hunter spawned with a hunt-player goal. HP 99."},
        {"registration-needed.json", kHunterWolf, "Hunter spawned with a hunt-player goal. HP 100."},
        {"no-player-entity.json", kHunterWolf, kFallback},
        {"name-never-found.json", kHunterWolf, kFallback},
        {"no-roster.json", kHunterWolf, kFallback},
        {"leader-index-48.json", kHunterWolf, kFallback},
        {"roster-entry-null.json", kHunterWolf, kFallback},
        {"record-a-null.json", kHunterWolf, kFallback},
        {"record-b-null.json", kHunterWolf, kFallback},
        {"leader-busy.json", kHunterWolf, kFallback},
        {"pack-slots-full.json", kHunterWolf, kFallback},
        {"leader-pack-count-16.json", kHunterWolf, kFallback},
        {"ai-count-112.json", kHunterWolf, kFallback},
        {"pack-not-created.json", kHunterWolf, kFallback},
        {"pack-not-leaders.json", kHunterWolf, kFallback},
        {"hunt-not-created.json", kHunterWolf, kFallback},
        {"entity-index-fails.json", kHunterWolf, kFallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto frames = RunLevel(c.file, c.script);
        ASSERT_FALSE(frames.empty());
        // The last frame holds the final Enter, so its status is the answer to the spawn.
        EXPECT_EQ(frames.back().status, c.report);
        // Checked inside the loop too, so that a breach is reported with the name of its level
        // file.
        EXPECT_THAT(dbl::W().faults, testing::IsEmpty());
    }
    // The same list with one null node fewer reaches the template.
    sandbox::LevelOptions level = SampleLevel();
    std::string error;
    ASSERT_TRUE(
        sandbox::ParseLevel("{\"templates\": [{\"name\": \"far\", \"findableByName\": false}], "
                            "\"templateList\": [{\"node\": null, \"times\": 4095}, \"far\"]}",
                            level, error));
    session = sandbox::Session{};
    Start(level);
    // The 4095 null nodes put "far" at place 4096 of the list, the last one still reached. It
    // can't be found by name, so the walk through the list is what finds it.
    EXPECT_EQ(Run(kStaticWolf).back().status, "Static NPC spawned. HP 100.");
}

// Without a change both hunters share one pack and one hunt. A disowned pack leaves the old hunt
// standing, which gives two of each. A removed hunt leaves the old pack, so there are two packs
// but a single hunt.
TEST_F(LevelRunTest, ChangesBetweenSpawnsMakeANewPack) {
    struct Case {
        const char* file;
        std::size_t packs, hunts;
    } cases[] = {{"pack-disowned.json", 2, 2}, {"hunt-removed.json", 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto frames = RunLevel(c.file, kTwoHunters);
        ASSERT_EQ(frames.size(), 7u);
        EXPECT_EQ(frames[5].status, "Hunter spawned with a hunt-player goal. HP 100.");
        EXPECT_EQ(frames[6].status, "Hunter spawned with a hunt-player goal. HP 100.");
        const sandbox::WorldView w = session.World(1);
        EXPECT_EQ(w.packs.size(), c.packs);
        EXPECT_EQ(w.hunts.size(), c.hunts);
        // The second hunter's pack carries its own number, so it did not join the first one's.
        EXPECT_EQ(w.npcs.at(1).pack, "QELCustomPack2");
    }
}

// Reports that the folder's names reach: the cache filled by failed loads, a path too long for
// the plug-in, a name outside the game's code page.
TEST_F(LevelRunTest, ReportsOfTheFolder) {
    namespace fs = std::filesystem;
    const fs::path models = folder.path() / "models";
    const fs::path samples(sandboxtest::gSamples);
    // Empties the folder between the two parts, so the entries of the first do not take rows in
    // the second.
    auto fresh = [&] {
        fs::remove_all(models);
        fs::create_directories(models);
    };
    fresh();
    // The numbers 10 to 22 all have two digits, so the order by name is the order by number. They
    // make 13 pairs, one more than the cache has slots.
    for (int k = 10; k < 23; ++k) {
        fs::copy_file(samples / "Wolf.mdl", models / ("W" + std::to_string(k) + ".mdl"));
        fs::copy_file(samples / "Wolf.tex", models / ("W" + std::to_string(k) + ".tex"));
    }
    // Enter on the first twelve entries (each load fails and claims a slot), then on the 13th.
    std::string script = "tap:F6\n";
    // No step down before the first Enter, since the menu opens on the first entry; every later
    // Enter moves one entry on.
    for (int k = 0; k < 13; ++k) script += std::string(k ? "tap:DOWN\n" : "") + "tap:ENTER\n";
    auto frames = RunLevel("engine-fails-all.json", script.c_str(), models.wstring());
    // The script ends with Enter, down, Enter, so the third frame from the end is the Enter on the
    // twelfth entry, the last load that still found a free slot.
    EXPECT_EQ(frames[frames.size() - 3].status, "The engine could not load this model pair.");
    EXPECT_EQ(frames.back().status, "Model cache is full. Restart the game to clear it.");

    fresh();
    fs::copy_file(samples / "Wolf.mdl", models / (std::string(220, 'L') + ".mdl"));
    // U+2713 has no place in code page 1252, so the name can't be passed on in it. The name of 220
    // letters L sorts before this one and is the first entry.
    fs::copy_file(samples / "Wolf.mdl", models / L"Wolf\u2713.mdl");
    fs::copy_file(samples / "Wolf.tex", models / L"Wolf\u2713.tex");
    frames = RunLevel("no-template.json", "tap:F6\n", models.wstring());
    session = sandbox::Session{};
    Start(SampleLevel(), models.wstring());
    frames = Run("tap:F6\ntap:ENTER\ntap:DOWN\ntap:ENTER\n");
    EXPECT_EQ(frames[1].status, "The model path is too long.");
    EXPECT_EQ(frames[3].status, "File path is unsupported by the game's local encoding.");
    // Under the UTF-8 code page the same name reaches the engine.
    frames = RunLevel("utf8-code-page.json", "tap:F6\ntap:DOWN\ntap:ENTER\n", models.wstring());
    // Frame 2, because the script steps down past the long name first.
    EXPECT_EQ(frames[2].status, "Static NPC spawned. HP 100.");
}

// ---- The interactive screen --------------------------------------------------------------------

TEST_F(RunTest, InteractiveScreenFitsItsTerminal) {
    Start(SampleLevel());
    const auto frames = Run("tap:F6\ntap:UP\ntap:UP\ntap:UP\ntap:ENTER\n");
    const FrameRecord& r = frames.back();
    const sandbox::WorldView w = session.World(6);
    struct Size {
        int cols, rows;
    } sizes[] = {{80, 24}, {122, 24}, {60, 20}, {200, 50}};
    for (const Size& z : sizes) {
        SCOPED_TRACE(std::to_string(z.cols) + "x" + std::to_string(z.rows));
        const auto rows = sandbox::RenderTerminalRows(r.draw, w, r.status, 5, z.cols, z.rows);
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(z.rows));
        // The width is measured in visible cells, because colour sequences add bytes to a row
        // without moving the cursor.
        for (const std::string& row : rows) EXPECT_LE(sandbox::VisibleCells(row), z.cols) << row;
    }
    // At 80 x 24 the whole menu is there, the selection marked by '>', the world at the foot.
    const auto rows = sandbox::RenderTerminalRows(r.draw, w, r.status, 5, 80, 24);
    // Takes the escape sequences out, so the rows can be compared as text. A sequence ends at a
    // byte from 0x40 to 0x7E, but its opening '[' lies in that range too and has to be passed
    // over. The loop's own step then moves past the final byte.
    auto plain = [](const std::string& s) {
        std::string out;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '\x1b') {
                while (i < s.size() && !(s[i] >= 0x40 && s[i] <= 0x7E && s[i] != '[')) ++i;
                continue;
            }
            out += s[i];
        }
        return out;
    };
    std::vector<std::string> text;
    for (const std::string& row : rows) text.push_back(plain(row));
    EXPECT_THAT(text[1], HasSubstr("QUENMARL"));
    // Entries start at row index 8, and Wolf is the sixth of them, so it stands at 13.
    EXPECT_THAT(text[13], testing::StartsWith(" >  Wolf.mdl"));
    EXPECT_THAT(text[19], HasSubstr("Static NPC spawned. HP 100."));
    // The menu ends with the status at row index 19, which leaves 20 to 23 for the world at this
    // size.
    EXPECT_THAT(text[20], testing::StartsWith("World: 1 NPC, 0 packs, 0 hunts"));
    EXPECT_THAT(text[23], testing::StartsWith("Log: Static NPC spawned. HP 100."));
    // Wide enough, the world stands beside the menu.
    const auto wide = sandbox::RenderTerminalRows(r.draw, w, r.status, 5, 130, 24);
    EXPECT_THAT(plain(wide[1]), HasSubstr("WORLD  player: present"));
    // The output places every row and never writes a line feed, so nothing scrolls.
    const std::string out = sandbox::RenderTerminal(r.draw, w, r.status, 5, 80, 24);
    EXPECT_EQ(out.find('\n'), std::string::npos);
    // Terminal rows count from 1, so the last of 24 is addressed as 24, column 1, and cleared
    // before it is written.
    EXPECT_THAT(out, HasSubstr("\x1b[24;1H\x1b[2K"));
}

// The health as the host holds it: whole numbers in all their digits, others in the nine
// significant digits that tell floats apart.
TEST(ScreenTest, HealthIsShownExactly) {
    // 0.1 as a float shows as 0.100000001, and 1.5e-45 becomes the smallest float there is, about
    // 1.4e-45. 2147483520 is the largest float below 2^31 and still shows every digit, while 1e20
    // is written with an exponent.
    struct Case {
        float health;
        const char* shown;
    } cases[] = {
        {100.0f, "100"},
        {2147483520.0f, "2147483520"},
        {99.5f, "99.5"},
        {0.1f, "0.100000001"},
        {-3.0f, "-3"},
        {1e20f, "1.00000002e+20"},
        {0.0f, "0"},
        {16777216.0f, "16777216"},
        {1.5e-45f, "1.40129846e-45"},
    };
    for (const Case& c : cases) EXPECT_EQ(sandbox::HealthText(c.health), c.shown) << c.shown;
}

// A line longer than its cells ends in "..."; one that fits is kept whole.
TEST(ScreenTest, LongWorldLinesAreCutWithAnEllipsis) {
    // A width of 0 means no limit. The text has 24 characters, so it is whole at 24; at 23 it
    // keeps 20 and the three dots fill the rest. At width 3 the dots alone are left.
    struct Case {
        const char* text;
        int width;
        const char* fitted;
    } cases[] = {
        {"hunter in QELCustomPack1", 0, "hunter in QELCustomPack1"},
        {"hunter in QELCustomPack1", 24, "hunter in QELCustomPack1"},
        {"hunter in QELCustomPack1", 23, "hunter in QELCustomP..."},
        {"hunter", 3, "..."},
    };
    for (const Case& c : cases) EXPECT_EQ(sandbox::FitCells(c.text, c.width), c.fitted) << c.text << " in " << c.width;
    // The NPC rows of the world, beside the menu and at its foot.
    sandbox::WorldView w;
    // Name, coordinates and pack name are all long, so this NPC overflows the 80 cells of the
    // compact form as well as the 50 of the panel.
    w.npcs.push_back({"QEL_" + std::string(60, 'W') + "_01", 12345.67f, -2345.5f, 5.25f, 100.0f, "hunter (fallback)",
                      "QELCustomPack12"});
    const auto compact = sandbox::RenderCompactWorld(w, "Static NPC spawned. HP 100.", 80);
    const auto panel = sandbox::RenderWorld(w, "Static NPC spawned. HP 100.", 50);
    for (const std::string& row : {compact.at(1), panel.at(2)}) {
        SCOPED_TRACE(row);
        // The loop goes over plain strings, so the row's text itself tells which of the two widths
        // applies.
        EXPECT_LE(row.size(), row == compact.at(1) ? 80u : 50u);
        EXPECT_THAT(row, testing::EndsWith("..."));
    }
    EXPECT_EQ(compact.at(2), "Status: Static NPC spawned. HP 100.");
}

TEST(PluginFileTest, ANonDllIsRefusedInWords) {
    namespace fs = std::filesystem;
    qtest::TestFolder folder;
    ASSERT_EQ(folder.Make("quenmarl-plugin-file-test"), "");
    const fs::path dir = folder.path();
    // The stream is a temporary and closes at the end of this statement, so the text is on disk
    // before the file is checked.
    std::ofstream(dir / "notes.txt") << "not a module at all\n";
    wchar_t self[MAX_PATH];
    // The test's own executable serves as a Windows module with a proper header that is still not
    // a DLL.
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // The rows fail one step later each time: the path is missing, it is a folder, the file has no
    // module header, the module is a program. An accepted file leaves the reason empty.
    struct Case {
        std::wstring path;
        bool ok;
        const char* why;
    } cases[] = {
        {sandboxtest::gPlugin, true, ""},
        {(dir / "absent.asi").wstring(), false, "does not exist"},
        {dir.wstring(), false, "is not a file"},
        {(dir / "notes.txt").wstring(), false,
         "is not a Windows DLL: it does not start with the header of a Windows module"},
        {self, false, "is a Windows program, not a DLL"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(sandbox::CheckPluginFile(c.path, why), c.ok) << dbl::Narrow(c.path);
        EXPECT_EQ(why, c.why);
    }
}

}  // namespace
