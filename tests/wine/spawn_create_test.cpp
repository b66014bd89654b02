// The second half of a spawn: the position in front of the player, the serial names, the
// template swap around the create call, the count, virtual operation 25, the motion state and
// the final report with the health.

#include <cmath>
#include <cstring>
#include <limits>

#include "tests/wine/spawn_fixture.h"

namespace {

using qtest::kLoaded;
using qtest::kNotReady;
using qtest::kStatic;

using dbl::L;
using testing::ElementsAre;

constexpr const char* kRefused = "The engine refused to create this NPC.";
constexpr const char* kNoMotion = "NPC spawned. The engine did not initialize motion state. HP 100.";

using qtest::Bits;

// The tests here leave the menu's hunter choice alone, so each accepted spawn takes the static
// path. Serials and the spawn count start fresh in each test, which is why names can be checked as
// literal numbers.
class SpawnCreateTest : public qtest::SpawnTest {
protected:
    void SetUp() override {
        SpawnTest::SetUp();
        // Comes after the base set-up, which creates the ModModels folder these files go into.
        WritePair(L"Wolf");
    }
};

// The facing row (+96) and the position row (+112) of the player's transform.
struct PositionCase {
    float fx, fy, fz, px, py, pz;
    // Set for inputs where rounding once instead of twice changes x. The test proves this for each
    // marked case before relying on it.
    bool differsWhenFused;  // a fused or wider evaluation would give another last bit
};

void PrintTo(const PositionCase& c, std::ostream* os) {
    *os << "facing (" << c.fx << ", " << c.fy << ", " << c.fz << ") at (" << c.px << ", " << c.py << ", " << c.pz
        << ")";
}

class SpawnPositionTest : public SpawnCreateTest, public testing::WithParamInterface<PositionCase> {};

TEST_P(SpawnPositionTest, PositionIsComputedInSinglePrecision) {
    const PositionCase& c = GetParam();
    // The row at +96 supplies the direction and the row at +112 the origin, so the expected result
    // is origin + 1.65 * facing in x and y.
    L().SetTransform(c.fx, c.fy, c.fz, c.px, c.py, c.pz);
    Spawn(L"Wolf.mdl");
    ASSERT_EQ(L().creations.size(), 1u);
    const float* got = L().creations[0].position;

    // Volatile makes the compiler store and reload each intermediate as a 32-bit float. Without it
    // the expected value itself could be computed fused or in wider registers, and the comparison
    // would prove nothing.
    volatile float k = 1.65f;
    ASSERT_EQ(Bits(k), 0x3FD33333u);
    // Product and sum are rounded separately, in this order. For facing 1 and position 10 the
    // steps give 1.65 and then 11.65.
    volatile float dx = k * c.fx;
    volatile float dy = k * c.fy;
    volatile float x = c.px + dx;
    volatile float y = c.py + dy;
    EXPECT_EQ(Bits(got[0]), Bits(x)) << got[0] << " vs " << x;
    EXPECT_EQ(Bits(got[1]), Bits(y)) << got[1] << " vs " << y;
    // Height is the player's own z, bit for bit. The cases give fz values such as 123 and -7.5, so
    // adding any share of the facing's z would show here.
    EXPECT_EQ(Bits(got[2]), Bits(c.pz));
    EXPECT_EQ(Bits(got[3]), Bits(1.0f));
    if (c.differsWhenFused) {
        // The product of two floats is exact in double, so this models an evaluation that does not
        // round the product to float first. If it gave the same bits as x, the case could not
        // detect such code, and the assertion rejects the case itself.
        const float fused = static_cast<float>(static_cast<double>(c.px) + static_cast<double>(k) * c.fx);
        ASSERT_NE(Bits(fused), Bits(x)) << "the case does not tell a fused evaluation apart";
    }
}

const PositionCase kPositions[] = {
    {1.0f, 0.0f, 123.0f, 10.0f, 20.0f, 5.0f, false},
    {1.0f, 0.0f, -7.5f, 10.0f, 20.0f, 5.0f, false},
    {-0x1.6d3b14p+9f, 0x1.57ap+9f, 3.0f, 0x1.470eap+9f, -0x1.85c2fap+10f, -2.25f, true},
    {-0x1.c88p+7f, -0x1.ffc3c4p+5f, 0.0f, 0x1.aeade4p+8f, 0x1.9b78p+8f, 1e-3f, true},
};

INSTANTIATE_TEST_SUITE_P(SpawnPositions, SpawnPositionTest, testing::ValuesIn(kPositions));

// Checks the distance against a literal, independent of the step-by-step arithmetic in the
// parameterized test: 10 + 1.65 * 1 gives 11.65, while y and z stay at 20 and 5.
TEST_F(SpawnCreateTest, FacingAlongXPutsTheNpc1Point65InFront) {
    L().SetTransform(1.0f, 0.0f, 99.0f, 10.0f, 20.0f, 5.0f);
    Spawn(L"Wolf.mdl");
    ASSERT_EQ(L().creations.size(), 1u);
    const float* p = L().creations[0].position;
    EXPECT_EQ(Bits(p[0]), Bits(11.65f));
    EXPECT_EQ(p[1], 20.0f);
    EXPECT_EQ(p[2], 5.0f);
    EXPECT_EQ(p[3], 1.0f);
}

TEST_F(SpawnCreateTest, StaticNpcIsNamedCountedAndGetsItsMotionState) {
    Spawn(L"Wolf.mdl");
    EXPECT_THAT(Reports(), ElementsAre(kLoaded, kStatic));
    ASSERT_EQ(L().entities.size(), 1u);
    const dbl::Entity& e = L().entities[0];
    EXPECT_EQ(e.name, "QELCustomNPC1(hunter)");
    EXPECT_EQ(L().creations[0].word, L().templates[0].Fields().word);
    // Operation 25 ran once with 0, before the motion-state step zeroed E+1168 and set M+44.
    EXPECT_THAT(e.op25, ElementsAre(0));
    // A nonzero value at the time of operation 25 and zero afterwards together prove the order:
    // had the motion-state step run first, the operation would have seen zero already.
    EXPECT_NE(e.motionFieldAtOp25, 0u);
    EXPECT_EQ(e.MotionField(), 0u);
    EXPECT_EQ(e.MotionWord(), 1);
    // A static spawn calls no AI operation.
    EXPECT_THAT(CallNames("HostAi"), testing::IsEmpty());
    // Counted on its own because the name lookup lacks the HostAi prefix and would slip past the
    // check above.
    EXPECT_EQ(w().CountOf("HostFindEntityByName"), 0u);
}

// Head names: only "no_hed" in any case keeps the head during the create call.
struct HeadCase {
    const char* what;
    bool hasHead;
    const char* head;
    // True when the head name pointer and the head word must reach the create call unchanged;
    // false when both must be zero during the call.
    bool keeps;
};

void PrintTo(const HeadCase& c, std::ostream* os) { *os << c.what; }

class SpawnHeadTest : public SpawnCreateTest, public testing::WithParamInterface<HeadCase> {};

TEST_P(SpawnHeadTest, TemplateIsSwappedForTheCallAndRestoredAfterIt) {
    const HeadCase& c = GetParam();
    // Drops the fixture's default template, so index 0 in each recorded creation is the template
    // built from this case.
    L().ClearTemplates();
    dbl::TemplateSpec spec;
    spec.hasHeadName = c.hasHead;
    spec.headName = c.head;
    dbl::Template& t = L().AddTemplate(spec);
    const dbl::TemplateFields before = t.Fields();
    // Copies the template record as 32-bit words, leaving out the model, head name and head word,
    // which the spawn may change for a while. Comparing two copies catches a stray write anywhere
    // else in the record.
    const auto untouched = [&] {
        std::vector<std::uint32_t> words;
        for (std::uint32_t o = 0; o < dbl::rec::kTemplateSize; o += 4)
            if (o != dbl::rec::kTemplateModel && o != dbl::rec::kTemplateHeadName && o != dbl::rec::kTemplateHeadWord)
                words.push_back(dbl::Word(t.record, o));
        return words;
    };
    const auto others = untouched();

    Spawn(L"Wolf.mdl");
    ASSERT_EQ(L().creations.size(), 1u);
    // The test double keeps the template fields as they stood inside the create call. Reading the
    // template after the spawn would show the restored values and miss the swap.
    const dbl::TemplateFields during = L().creations[0].templates[0];
    EXPECT_EQ(during.model, L().loads[0].handle);
    EXPECT_EQ(during.word, before.word);
    if (c.keeps) {
        EXPECT_EQ(during.headNamePointer, before.headNamePointer);
        EXPECT_EQ(during.headWord, before.headWord);
    } else {
        EXPECT_EQ(during.headNamePointer, nullptr);
        EXPECT_EQ(during.headWord, 0u);
    }
    // Covers the model as well as the head fields, so a template left pointing at the loaded model
    // fails here even in the cases that keep the head.
    EXPECT_EQ(t.Fields(), before);
    EXPECT_EQ(untouched(), others);

    // A refused creation puts the template back just the same.
    L().create.refuse = true;
    // The creation list grows on a refused call too, so index 1 is this attempt. The model is
    // still the first load's handle, because the pair is not loaded again.
    Spawn(L"Wolf.mdl");
    ASSERT_EQ(L().creations.size(), 2u);
    EXPECT_EQ(L().creations[1].templates[0].model, L().loads[0].handle);
    EXPECT_EQ(t.Fields(), before);
}

// Case must not matter, but the whole name must match: no_hed2 shows that a prefix is not enough.
// An empty name and an absent one both lose the head word.
const HeadCase kHeads[] = {
    {"LowerNoHed", true, "no_hed", true},   {"UpperNoHed", true, "NO_HED", true},
    {"MixedNoHed", true, "No_Hed", true},   {"OtherHead", true, "asy_hedA", false},
    {"LongerName", true, "no_hed2", false}, {"EmptyName", true, "", false},
    {"NoHeadName", false, "", false},
};

// The case name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(SpawnHeads, SpawnHeadTest, testing::ValuesIn(kHeads),
                         [](const testing::TestParamInfo<HeadCase>& i) { return std::string(i.param.what); });

// The refused attempt uses up serial 1, so the next twelve are named 2 to 13. All twelve succeed,
// which they could not if the refusal had taken one of the twelve places.
TEST_F(SpawnCreateTest, RefusedCreationSpendsASerialAndIsNotCounted) {
    L().create.refuse = true;
    Spawn(L"Wolf.mdl");
    EXPECT_THAT(Reports(), ElementsAre(kLoaded, kRefused));
    EXPECT_EQ(w().CountOf("EntityVirtualOp25"), 0u);
    // The loaded pair stays cached although the creation failed.
    L().create.refuse = false;
    const std::size_t reports = Reports().size();
    SpawnTimes(L"Wolf.mdl", 12);
    // Exactly one report per spawn: a second load would add another "Loaded" line and break the
    // sum.
    EXPECT_EQ(Reports().size(), reports + 12);
    EXPECT_EQ(Reports().back(), kStatic);
    ASSERT_EQ(L().entities.size(), 12u);
    EXPECT_EQ(L().entities[0].name, "QELCustomNPC2(hunter)");
    EXPECT_EQ(L().entities[11].name, "QELCustomNPC13(hunter)");
    EXPECT_EQ(L().loads.size(), 1u);
    // Twelve NPCs now stand, so this thirteenth request is turned down.
    SpawnListed(L"Wolf.mdl");
    EXPECT_EQ(Reports().back(), kNotReady);
}

// Three spawns, a new level and twelve more give serials 1 to 15. Had the count carried over, only
// nine of the twelve would have fitted.
TEST_F(SpawnCreateTest, SerialRunsOnAcrossALevelChangeWhileTheCountStartsAgain) {
    SpawnTimes(L"Wolf.mdl", 3);
    L().AddPlayer();  // a new level
    const std::size_t reports = Reports().size();
    SpawnTimes(L"Wolf.mdl", 12);
    ASSERT_EQ(L().entities.size(), 15u);
    EXPECT_EQ(L().entities[3].name, "QELCustomNPC4(hunter)");
    EXPECT_EQ(L().entities[14].name, "QELCustomNPC15(hunter)");
    EXPECT_EQ(Reports().size(), reports + 12);
    EXPECT_EQ(Reports().back(), kStatic);
    // The thirteenth of the new level stops before the engine is asked.
    SpawnListed(L"Wolf.mdl");
    EXPECT_EQ(Reports().back(), kNotReady);
    // Still 15 creations, so the limit was tested before the create call and not by its failure.
    EXPECT_EQ(L().creations.size(), 15u);
}

TEST_F(SpawnCreateTest, PlayerGoneAndBackStartsTheCountAgain) {
    SpawnTimes(L"Wolf.mdl", 12);
    SpawnListed(L"Wolf.mdl");
    ASSERT_EQ(Reports().back(), kNotReady);
    // A, then no player, then A again: two changes, so the count starts again.
    PlayerGoneAndBack();
    // Uses a fresh listing because the menu closed while the player was gone; pressing Enter from
    // the old listing would not reach the entry.
    SpawnTimes(L"Wolf.mdl", 12);
    EXPECT_EQ(L().entities.size(), 24u);
    EXPECT_EQ(Reports().back(), kStatic);
    SpawnListed(L"Wolf.mdl");
    EXPECT_EQ(Reports().back(), kNotReady);
}

TEST_F(SpawnCreateTest, MissingMotionStateIsReportedAndStillCounts) {
    L().create.motionState = false;
    SpawnTimes(L"Wolf.mdl", 12);
    EXPECT_EQ(Reports().back(), kNoMotion);
    ASSERT_EQ(L().entities.size(), 12u);
    // With no M record, E+1168 must keep the value it had at operation 25. The write to E
    // therefore depends on M being there.
    EXPECT_EQ(L().entities[0].MotionField(), L().entities[0].motionFieldAtOp25) << "E+1168 written without M";
    EXPECT_THAT(L().entities[0].op25, ElementsAre(0));
    // The thirteenth request is refused, which shows that the twelve NPCs without motion state
    // were counted.
    SpawnListed(L"Wolf.mdl");
    EXPECT_EQ(Reports().back(), kNotReady);
}

struct HealthCase {
    float health;
    const char* report;
};

void PrintTo(const HealthCase& c, std::ostream* os) { *os << c.health; }

class SpawnHealthTest : public SpawnCreateTest, public testing::WithParamInterface<HealthCase> {};

// The fraction is dropped, not rounded: 99.9 reports 99, -0.5 reports 0 and -99.9 reports -99.
TEST_P(SpawnHealthTest, HealthIsTruncatedTowardZero) {
    L().create.health = GetParam().health;
    Spawn(L"Wolf.mdl");
    EXPECT_THAT(Reports(), ElementsAre(kLoaded, GetParam().report));
}

// 2147483520 is the largest float below 2^31 and converts normally. From 2^31 up, below -2^31, and
// for infinities and NaN, the report must show -2147483648, the result of the x86 truncating
// conversion; a plain C++ cast is undefined for these inputs.
const HealthCase kHealths[] = {
    {99.9f, "Static NPC spawned. HP 99."},
    {-0.5f, "Static NPC spawned. HP 0."},
    {100.0f, "Static NPC spawned. HP 100."},
    {-99.9f, "Static NPC spawned. HP -99."},
    {0x1.fffffep+30f, "Static NPC spawned. HP 2147483520."},
    {-2147483648.0f, "Static NPC spawned. HP -2147483648."},
    {2147483648.0f, "Static NPC spawned. HP -2147483648."},
    {-2147483904.0f, "Static NPC spawned. HP -2147483648."},
    {3e9f, "Static NPC spawned. HP -2147483648."},
    {std::numeric_limits<float>::infinity(), "Static NPC spawned. HP -2147483648."},
    {-std::numeric_limits<float>::infinity(), "Static NPC spawned. HP -2147483648."},
    {std::numeric_limits<float>::quiet_NaN(), "Static NPC spawned. HP -2147483648."},
};

INSTANTIATE_TEST_SUITE_P(SpawnHealths, SpawnHealthTest, testing::ValuesIn(kHealths));

}  // namespace
