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
#include <string>
#include <vector>

#include "double.h"
#include "json.h"
#include "plugin/facts.h"
#include "sandbox_test.h"
#include "screen.h"
#include "script.h"
#include "session.h"
#include "transcript.h"
#include "world_level.h"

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
    struct Case {
        const char* text;
        std::size_t frames;
    } cases[] = {
        {"", 0},
        {"\n", 1},             // one empty line: one frame without input
        {"F6", 1},             // a last line without a line feed still counts
        {"F6\n\nESC\n", 3},    // the empty line in between is a frame
        {"# only a comment\nF6\n", 2},
        {"\r\nF6\r\n", 2},     // CR LF line ends
    };
    for (const Case& c : cases) {
        Script s;
        std::string error;
        ASSERT_TRUE(ParseScript(c.text, s, error)) << c.text << ": " << error;
        EXPECT_EQ(s.frames.size(), c.frames) << "script: " << testing::PrintToString(std::string(c.text));
    }
}

TEST(ScriptTest, TokensOfALine) {
    Script s;
    std::string error;
    ASSERT_TRUE(ParseScript("UP  tap:F6\tENTER player:new front:other UP # wrap round # twice\n"
                            "tap:LEFT tap:RIGHT tap:DOWN tap:ESC player:back front:none\n"
                            "player:none front:host\n",
                            s, error))
        << error;
    ASSERT_EQ(s.frames.size(), 3u);
    const ScriptFrame& a = s.frames[0];
    EXPECT_THAT(a.held, ElementsAre(Key::Up, Key::Enter));  // UP named twice is held once
    EXPECT_THAT(a.taps, ElementsAre(Key::F6));
    EXPECT_EQ(a.player, sandbox::PlayerAction::New);
    EXPECT_EQ(a.front, sandbox::FrontAction::Other);
    EXPECT_EQ(a.comment, "wrap round # twice");
    EXPECT_EQ(a.line, 1u);
    const ScriptFrame& b = s.frames[1];
    EXPECT_TRUE(b.held.empty());
    EXPECT_THAT(b.taps, ElementsAre(Key::Left, Key::Right, Key::Down, Key::Esc));
    EXPECT_EQ(b.player, sandbox::PlayerAction::Back);
    EXPECT_EQ(b.front, sandbox::FrontAction::None);
    EXPECT_EQ(s.frames[2].player, sandbox::PlayerAction::None);
    EXPECT_EQ(s.frames[2].front, sandbox::FrontAction::Host);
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
        EXPECT_FALSE(ParseScript(c.text, s, error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

// ---- JSON ------------------------------------------------------------------------------------

TEST(JsonTest, StringsEscapeEveryByteThatIsNotPrintableAscii) {
    EXPECT_EQ(sandbox::JsonString("plain text"), "\"plain text\"");
    EXPECT_EQ(sandbox::JsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(sandbox::JsonString("[Quenmarl] x\n\r\t"), "\"[Quenmarl] x\\n\\r\\t\"");
    EXPECT_EQ(sandbox::JsonString(std::string("\x00\x01\x1f\x7f", 4)), "\"\\u0000\\u0001\\u001f\\u007f\"");
    EXPECT_EQ(sandbox::JsonString("\xe9\xff\x80"), "\"\\u00e9\\u00ff\\u0080\"");
    // Every byte value maps to one output form: all 256 give 256 distinct texts.
    std::vector<std::string> all;
    for (int b = 0; b < 256; ++b) all.push_back(sandbox::JsonString(std::string(1, static_cast<char>(b))));
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::unique(all.begin(), all.end()), all.end());
}

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(JsonTest, FloatsReadBackBitForBit) {
    struct Case {
        float value;
        const char* text;
    } cases[] = {
        {0.055f, "0.055"},
        {0.6f, "0.6"},
        {0.81f, "0.81"},
        {0.33f + 0.043f * 1.0f, "0.37300003"},  // the second entry row, computed as the plug-in does
        {1.0f, "1.0"},                            // never an integer
        {100.0f, "100.0"},
        {-0.0f, "-0.0"},
        {16777216.0f, "16777216.0"},
        {1e20f, "1e+20"},
        {std::nanf(""), "\"NaN\""},
        {INFINITY, "\"Infinity\""},
        {-INFINITY, "\"-Infinity\""},
    };
    for (const Case& c : cases) EXPECT_EQ(sandbox::JsonFloat(c.value), c.text);

    // A sweep of bit patterns across every exponent, denormals included.
    std::uint32_t bits = 0x9E3779B9u;
    for (int k = 0; k < 50000; ++k) {
        bits = bits * 1664525u + 1013904223u;
        float f;
        std::memcpy(&f, &bits, sizeof f);
        if (!std::isfinite(f)) continue;
        const std::string text = sandbox::JsonFloat(f);
        ASSERT_TRUE(SameBits(std::strtof(text.c_str(), nullptr), f)) << text;
        ASSERT_TRUE(SameBits(static_cast<float>(std::strtod(text.c_str(), nullptr)), f)) << text;
        ASSERT_NE(text.find_first_of(".e"), std::string::npos) << text;
    }
}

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
    d.sx = d.sy = 0.6f;
    d.i0 = 0;
    d.i1 = 2;
    r.draw.push_back(d);
    r.debug = {"Static NPC spawned. HP 99."};
    r.status = "Static NPC spawned. HP 99.";
    sandbox::CallRecord c;
    c.fn = "HostCreateEntity";
    sandbox::CallArg s, n, i, f, p;
    s.kind = sandbox::CallArg::Str;
    s.s = "QELCustomNPC1(hunter)";
    n.kind = sandbox::CallArg::NullStr;
    i.kind = sandbox::CallArg::Int;
    i.i = -1;
    f.kind = sandbox::CallArg::Float;
    f.f = 1.65f;
    p.kind = sandbox::CallArg::Ptr;
    p.i = 0x6E5F78;
    c.args = {s, n, i, f, p};
    r.calls.push_back(c);
    EXPECT_EQ(sandbox::FrameJson(r),
              "{\"frame\": 7, \"draw\": [{\"text\": \"Wolf~2.mdl\", \"colour\": [160, 255, 130, 255], \"x\": 0.055, "
              "\"y\": 0.33, \"sx\": 0.6, \"sy\": 0.6, \"i\": [0, 2]}], \"debug\": [\"Static NPC spawned. HP 99.\"], "
              "\"status\": \"Static NPC spawned. HP 99.\", \"calls\": [{\"fn\": \"HostCreateEntity\", \"args\": "
              "[\"QELCustomNPC1(hunter)\", null, -1, 1.65, {\"ptr\": \"0x006e5f78\"}]}]}");
    EXPECT_EQ(sandbox::LogJson("a\r\nb\r\n"), "{\"log\": \"a\\r\\nb\\r\\n\"}");
}

// ---- Screen ----------------------------------------------------------------------------------

TEST(ScreenTest, LinesLandOnTheirCellsAndEveryMenuRowIsItsOwn) {
    // The menu's y values: title, hints, behaviour, rescan, counts, ten entries, status.
    std::vector<float> ys = {0.06f, 0.12f, 0.17f, 0.22f, 0.28f};
    for (int t = 0; t < 10; ++t) ys.push_back(static_cast<float>(t) * 0.043f + 0.33f);
    ys.push_back(0.81f);
    std::vector<int> rows;
    for (float y : ys) rows.push_back(sandbox::CellRow(y, 24));
    for (std::size_t k = 1; k < rows.size(); ++k) EXPECT_LT(rows[k - 1], rows[k]) << "y " << ys[k];

    sandbox::DrawnLine normal, high;
    normal.text = "QUENMARL";
    std::memcpy(normal.colour, sandbox::kNormalColour, sizeof normal.colour);
    normal.x = 0.055f;
    normal.y = 0.06f;
    high.text = "Wolf.mdl";
    std::memcpy(high.colour, sandbox::kHighlightColour, sizeof high.colour);
    high.x = 0.055f;
    high.y = 0.33f;
    const auto plain = sandbox::RenderScreen({normal, high}, 80, 24, false);
    ASSERT_EQ(plain.size(), 24u);
    EXPECT_EQ(plain[1].substr(0, 12), "    QUENMARL");
    EXPECT_EQ(plain[8].substr(0, 12), " >  Wolf.mdl");  // the highlighted row is marked
    const auto ansi = sandbox::RenderScreen({normal, high}, 80, 24, true);
    EXPECT_THAT(ansi[1], HasSubstr("\x1b[38;2;240;255;240mQUENMARL"));
    EXPECT_THAT(ansi[8], HasSubstr("\x1b[38;2;160;255;130mWolf.mdl"));

    // Text past the right edge is cut, a line below the screen is dropped, control bytes show as '?'.
    sandbox::DrawnLine longLine = normal, below = normal, odd = normal;
    longLine.text = std::string(100, 'x');
    below.y = 1.5f;
    odd.y = 0.5f;
    odd.text = "a\x1b[2Jb";
    const auto cut = sandbox::RenderScreen({longLine, below, odd}, 80, 24, false);
    EXPECT_EQ(cut[1], std::string(4, ' ') + std::string(76, 'x'));
    EXPECT_EQ(cut[12].substr(4, 6), "a?[2Jb");
}

TEST(ScreenTest, SvgPlacesAndEscapesText) {
    sandbox::DrawnLine d;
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
    return s.frames.empty() ? ScriptFrame{} : s.frames[0];
}

TEST(KeySemanticsTest, DownUpAndTapBetweenFrames) {
    // Each row: the script line, then the state of F6 after its input is applied and before the
    // frame polls: down, and pressed since the last poll.
    struct Row {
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
        EXPECT_EQ(k.down[0x75], r.down) << "after '" << r.line << "'";
        EXPECT_EQ(k.pressedSinceQuery[0x75], r.pressed) << "after '" << r.line << "'";
    }
    // Other keys are left alone, and each named key is handled on its own.
    session.ApplyInput(Line("UP DOWN"));
    session.ApplyInput(Line("DOWN"));
    const dbl::Keyboard& k = dbl::W().imports.keys;
    EXPECT_FALSE(k.down[0x26]);
    EXPECT_TRUE(k.down[0x28]);
    EXPECT_FALSE(k.down[0x0D]);
}

TEST(KeySemanticsTest, FrontAndPlayerStayUntilChanged) {
    dbl::ResetWorld();
    dbl::L().AddPlayer();
    dbl::L().SetTransform(0.6f, 0.8f, 0.0f, 10.0f, 20.0f, 5.0f);
    sandbox::Session session;
    const std::uint32_t first = dbl::Read32(dbl::addr::Player);
    session.ApplyInput(Line("front:other"));
    session.ApplyInput(Line(""));
    EXPECT_EQ(dbl::W().imports.front, dbl::Front::Other);
    session.ApplyInput(Line("front:none player:none"));
    EXPECT_EQ(dbl::W().imports.front, dbl::Front::None);
    EXPECT_EQ(dbl::Read32(dbl::addr::Player), 0u);
    session.ApplyInput(Line("player:new front:host"));
    const std::uint32_t second = dbl::Read32(dbl::addr::Player);
    EXPECT_NE(second, 0u);
    EXPECT_NE(second, first);
    EXPECT_EQ(dbl::W().imports.front, dbl::Front::Host);
    // The new record has the same transform, reached the way the plug-in reads it.
    auto transformOf = [](std::uint32_t player) {
        const auto* rec = reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(player));
        const auto* cell = *reinterpret_cast<const std::uint8_t* const*>(rec + dbl::rec::PlayerTransformCell);
        return *reinterpret_cast<const std::uint8_t* const*>(cell);
    };
    EXPECT_NE(transformOf(second), transformOf(first));
    EXPECT_EQ(std::memcmp(transformOf(second), transformOf(first), dbl::rec::TransformSize), 0);
    session.ApplyInput(Line("player:back"));
    EXPECT_EQ(dbl::Read32(dbl::addr::Player), first);
}

// ---- Whole runs of the plug-in ------------------------------------------------------------------

class RunTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(sandboxtest::gSamples.empty()) << "pass --samples=DIR";
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        gameDir = std::wstring(temp) + L"quenmarl-sandbox-tests\\" + dbl::Widen(info->name());
    }
    void TearDown() override {
        EXPECT_THAT(dbl::W().faults, testing::IsEmpty()) << "the double saw a contract violation";
        dbl::UnloadPlugin();
        std::error_code ec;
        std::filesystem::remove_all(gameDir, ec);
    }
    void Start(const sandbox::LevelOptions& level) {
        std::string error;
        ASSERT_TRUE(sandbox::MakeGameDir(sandboxtest::gSamples, gameDir, error)) << error;
        ASSERT_TRUE(session.Start(sandboxtest::gPlugin, gameDir, level, error)) << error;
    }
    // Runs the lines and returns their frame records.
    std::vector<FrameRecord> Run(const char* text) {
        Script s;
        std::string error;
        EXPECT_TRUE(ParseScript(text, s, error)) << error;
        std::vector<FrameRecord> out;
        for (const ScriptFrame& f : s.frames) out.push_back(session.Step(f));
        return out;
    }
    static sandbox::LevelOptions SampleLevel() {
        sandbox::LevelOptions level;
        level.engineFails = {"Stubborn.mdl"};
        return level;
    }

    std::wstring gameDir;
    sandbox::Session session;
};

// The frame record against the double's own call record of the same frame.
void ExpectMatchesDouble(const FrameRecord& r) {
    std::vector<dbl::Call> texts, others;
    for (const dbl::Call& c : dbl::W().calls) {
        if (c.frame != r.frame || c.fn == "HostFrameFunction") continue;
        (c.fn == "HostSetTextColour" || c.fn == "HostDrawText" ? texts : others).push_back(c);
    }
    ASSERT_EQ(texts.size(), 2 * r.draw.size()) << "frame " << r.frame;
    for (std::size_t k = 0; k < r.draw.size(); ++k) {
        const dbl::Call& colour = texts[2 * k];
        const dbl::Call& draw = texts[2 * k + 1];
        ASSERT_EQ(colour.fn, "HostSetTextColour");
        ASSERT_EQ(draw.fn, "HostDrawText");
        for (int j = 0; j < 4; ++j) EXPECT_EQ(r.draw[k].colour[j], colour.args[static_cast<std::size_t>(j)].i);
        EXPECT_EQ(r.draw[k].text, draw.args[0].s);
        EXPECT_TRUE(SameBits(r.draw[k].x, draw.args[1].f));
        EXPECT_TRUE(SameBits(r.draw[k].y, draw.args[2].f));
        // The transcript's text for the y reads back to the very float that was passed.
        EXPECT_TRUE(SameBits(std::strtof(sandbox::JsonFloat(r.draw[k].y).c_str(), nullptr), draw.args[2].f));
    }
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
    const auto frames = Run("\ntap:F6\nDOWN\nDOWN\n");
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_TRUE(frames[0].draw.empty());
    EXPECT_THAT(Texts(frames[1]),
                ElementsAre("QUENMARL", "Arrows move | ENTER select | F6 close", "Behavior: Static", "Rescan ModModels",
                            "ModModels: 6 MDL / 5 TEX (6 listed)", "Cracked.mdl", "Lonely.mdl", "Marauder.mdl",
                            "Ranger.mdl", "Stubborn.mdl", "Wolf.mdl", sandbox::kInitialStatus));
    EXPECT_EQ(frames[1].status, sandbox::kInitialStatus);
    // Held over two frames, DOWN moves once: the highlight is on Lonely.mdl in both.
    for (const FrameRecord* r : {&frames[2], &frames[3]}) {
        ASSERT_EQ(r->draw.size(), 12u);
        EXPECT_THAT(r->draw[6].colour, ElementsAre(160, 255, 130, 255));
        EXPECT_THAT(r->draw[5].colour, ElementsAre(240, 255, 240, 255));
    }
    for (const FrameRecord& r : frames) ExpectMatchesDouble(r);
    const std::string line = sandbox::FrameJson(frames[1]);
    EXPECT_THAT(line, HasSubstr("{\"text\": \"Lonely.mdl\", \"colour\": [240, 255, 240, 255], \"x\": 0.055, "
                                "\"y\": 0.37300003, \"sx\": 0.6, \"sy\": 0.6, \"i\": [0, 2]}"));
}

TEST_F(RunTest, SpawnsAndTheMessagesOfTheBadPairs) {
    Start(SampleLevel());
    // Rows: 2 Cracked, 3 Lonely, 4 Marauder, 5 Ranger, 6 Stubborn, 7 Wolf.
    const auto frames = Run(
        "tap:F6\n"
        "tap:UP\ntap:UP\ntap:UP\ntap:ENTER\n"             // 4: static Wolf
        "tap:DOWN\ntap:RIGHT\ntap:UP\ntap:ENTER\n"        // 8: hunter Wolf
        "tap:UP\ntap:UP\ntap:ENTER\n"                     // 11: hunter Ranger
        "tap:UP\ntap:UP\ntap:ENTER\n"                     // 14: Lonely
        "tap:UP\ntap:ENTER\n"                             // 16: Cracked
        "tap:DOWN\ntap:DOWN\ntap:DOWN\ntap:DOWN\ntap:ENTER\ntap:ENTER\n");  // 21, 22: Stubborn
    ASSERT_EQ(frames.size(), 23u);
    EXPECT_THAT(frames[4].debug, ElementsAre("Loaded ModModels archive, internal model Wolf.", "Static NPC spawned. HP 100."));
    EXPECT_THAT(frames[8].debug, ElementsAre("Hunter spawned with a hunt-player goal. HP 100."));
    EXPECT_THAT(frames[11].debug,
                ElementsAre("Loaded ModModels archive, internal model Ranger.", "Hunter spawned with a hunt-player goal. HP 100."));
    EXPECT_THAT(frames[14].debug, ElementsAre(UnreadablePairMessage));
    EXPECT_THAT(frames[16].debug, ElementsAre(RejectedPairMessage));
    EXPECT_THAT(frames[21].debug, ElementsAre("The engine could not load this model pair."));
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
    EXPECT_EQ(session.Log(), log);

    const sandbox::WorldView w = session.World(3);
    ASSERT_EQ(w.npcs.size(), 3u);
    EXPECT_EQ(w.npcs[0].behaviour, "static");
    EXPECT_EQ(w.npcs[1].behaviour, "hunter");
    EXPECT_EQ(w.npcs[2].behaviour, "hunter");
    EXPECT_EQ(w.npcs[1].pack, "QELCustomPack2");
    EXPECT_EQ(w.npcs[2].pack, "QELCustomPack2");
    EXPECT_THAT(w.packs, ElementsAre("QELCustomPack2 (leader leader(leader), hunt QELCustomHunt2): "
                                     "QELCustomNPC2(hunter), QELCustomNPC3(hunter)"));
    EXPECT_THAT(w.hunts, ElementsAre("QELCustomHunt2 -> player(player)"));
    EXPECT_THAT(w.logTail, ElementsAre(RejectedPairMessage,
                                       "The engine could not load this model pair.",
                                       "This pair failed to load. Restart the game to retry it."));
}

TEST_F(RunTest, LevelOptionsReachTheHost) {
    struct Case {
        const char* name;
        void (*set)(sandbox::LevelOptions&);
        const char* report;
    } cases[] = {
        {"no template", [](sandbox::LevelOptions& o) { o.template_ = false; },
         "No active hunter template was found in this level."},
        {"no leader", [](sandbox::LevelOptions& o) { o.leader = false; },
         "NPC spawned. A leader or player AI target is unavailable. HP 100."},
        {"no player entity", [](sandbox::LevelOptions& o) { o.playerEntity = false; },
         "NPC spawned. A leader or player AI target is unavailable. HP 100."},
        {"health", [](sandbox::LevelOptions& o) { o.health = 99.9f; }, "Hunter spawned with a hunt-player goal. HP 99."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sandbox::LevelOptions level = SampleLevel();
        c.set(level);
        session = sandbox::Session{};
        Start(level);
        // Hunter behaviour, then Enter on Wolf.mdl (row 7, reached by wrapping up from row 0).
        const auto frames = Run("tap:F6\ntap:UP\ntap:UP\ntap:RIGHT\ntap:UP\ntap:ENTER\n");
        ASSERT_EQ(frames.size(), 6u);
        EXPECT_EQ(frames[5].status, c.report);
    }
}

TEST_F(RunTest, PlayerChangesAndTheFrontWindowReachThePlugin) {
    Start(SampleLevel());
    const auto frames = Run(
        "tap:F6\n"
        "front:other\n"
        "tap:ESC\n"        // not in front: Esc is not polled, the menu stays drawn
        "front:host\n"     // back in front: the pending press is polled and closes the menu
        "tap:F6\n"
        "player:none\n"    // no player: the menu closes
        "player:back\n"
        "tap:F6\n");
    ASSERT_EQ(frames.size(), 8u);
    const bool drawn[] = {true, true, true, false, true, false, false, true};
    for (std::size_t k = 0; k < frames.size(); ++k) EXPECT_EQ(!frames[k].draw.empty(), drawn[k]) << "frame " << k + 1;
}

}  // namespace
