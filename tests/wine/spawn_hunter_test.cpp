// The hunter set-up: the pack under the level's leader, the hunt aimed at the player, reuse
// by later hunters, and every fallback, checked through the exact order and arguments of the
// host's AI calls.

#include <functional>

#include "tests/wine/spawn_fixture.h"

namespace {

using dbl::L;
using testing::ElementsAre;
using testing::ElementsAreArray;

// A wired hunter's report and a fallback's differ in more than text: the fallback also goes
// through the motion-state step, which the wired hunter skips.
constexpr const char* kWired = "Hunter spawned with a hunt-player goal. HP 100.";
constexpr const char* kFallback = "NPC spawned. A leader or player AI target is unavailable. HP 100.";

// Selects the calls that make up a trace. Four of them lack the HostAi prefix and are listed by
// name; a new host call without that prefix must be added here, or the exact-order checks will not
// see it.
bool IsAiCall(const std::string& fn) {
    return fn == "HostFindEntityByName" || fn == "HostRegisterEntity" || fn == "HostLeaderPackAt" ||
           fn == "HostPackRegistryIndex" || fn.rfind("HostAi", 0) == 0;
}

class SpawnHunterTest : public qtest::SpawnTest {
protected:
    // The order matters. The files must exist before the menu first lists the folder, which
    // SetHunter triggers, and the final Rescan takes the cursor off the hunter row and back to the
    // first entry, ready for SpawnListed.
    void SetUp() override {
        SpawnTest::SetUp();
        WritePair(L"Wolf");
        SetHunter(true);
        Rescan();
    }

    // One hunter spawn; returns its AI calls as text, with the objects named.
    std::vector<std::string> SpawnHunter() {
        // Remembers where the call log stands, so that the trace holds this spawn's calls and none
        // from earlier hunters or the set-up.
        const std::size_t from = w().calls.size();
        SpawnListed(L"Wolf.mdl");
        std::vector<std::string> out;
        for (std::size_t i = from; i < w().calls.size(); ++i) {
            const dbl::Call& c = w().calls[i];
            if (!IsAiCall(c.fn)) continue;
            // Drops the leading "Host" so that the expected lists stay short: HostAiFindHunt
            // becomes AiFindHunt.
            std::string line = c.fn.substr(4) + "(";
            for (std::size_t a = 0; a < c.args.size(); ++a) {
                if (a) line += ", ";
                line += Text(c.args[a]);
            }
            out.push_back(line + ")");
        }
        return out;
    }

    // Turns an argument into text that is the same on each run. Names and numbers print as they
    // are, while pointers change from run to run and are replaced by the name of the object they
    // point to.
    std::string Text(const dbl::Arg& a) {
        switch (a.kind) {
            case dbl::Arg::Int:
                return std::to_string(a.i);
            case dbl::Arg::Float:
                return std::to_string(a.f);
            case dbl::Arg::Str:
                return a.s;
            case dbl::Arg::Ptr:
                break;
        }
        const auto p = static_cast<std::uintptr_t>(a.i);
        if (p == dbl::addr::kAiManager) return "manager";
        if (p == dbl::addr::kPackRegistry) return "registry";
        if (p == reinterpret_cast<std::uintptr_t>(L().roster)) return "roster";
        // The leader's record is compared only while the level has a leader.
        if (L().hasLeader && p == reinterpret_cast<std::uintptr_t>(L().leader.recordB)) return "B";
        for (std::size_t i = 0; i < L().entities.size(); ++i)
            if (p == reinterpret_cast<std::uintptr_t>(L().entities[i].record)) return "E" + std::to_string(i + 1);
        // None of the expected traces contains a question mark, so a call with an unknown pointer
        // fails the comparison instead of passing unnoticed.
        return "?";
    }

    // The calls that make a new pack and hunt named after `serial`, in registry slot `slot`.
    static std::vector<std::string> NewPack(int serial, int slot) {
        const std::string pack = "QELCustomPack" + std::to_string(serial);
        const std::string hunt = "QELCustomHunt" + std::to_string(serial);
        // Each creation is followed by a lookup that proves it worked: the pack by its registry
        // index and the leader's ownership, the hunt by its name. The assignment comes last, since
        // it needs both. NewPack(2, 1) expects QELCustomPack2 and QELCustomHunt2, with slot 1
        // asked of the leader.
        return {"AiCreatePack(manager, leader(leader), " + pack + ")",
                "PackRegistryIndex(registry, " + pack + ")",
                "LeaderPackAt(B, " + std::to_string(slot) + ")",
                "AiLeaderSetPlayer(manager, leader(leader), player(player))",
                "AiLeaderSetPack(manager, leader(leader), " + pack + ", 0)",
                "AiCreateHunt(manager, " + hunt + ", player(player), 0, 10)",
                "AiFindHunt(manager, " + hunt + ")",
                "AiAssignHunt(manager, leader(leader), " + pack + ", " + hunt + ")"};
    }
    // The target lookups and the leader's index for NPC number `npc`.
    static std::vector<std::string> Targets(int npc) {
        // The player is looked up first, then the new NPC, then the leader. A lookup that fails
        // ends the trace at that point, which the fallback cases rely on.
        return {"FindEntityByName(player(player))", "FindEntityByName(QELCustomNPC" + std::to_string(npc) + "(hunter))",
                "AiRosterIndex(roster, leader(leader))"};
    }
    // The reuse test of the pack and hunt named after `serial`, up to the hunt lookup.
    static std::vector<std::string> Reuse(int serial, int slot) {
        // Three tests in a fixed order: the pack is registered, it belongs to the leader, its hunt
        // exists. When all pass, Join follows directly; when one fails, the remaining tests are
        // skipped.
        const std::string s = std::to_string(serial);
        return {"PackRegistryIndex(registry, QELCustomPack" + s + ")", "LeaderPackAt(B, " + std::to_string(slot) + ")",
                "AiFindHunt(manager, QELCustomHunt" + s + ")"};
    }
    // The join of NPC number `npc` to the pack named after `packSerial`.
    static std::vector<std::string> Join(int npc, int packSerial) {
        // The two numbers differ once a pack is reused: Join(2, 1) puts QELCustomNPC2 into
        // QELCustomPack1.
        const std::string n = "QELCustomNPC" + std::to_string(npc) + "(hunter)";
        return {"AiEntityIndex(manager, " + n + ")",
                "AiAddToPack(manager, leader(leader), QELCustomPack" + std::to_string(packSerial) + ", " + n + ")"};
    }
    // Joins the parts in call order, so a test reads as a sequence of phases and still compares
    // each single call.
    static std::vector<std::string> Cat(std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    }
};

// The first hunter makes 3 + 8 + 2 calls and the second 3 + 3 + 2, because the reuse test replaces
// the whole creation. The pack keeps serial 1 while the second NPC is number 2.
TEST_F(SpawnHunterTest, TwoHuntersMakeAndThenShareOnePackAndHunt) {
    EXPECT_THAT(SpawnHunter(), ElementsAreArray(Cat({Targets(1), NewPack(1, 0), Join(1, 1)})));
    EXPECT_THAT(SpawnHunter(), ElementsAreArray(Cat({Targets(2), Reuse(1, 0), Join(2, 1)})));
    EXPECT_THAT(Reports(), ElementsAre("Loaded ModModels archive, internal model Wolf.", kWired, kWired));

    ASSERT_EQ(L().packs.size(), 1u);
    const dbl::Pack& pack = L().packs[0];
    EXPECT_EQ(pack.name, "QELCustomPack1");
    EXPECT_EQ(pack.hunt, "QELCustomHunt1");
    EXPECT_THAT(pack.members, ElementsAre("QELCustomNPC1(hunter)", "QELCustomNPC2(hunter)"));
    ASSERT_EQ(L().hunts.size(), 1u);
    EXPECT_EQ(L().hunts[0].target, "player(player)");
    EXPECT_EQ(L().leader.player, "player(player)");
    EXPECT_EQ(L().leader.pack, "QELCustomPack1");

    // A wired hunter gets operation 25 but no motion-state step.
    for (const dbl::Entity& e : L().entities) {
        EXPECT_THAT(e.op25, ElementsAre(0));
        // 0x77 is the word left alone; the motion-state step would have written 1. Together with
        // the unchanged, nonzero E+1168 this shows that neither half of the step ran.
        EXPECT_EQ(e.MotionWord(), 0x77);
        EXPECT_EQ(e.MotionField(), e.motionFieldAtOp25);
        EXPECT_NE(e.MotionField(), 0u);
    }
}

// Serial 1 goes to the first hunter, 2 to the static NPC and 3 to the last hunter, so the new pack
// is number 3.
TEST_F(SpawnHunterTest, StaticSpawnTouchesNoAiButSpendsASerial) {
    SpawnHunter();
    SetHunter(false);
    // SetHunter leaves the cursor on its own row, and the rescan brings it back to the file
    // entries.
    Rescan();
    EXPECT_THAT(SpawnHunter(), testing::IsEmpty());
    SetHunter(true);
    Rescan();
    // With the pack unregistered, the reuse test stops at its first step, the registry lookup. The
    // slot is free again, so pack 3 lands in slot 0.
    L().RemovePack("QELCustomPack1");
    EXPECT_THAT(SpawnHunter(),
                ElementsAreArray(
                    Cat({Targets(3), {"PackRegistryIndex(registry, QELCustomPack1)"}, NewPack(3, 0), Join(3, 3)})));
    EXPECT_EQ(Reports().back(), kWired);
}

TEST_F(SpawnHunterTest, LevelChangeStartsANewPackWithoutAReuseTest) {
    SpawnHunter();
    L().AddPlayer();
    // No Reuse part: the names remembered from the old level must not be looked up in the new one.
    // The new pack gets slot 1 because the first pack still holds slot 0.
    EXPECT_THAT(SpawnHunter(), ElementsAreArray(Cat({Targets(2), NewPack(2, 1), Join(2, 2)})));
    EXPECT_EQ(Reports().back(), kWired);
}

TEST_F(SpawnHunterTest, PlayerGoneAndBackStartsANewPackWithoutAReuseTest) {
    SpawnHunter();
    PlayerGoneAndBack();
    // The menu closed with the player gone, and SpawnHunter only presses keys on an open listing,
    // so it has to be opened again here.
    Rescan();
    // The same player returning counts as a new level, even though pack 1 and its hunt are still
    // there and would pass the reuse test.
    EXPECT_THAT(SpawnHunter(), ElementsAreArray(Cat({Targets(2), NewPack(2, 1), Join(2, 2)})));
    EXPECT_EQ(Reports().back(), kWired);
}

TEST_F(SpawnHunterTest, PackNoLongerTheLeadersFailsTheReuseTestAtItsThirdStep) {
    SpawnHunter();
    L().packs[0].leaders = false;  // still registered, its hunt still there, but not the leader's
    // The trace ends its reuse part at LeaderPackAt, with no hunt lookup: a registered pack that
    // the leader does not own is rejected before its hunt matters.
    EXPECT_THAT(SpawnHunter(),
                ElementsAreArray(Cat({Targets(2),
                                      {"PackRegistryIndex(registry, QELCustomPack1)", "LeaderPackAt(B, 0)"},
                                      NewPack(2, 1),
                                      Join(2, 2)})));
    EXPECT_EQ(Reports().back(), kWired);
    // The rejected pack is left in place beside the new one, not removed.
    EXPECT_EQ(L().packs.size(), 2u);
}

TEST_F(SpawnHunterTest, WithoutAMotionStateRecordAFallbackSaysSoAndAWiredHunterDoesNot) {
    L().create.motionState = false;
    // Wired: no motion-state step, so the missing record does not matter.
    SpawnHunter();
    EXPECT_EQ(Reports().back(), kWired);
    // Fallback: the motion-state step runs and finds no record.
    L().playerEntity = false;
    SpawnHunter();
    // The missing motion state takes the place of the usual fallback text, so one spawn yields one
    // final report.
    EXPECT_EQ(Reports().back(), "NPC spawned. The engine did not initialize motion state. HP 100.");
    ASSERT_EQ(L().entities.size(), 2u);
    for (const dbl::Entity& e : L().entities) {
        EXPECT_EQ(e.MotionField(), e.motionFieldAtOp25) << "E+1168 written without a motion-state record";
        EXPECT_THAT(e.op25, ElementsAre(0));
    }
}

TEST_F(SpawnHunterTest, VanishedHuntMakesANewPackAndHunt) {
    SpawnHunter();
    L().RemoveHunt("QELCustomHunt1");
    // All three reuse steps are called and the last one fails. The hunter then makes both a new
    // pack and a new hunt; it does not attach a new hunt to pack 1.
    EXPECT_THAT(SpawnHunter(), ElementsAreArray(Cat({Targets(2), Reuse(1, 0), NewPack(2, 1), Join(2, 2)})));
    EXPECT_EQ(L().packs.size(), 2u);
    EXPECT_EQ(Reports().back(), kWired);
}

TEST_F(SpawnHunterTest, FullSlotTableWithoutReusablePackFallsBackAndKeepsTheNames) {
    SpawnHunter();
    L().RemoveHunt("QELCustomHunt1");
    L().FillPackSlots();
    // Without a reusable pack a new one is needed, and with no free slot nothing may be created:
    // the trace ends after the failed reuse test.
    EXPECT_THAT(SpawnHunter(), ElementsAreArray(Cat({Targets(2), Reuse(1, 0)})));
    EXPECT_EQ(Reports().back(), kFallback);
    EXPECT_EQ(L().entities[1].MotionWord(), 1);
    // The next hunter still tests the first pack's names.
    EXPECT_THAT(SpawnHunter(), ElementsAreArray(Cat({Targets(3), Reuse(1, 0)})));
}

TEST_F(SpawnHunterTest, NewPackLimitsDoNotApplyToAReusablePack) {
    SpawnHunter();
    L().FillPackSlots();
    // Slots, leader count and AI count now all stand at values that would each stop a new pack, as
    // the single cases further down show. Joining an existing pack must ignore all three.
    L().leader.recordB[dbl::rec::kLeaderPackCount] = 16;
    dbl::At<std::uint8_t>(dbl::addr::kAiCount) = 112;
    EXPECT_THAT(SpawnHunter(), ElementsAreArray(Cat({Targets(2), Reuse(1, 0), Join(2, 1)})));
    EXPECT_EQ(Reports().back(), kWired);
}

TEST_F(SpawnHunterTest, NamesSetBeforeAFailedHuntAreTestedByTheNextHunter) {
    L().ai.huntCreateFails = true;
    const auto first = SpawnHunter();
    // The pack was made and its names remembered before the hunt failed, so the trace ends at the
    // lookup that finds no hunt.
    EXPECT_EQ(first.back(), "AiFindHunt(manager, QELCustomHunt1)");
    EXPECT_EQ(Reports().back(), kFallback);
    L().ai.huntCreateFails = false;
    // Pack 1 passes the first two reuse steps and fails at its missing hunt. This shows that the
    // names were stored before the hunt was known to exist.
    EXPECT_THAT(SpawnHunter(), ElementsAreArray(Cat({Targets(2), Reuse(1, 0), NewPack(2, 1), Join(2, 2)})));
    EXPECT_EQ(Reports().back(), kWired);
}

// One precondition of the set-up changed: wired or fallback, and where the calls stop.
struct HunterCase {
    const char* what;
    // Runs after the fixture's set-up and before the spawn, so it can change the level that the
    // hunter will meet.
    std::function<void(dbl::Level&)> arrange;
    bool wired;
    // The last AI call as text. A check that calls nothing in the host, such as a null pointer or
    // a full counter, shows up as the call before it, so many cases share the roster lookup.
    const char* lastCall;
};

void PrintTo(const HunterCase& c, std::ostream* os) { *os << c.what; }

class SpawnHunterCaseTest : public SpawnHunterTest, public testing::WithParamInterface<HunterCase> {};

// The limits are tested from both sides: roster index 47 wires and 48 does not, and the same holds
// for leader byte 15 and 16 and for AI count 111 and 112.
TEST_P(SpawnHunterCaseTest, WiresOrFallsBackAtTheRightTest) {
    const HunterCase& c = GetParam();
    c.arrange(L());
    const auto calls = SpawnHunter();
    ASSERT_FALSE(calls.empty());
    // The full trace is printed on failure, since the last call alone does not tell how far the
    // set-up came.
    EXPECT_EQ(calls.back(), c.lastCall) << testing::PrintToString(calls);
    ASSERT_EQ(L().entities.size(), 1u);
    const dbl::Entity& e = L().entities[0];
    EXPECT_THAT(e.op25, ElementsAre(0));
    if (c.wired) {
        EXPECT_EQ(Reports().back(), kWired);
        EXPECT_EQ(e.MotionWord(), 0x77);
    } else {
        EXPECT_EQ(Reports().back(), kFallback);
        // A fallback hunter is finished like a static NPC: the word is set to 1 and E+1168
        // cleared.
        EXPECT_EQ(e.MotionWord(), 1);
        EXPECT_EQ(e.MotionField(), 0u);
    }
}

// First link of the chain that the null-pointer cases cut: the roster holds entry pointers from
// +12, four bytes each, so index 7 is at 40. The entry leads to record A at +28, and record A to
// record B at +28.
std::uint8_t* Entry(dbl::Level& l) { return l.leader.entry; }

// clang-format off
const HunterCase kHunterCases[] = {
    {"NoPlayerEntity", [](dbl::Level& l) { l.playerEntity = false; }, false, "FindEntityByName(player(player))"},
    {"NameFoundOnlyAfterRegistration", [](dbl::Level& l) { l.create.names = dbl::NameLookup::AfterRegister; }, true,
     "AiAddToPack(manager, leader(leader), QELCustomPack1, QELCustomNPC1(hunter))"},
    {"NameNeverFound", [](dbl::Level& l) { l.create.names = dbl::NameLookup::Never; }, false,
     "FindEntityByName(QELCustomNPC1(hunter))"},
    {"NameLeadsToAnotherEntity", [](dbl::Level& l) { l.create.names = dbl::NameLookup::OtherEntity; }, false,
     "FindEntityByName(QELCustomNPC1(hunter))"},
    {"NoRoster", [](dbl::Level&) { dbl::Write32(dbl::addr::kAiRoster, 0); }, false,
     "FindEntityByName(QELCustomNPC1(hunter))"},
    {"LeaderIndex48", [](dbl::Level& l) { l.ai.rosterIndex = 48; }, false, "AiRosterIndex(roster, leader(leader))"},
    // The roster object is longer than its 48 entries; what lies behind them is never followed.
    {"LeaderEntryAt48", [](dbl::Level& l) { l.AddLeader(48); }, false, "AiRosterIndex(roster, leader(leader))"},
    {"LeaderEntryAt254", [](dbl::Level& l) { l.AddLeader(254); }, false, "AiRosterIndex(roster, leader(leader))"},
    {"NoLeaderInRoster", [](dbl::Level& l) { l.ai.rosterIndex = 255; }, false,
     "AiRosterIndex(roster, leader(leader))"},
    {"LeaderIndex47", [](dbl::Level& l) { l.AddLeader(47); }, true,
     "AiAddToPack(manager, leader(leader), QELCustomPack1, QELCustomNPC1(hunter))"},
    {"LeaderIndex0", [](dbl::Level& l) { l.AddLeader(0); }, true,
     "AiAddToPack(manager, leader(leader), QELCustomPack1, QELCustomNPC1(hunter))"},
    {"NoRosterEntry", [](dbl::Level& l) { dbl::SetPointer(l.roster, 12 + 4 * 7, nullptr); }, false,
     "AiRosterIndex(roster, leader(leader))"},
    {"NoRecordA", [](dbl::Level& l) { dbl::SetPointer(Entry(l), 28, nullptr); }, false,
     "AiRosterIndex(roster, leader(leader))"},
    {"NoLeaderRecord", [](dbl::Level& l) { dbl::SetPointer(l.leader.recordA, 28, nullptr); }, false,
     "AiRosterIndex(roster, leader(leader))"},
    {"RecordAWordSet", [](dbl::Level& l) { dbl::SetWord(l.leader.recordA, 208, 1); }, false,
     "AiRosterIndex(roster, leader(leader))"},
    {"NoFreePackSlot", [](dbl::Level& l) { l.FillPackSlots(); }, false, "AiRosterIndex(roster, leader(leader))"},
    {"LastPackSlotFree",
     [](dbl::Level& l) {
         l.FillPackSlots();
         // Frees the slot at byte offset 4 * 31 = 124, the last of 32, so the search for a free
         // slot has to reach the very end of the table to succeed.
         dbl::Write32(dbl::addr::kPackSlots + 4 * 31, 0);
     },
     true, "AiAddToPack(manager, leader(leader), QELCustomPack1, QELCustomNPC1(hunter))"},
    {"LeaderByte16", [](dbl::Level& l) { l.leader.recordB[dbl::rec::kLeaderPackCount] = 16; }, false,
     "AiRosterIndex(roster, leader(leader))"},
    {"LeaderByte15", [](dbl::Level& l) { l.leader.recordB[dbl::rec::kLeaderPackCount] = 15; }, true,
     "AiAddToPack(manager, leader(leader), QELCustomPack1, QELCustomNPC1(hunter))"},
    {"AiCount112", [](dbl::Level&) { dbl::At<std::uint8_t>(dbl::addr::kAiCount) = 112; }, false,
     "AiRosterIndex(roster, leader(leader))"},
    {"AiCount111", [](dbl::Level&) { dbl::At<std::uint8_t>(dbl::addr::kAiCount) = 111; }, true,
     "AiAddToPack(manager, leader(leader), QELCustomPack1, QELCustomNPC1(hunter))"},
    {"PackNotCreated", [](dbl::Level& l) { l.ai.packCreateFails = true; }, false,
     "PackRegistryIndex(registry, QELCustomPack1)"},
    {"PackIndex32", [](dbl::Level& l) { l.ai.registryIndex = 32; }, false,
     "PackRegistryIndex(registry, QELCustomPack1)"},
    {"PackNotTheLeaders", [](dbl::Level& l) { l.ai.packNotLeaders = true; }, false, "LeaderPackAt(B, 0)"},
    {"HuntNotCreated", [](dbl::Level& l) { l.ai.huntCreateFails = true; }, false,
     "AiFindHunt(manager, QELCustomHunt1)"},
    {"NoEntityIndex", [](dbl::Level& l) { l.ai.entityIndexFails = true; }, false,
     "AiEntityIndex(manager, QELCustomNPC1(hunter))"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(SpawnHunterCases, SpawnHunterCaseTest, testing::ValuesIn(kHunterCases),
                         [](const testing::TestParamInfo<HunterCase>& i) { return std::string(i.param.what); });

}  // namespace
