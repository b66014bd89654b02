// The first half of a spawn: the entry, the hunter template, the player, the per-level limit,
// the model cache and the engine load, driven from key presses on kit-made model pairs.

#include <functional>

#include "tests/wine/spawn_fixture.h"

namespace {

using qtest::kLoaded;
using qtest::kNotReady;
using qtest::kStatic;

using dbl::L;
using qtest::KitMdl;
using qtest::KitTex;
using qtest::WriteImage;
using testing::ElementsAre;
using testing::IsEmpty;

// The tests compare these texts with whole reports, so a change of wording, even of a full stop,
// has to be made here as well.
constexpr const char* kNoTemplate = "No active hunter template was found in this level.";
constexpr const char* kFailedBefore = "This pair failed to load. Restart the game to retry it.";
constexpr const char* kCacheFull = "Model cache is full. Restart the game to clear it.";
constexpr const char* kTooLong = "The model path is too long.";
constexpr const char* kEncoding = "File path is unsupported by the game's local encoding.";
constexpr const char* kEngineFailed = "The engine could not load this model pair.";

// The plain tests share this suite. The table-driven suites below derive from qtest::SpawnTest
// separately, because GoogleTest does not let TEST_F and TEST_P share one suite.
class SpawnLoadTest : public qtest::SpawnTest {};

// Follows one successful spawn from end to end: reports and log, the engine's view of the load,
// the load context, and the order of the host calls. Later tests check a single deviation from
// this path.
TEST_F(SpawnLoadTest, FirstSpawnLoadsThePairThenCreatesTheNpc) {
    WritePair(L"Wolf");
    Spawn(L"Wolf.mdl");
    EXPECT_THAT(Reports(), ElementsAre(kLoaded, kStatic));
    // Compares the whole log, so each report must end in CR LF and nothing may stand before,
    // between or after the two lines.
    EXPECT_EQ(qtest::ReadFileBytes(LogPath()), std::string(kLoaded) + "\r\n" + kStatic + "\r\n");
    // The same frame's drawing already shows the second report as the status line.
    EXPECT_THAT(qtest::DrawnTexts(), testing::Contains(kStatic));
    // The status line holds the latest report alone; the first one was replaced within the same
    // frame.
    EXPECT_THAT(qtest::DrawnTexts(), testing::Not(testing::Contains(kLoaded)));

    // The engine got the ANSI TEX path first, then the MDL path, and opened both.
    ASSERT_EQ(L().loads.size(), 1u);
    // The index is valid because the ASSERT above ends the test when there is no load.
    const dbl::ModelLoad& load = L().loads[0];
    EXPECT_EQ(load.texPath, dbl::Narrow(ModelPath(L"Wolf.tex")));
    EXPECT_EQ(load.mdlPath, dbl::Narrow(ModelPath(L"Wolf.mdl")));
    EXPECT_TRUE(load.texOpened && load.mdlOpened);
    EXPECT_TRUE(load.afterLoad);
    // The plug-in read both files itself, MDL first.
    EXPECT_THAT(PluginOpens(), ElementsAre(ModelPath(L"Wolf.mdl"), ModelPath(L"Wolf.tex")));

    // The load context changed during the load and was handed back.
    EXPECT_NE(load.contextDuringLoad, dbl::kInitialLoadContext);
    // Reads the context from the host's memory, while the call list further down shows that it was
    // put back through HostSetLoadContext. Both must hold: the right value, and the right way of
    // restoring it.
    EXPECT_EQ(dbl::Read32(dbl::addr::kLoadContext), dbl::kInitialLoadContext);
    EXPECT_THAT(CallNames("HostModelPair"), ElementsAre("HostModelPairAfterLoad", "HostModelPairFindModel"));
    const auto find = w().CallsOf("HostModelPairFindModel");
    // The model is looked up by its internal name. File name and internal name are both Wolf here;
    // SpawnLookAlikeTest uses different ones and tells them apart.
    EXPECT_EQ(find[0].args[1].s, "Wolf");
    const auto context = w().CallsOf("HostSetLoadContext");
    ASSERT_EQ(context.size(), 1u);
    EXPECT_EQ(context[0].args[0].i, dbl::kInitialLoadContext);

    // The load precedes the creation, which wore the loaded model.
    std::vector<std::string> order;
    // Call counts say nothing about the order between different functions, so the five relevant
    // names are picked from the full call list in sequence. Other host calls in between are
    // ignored.
    for (const dbl::Call& c : w().calls)
        if (c.fn == "HostLoadModelPair" || c.fn == "HostModelPairAfterLoad" || c.fn == "HostModelPairFindModel" ||
            c.fn == "HostSetLoadContext" || c.fn == "HostCreateEntity")
            order.push_back(c.fn);
    EXPECT_THAT(order, ElementsAre("HostLoadModelPair", "HostModelPairAfterLoad", "HostModelPairFindModel",
                                   "HostSetLoadContext", "HostCreateEntity"));
    ASSERT_EQ(L().creations.size(), 1u);
    // The handle ties the creation to this very load; an equal model name alone would not prove
    // that.
    EXPECT_EQ(L().creations[0].templates[0].model, load.handle);
    EXPECT_EQ(L().creations[0].modelName, "Wolf");
}

TEST_F(SpawnLoadTest, CachedSpawnReadsNoFileAndMakesOnlyTheCreationReport) {
    WritePair(L"Wolf");
    Spawn(L"Wolf.mdl");
    // Both counts are taken after the first spawn, so the checks below see just what the second
    // one adds.
    const std::size_t opens = PluginOpens().size();
    const std::size_t reports = Reports().size();
    // Replacing the files changes nothing: the cached model is used, without a read.
    WriteImage(ModelPath(L"Wolf.mdl"), KitMdl("Other"));
    Spawn(L"Wolf.mdl");
    EXPECT_EQ(PluginOpens().size(), opens);
    EXPECT_THAT(ReportsFrom(reports), ElementsAre(kStatic));
    EXPECT_EQ(L().loads.size(), 1u);
    ASSERT_EQ(L().creations.size(), 2u);
    EXPECT_EQ(L().creations[1].templates[0].model, L().loads[0].handle);
}

// The cache key is compared as the file system compares names, without regard to case: a
// file renamed only in the case of its letters between two listings keeps its slot, and spawns
// the cached model without a read.
struct SameKeyCase {
    // Also becomes the test's name through the generator at the instantiation, so it must be
    // unique in its table and consist of letters and digits.
    const char* what;
    UINT codePage;
    // The extension is added by the test. The two names must differ in case alone, or the tests
    // below lose their premise.
    std::wstring before, after;  // base names
};

// GoogleTest finds this overload by argument type and prints the case's name in a failure; without
// it the parameter would be shown as raw bytes.
void PrintTo(const SameKeyCase& c, std::ostream* os) { *os << c.what; }

class SpawnSameKeyTest : public qtest::SpawnTest, public testing::WithParamInterface<SameKeyCase> {
protected:
    // Spawns BEFORE.mdl, then renames it AFTER.mdl in place of the old name.
    void SpawnThenRename() {
        const SameKeyCase& c = GetParam();
        // Has to be set before the spawn, which converts the path with it: the Cyrillic names have
        // no form in code page 1252.
        imports().ansiCodePage = c.codePage;
        WritePair(c.before);
        Spawn(c.before + L".mdl");
        // The old file is removed first because a file system that ignores case would otherwise
        // overwrite it and keep its old spelling, and the listing would show no renamed file. The
        // TEX file keeps its old name.
        std::filesystem::remove(std::filesystem::path(ModelPath(c.before + L".mdl")));
        WriteImage(ModelPath(c.after + L".mdl"), KitMdl("Other"));
    }
};

// A hit in the cache shows in three ways: the creation report comes alone, no file is opened, and
// the creation wears the handle of the first load.
TEST_P(SpawnSameKeyTest, ANameRenamedOnlyInCaseKeepsItsSlot) {
    const SameKeyCase& c = GetParam();
    SpawnThenRename();
    // Makes sure that the first spawn filled a slot; otherwise the second one would have nothing
    // to find.
    ASSERT_EQ(L().loads.size(), 1u);
    const std::size_t opens = PluginOpens().size();
    const std::size_t reports = Reports().size();
    Spawn(c.after + L".mdl");
    EXPECT_THAT(ReportsFrom(reports), ElementsAre(kStatic));
    EXPECT_EQ(L().loads.size(), 1u) << "no second slot";
    EXPECT_EQ(PluginOpens().size(), opens) << "the cached model needs no read";
    ASSERT_EQ(L().creations.size(), 2u);
    EXPECT_EQ(L().creations[1].templates[0].model, L().loads[0].handle);
}

// The failed state belongs to the same key as a loaded model, so changing the case of a name must
// not give the pair a second try.
TEST_P(SpawnSameKeyTest, APairThatFailedIsNotTriedAgainUnderANameInAnotherCase) {
    const SameKeyCase& c = GetParam();
    // The fault covers the first spawn alone. It is lifted before the second, so a repeated load
    // would succeed and be noticed, instead of failing again for the same reason.
    L().engine.fault = dbl::LoadFault::Word3;
    SpawnThenRename();
    L().engine.fault = dbl::LoadFault::None;
    const std::size_t opens = PluginOpens().size();
    Spawn(c.after + L".mdl");
    // This is the full list of reports since the start: the engine failure from the first spawn,
    // then the refusal taken from the cache.
    EXPECT_THAT(Reports(), ElementsAre(kEngineFailed, kFailedBefore));
    EXPECT_EQ(L().loads.size(), 1u) << "the engine was handed the pair again";
    EXPECT_EQ(PluginOpens().size(), opens);
    EXPECT_THAT(L().creations, IsEmpty());
}

// The first two rows need ASCII folding alone. The accented and the Cyrillic row fail if the
// comparison folds no more than A to Z.
INSTANTIATE_TEST_SUITE_P(CacheKeys, SpawnSameKeyTest,
                         testing::Values(SameKeyCase{"AsciiLetters", 1252, L"WOLF", L"wolf"},
                                         SameKeyCase{"OneLetter", 1252, L"Wolf", L"WoLf"},
                                         SameKeyCase{"AccentedLetters", 1252, L"\u00c9T\u00c9", L"\u00e9t\u00e9"},
                                         SameKeyCase{"CyrillicLetters", 65001, L"\u0416uk", L"\u0436UK"}),
                         [](const testing::TestParamInfo<SameKeyCase>& info) { return std::string(info.param.what); });

// Two files of one folder whose names a locale comparison holds equal, because it gives some
// characters no weight or folds more than case: each spawns its own model, never the other's
// cached one.
struct LookAlikeCase {
    const char* what;
    UINT codePage;
    // Two names that can stand side by side in one folder, so they must also differ for the file
    // system and not just by code point.
    std::wstring first, second;  // base names
};

void PrintTo(const LookAlikeCase& c, std::ostream* os) { *os << c.what; }

class SpawnLookAlikeTest : public qtest::SpawnTest, public testing::WithParamInterface<LookAlikeCase> {};

TEST_P(SpawnLookAlikeTest, EachNameSpawnsItsOwnModel) {
    const LookAlikeCase& c = GetParam();
    imports().ansiCodePage = c.codePage;
    // The different internal names make it visible in the reports and creations which of the two
    // files was used.
    WritePair(c.first, "First");
    WritePair(c.second, "Second");
    Spawn(c.first + L".mdl");
    Spawn(c.second + L".mdl");
    EXPECT_THAT(Reports(), ElementsAre("Loaded ModModels archive, internal model First.", kStatic,
                                       "Loaded ModModels archive, internal model Second.", kStatic));
    ASSERT_EQ(L().loads.size(), 2u);
    ASSERT_EQ(L().creations.size(), 2u);
    EXPECT_EQ(L().creations[0].modelName, "First");
    EXPECT_EQ(L().creations[1].modelName, "Second");
    // Under a key comparison that held the names equal, this creation would wear the handle of
    // loads[0].
    EXPECT_EQ(L().creations[1].templates[0].model, L().loads[1].handle);
    // And again, from the cache: each name finds its own slot.
    Spawn(c.first + L".mdl");
    Spawn(c.second + L".mdl");
    EXPECT_EQ(L().loads.size(), 2u);
    ASSERT_EQ(L().creations.size(), 4u);
    // The third and fourth creations go back to the first and second load in turn, so a lookup
    // that stops at the first similar key fails here.
    EXPECT_EQ(L().creations[2].templates[0].model, L().loads[0].handle);
    EXPECT_EQ(L().creations[3].templates[0].model, L().loads[1].handle);
}

// SoftHyphenElsewhereSameLength has five characters on both sides, so a comparison of lengths
// cannot separate them. OneNameAPrefixOfTheOther gives the files Wolf.mdl and Wolf.mdl.mdl, which
// catches a key that is compared up to the shorter length or cut at the extension.
INSTANTIATE_TEST_SUITE_P(
    CacheKeys, SpawnLookAlikeTest,
    testing::Values(LookAlikeCase{"SoftHyphen", 1252, L"Wolf", L"Wol\u00adf"},
                    LookAlikeCase{"SoftHyphenElsewhereSameLength", 1252, L"Wol\u00adf", L"Wo\u00adlf"},
                    LookAlikeCase{"ZeroWidthJoiner", 65001, L"Wolf", L"Wo\u200dlf"},
                    LookAlikeCase{"ComposedAndDecomposedAccent", 65001, L"Caf\u00e9", L"Cafe\u0301"},
                    LookAlikeCase{"OneNameAPrefixOfTheOther", 1252, L"Wolf", L"Wolf.mdl"},
                    LookAlikeCase{"SharpSAndDoubleS", 1252, L"Stra\u00dfe", L"STRASSE"},
                    LookAlikeCase{"DottedCapitalIAndSmallI", 65001, L"\u0130ris", L"iris"}),
    [](const testing::TestParamInfo<LookAlikeCase>& info) { return std::string(info.param.what); });

// The partner's path gets a lower-case .tex whatever the case of the MDL extension, while the MDL
// path keeps the spelling found in the folder.
TEST_F(SpawnLoadTest, UpperCaseExtensionPairsWithLowerCaseTex) {
    WriteImage(ModelPath(L"Wolf.MDL"), KitMdl());
    WriteImage(ModelPath(L"Wolf.tex"), KitTex());
    Spawn(L"Wolf.MDL");
    EXPECT_THAT(Reports(), ElementsAre(kLoaded, kStatic));
    EXPECT_THAT(PluginOpens(), ElementsAre(ModelPath(L"Wolf.MDL"), ModelPath(L"Wolf.tex")));
    ASSERT_EQ(L().loads.size(), 1u);
    EXPECT_EQ(L().loads[0].texPath, dbl::Narrow(ModelPath(L"Wolf.tex")));
    EXPECT_EQ(L().loads[0].mdlPath, dbl::Narrow(ModelPath(L"Wolf.MDL")));
}

// An unreadable pair is a passing state, unlike an engine failure: the user can add the file and
// spawn again without a restart.
TEST_F(SpawnLoadTest, MissingTexClaimsNoSlotAndTheMendedPairLoads) {
    WriteImage(ModelPath(L"Wolf.mdl"), KitMdl());
    Spawn(L"Wolf.mdl");
    EXPECT_THAT(Reports(), ElementsAre(kUnreadablePairMessage));
    EXPECT_THAT(L().loads, IsEmpty());
    // The missing TEX is noticed after the MDL file was dealt with, so this early way out must
    // release its buffer too.
    EXPECT_EQ(imports().heapAllocs, imports().heapFrees) << "a file buffer was not released";
    WriteImage(ModelPath(L"Wolf.tex"), KitTex());
    // Were the first attempt remembered as failed, this spawn would report kFailedBefore in place
    // of loading.
    Spawn(L"Wolf.mdl");
    EXPECT_THAT(Reports(), ElementsAre(kUnreadablePairMessage, kLoaded, kStatic));
}

TEST_F(SpawnLoadTest, AnAccentedNameInTheCodePageReachesTheEngine) {
    WritePair(L"Caf\u00e9");
    Spawn(L"Caf\u00e9.mdl");
    EXPECT_THAT(Reports(), ElementsAre(kLoaded, kStatic));
    ASSERT_EQ(L().loads.size(), 1u);
    // Code page 1252: the ANSI byte of U+00E9 is 0xE9, and the engine opened both files by it.
    EXPECT_EQ(L().loads[0].mdlPath.substr(L().loads[0].mdlPath.size() - 8), "Caf\xe9.mdl");
    EXPECT_TRUE(L().loads[0].texOpened && L().loads[0].mdlOpened);
}

// The path reaches the engine exactly in the system's ANSI code page, 1252 or UTF-8 (65001);
// a name that the code page cannot hold exactly stops before anything is read.
struct CodePageCase {
    const char* what;
    // Stands in for the system's ANSI code page during the case.
    UINT codePage;
    std::wstring base;
    // A hexadecimal escape runs on over every hex digit that follows it, so a name with a letter
    // from a to f right after the escaped byte needs its literal split in two.
    const char* ansiName;  // the MDL file name as the engine gets it; null: the spawn stops
};

void PrintTo(const CodePageCase& c, std::ostream* os) { *os << c.what; }

class SpawnCodePageTest : public qtest::SpawnTest, public testing::WithParamInterface<CodePageCase> {};

TEST_P(SpawnCodePageTest, PathsReachTheEngineExactlyOrNotAtAll) {
    const CodePageCase& c = GetParam();
    imports().ansiCodePage = c.codePage;
    WritePair(c.base);
    Spawn(c.base + L".mdl");
    // A name that cannot be converted is refused before the plug-in opens a file, although a
    // complete pair is there.
    if (c.ansiName == nullptr) {
        EXPECT_THAT(Reports(), ElementsAre(kEncoding));
        EXPECT_THAT(L().loads, IsEmpty());
        EXPECT_THAT(PluginOpens(), IsEmpty());
        return;
    }
    EXPECT_THAT(Reports(), ElementsAre(kLoaded, kStatic));
    ASSERT_EQ(L().loads.size(), 1u);
    // Compares the end of the path, from the folder's name on, because the part before it depends
    // on where the test runs.
    const std::string expected = "\\ModModels\\" + std::string(c.ansiName);
    const std::string& mdl = L().loads[0].mdlPath;
    // Guards the unsigned subtraction below: with a shorter path it would wrap, and substr would
    // throw instead of giving a readable failure.
    ASSERT_GE(mdl.size(), expected.size());
    EXPECT_EQ(mdl.substr(mdl.size() - expected.size()), expected);
    EXPECT_TRUE(L().loads[0].texOpened && L().loads[0].mdlOpened);
}

// The same name takes different bytes by code page: U+00E9 is E9 in 1252 and C3 A9 in UTF-8.
// U+4E2D becomes E4 B8 AD in UTF-8 and has no form in 1252, so that row expects the stop.
INSTANTIATE_TEST_SUITE_P(CodePages, SpawnCodePageTest,
                         testing::Values(CodePageCase{"Ascii1252", 1252, L"Wolf", "Wolf.mdl"},
                                         CodePageCase{"Accent1252", 1252, L"Caf\u00e9", "Caf\xe9.mdl"},
                                         CodePageCase{"Cjk1252", 1252, L"\u4e2dWolf", nullptr},
                                         CodePageCase{"Ascii65001", 65001, L"Wolf", "Wolf.mdl"},
                                         CodePageCase{"Accent65001", 65001, L"Caf\u00e9", "Caf\xc3\xa9.mdl"},
                                         CodePageCase{"Cjk65001", 65001, L"\u4e2dWolf", "\xe4\xb8\xadWolf.mdl"},
                                         CodePageCase{"Macron65001", 65001, L"W\u0101lf", "W\xc4\x81lf.mdl"}),
                         [](const testing::TestParamInfo<CodePageCase>& info) { return std::string(info.param.what); });

// UTF-8 has a form for each code point except the surrogates, so a lone U+D800 is the way to an
// encoding refusal under 65001.
TEST_F(SpawnLoadTest, AnUnpairedSurrogateStopsUnderUtf8) {
    // The file system here cannot hold the name; the search reports it in place of another.
    imports().ansiCodePage = 65001;
    // The first name is the one on disk, the second the one the search hands to the plug-in.
    imports().reportedNames.push_back({L"Wolf_.mdl", L"Wolf\xD800.mdl"});
    WritePair(L"Wolf_");
    Spawn(L"Wolf_.mdl");  // the row of that file, which the plug-in knows by the reported name
    EXPECT_THAT(Reports(), ElementsAre(kEncoding));
    EXPECT_THAT(L().loads, IsEmpty());
    EXPECT_THAT(PluginOpens(), IsEmpty());
}

// A spawn that stops before the engine: exactly one report, nothing loaded, nothing created.
struct StopCase {
    const char* what;
    // Runs before the key presses and puts both the folder and the level into the state under
    // test.
    std::function<void(const std::wstring& folder, dbl::Level&)> arrange;
    std::wstring file;
    const char* message;
    // False demands that no file was opened, which fixes the place of the check before the reads.
    // True demands nothing about opens.
    bool readsFiles;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.what; }

class SpawnStopTest : public qtest::SpawnTest, public testing::WithParamInterface<StopCase> {};

// The single report is compared exactly, so a case that passes one check and stops at a later one
// fails by its message.
TEST_P(SpawnStopTest, StopsWithOneReportAndClaimsNoSlot) {
    const StopCase& c = GetParam();
    c.arrange(ModModels(), L());
    Spawn(c.file);
    EXPECT_THAT(Reports(), ElementsAre(c.message));
    EXPECT_THAT(L().loads, IsEmpty());
    EXPECT_THAT(L().creations, IsEmpty());
    if (!c.readsFiles) {
        EXPECT_THAT(PluginOpens(), IsEmpty());
    }
    // Holds with zero on both sides for the early stops; for the cases that read files it shows
    // that the refusal releases the buffers.
    EXPECT_EQ(imports().heapAllocs, imports().heapFrees) << "a file buffer was not released";
}

// A free function that takes the folder, because the lambdas in kStops have no fixture to call. It
// writes a valid pair, so that the case's own change is the one reason for the stop.
void Pair(const std::wstring& t, const std::wstring& base) {
    WriteImage(t + L"\\" + base + L".mdl", qtest::KitMdl());
    WriteImage(t + L"\\" + base + L".tex", qtest::KitTex());
}

void NoTemplates(dbl::Level& l) { l.ClearTemplates(); }

// A name that makes the MDL path exactly `length` characters long.
std::wstring NameForPathLength(const std::wstring& folder, std::size_t length) {
    // Takes off the folder, one separator and the four characters of the extension. With a folder
    // of 40 characters and a length of 259 that leaves 214 letters: 40 + 1 + 214 + 4 = 259. The
    // folder must be at least five characters shorter than the length, or the unsigned subtraction
    // wraps.
    return std::wstring(length - folder.size() - 1 - 4, L'n') + L".mdl";
}

// clang-format off
const StopCase kStops[] = {
    {"NoTemplateAtAll", [](auto& t, auto& l) { Pair(t, L"Wolf"); NoTemplates(l); }, L"Wolf.mdl", kNoTemplate, false},
    {"NamedTemplateOfAnotherType",
     [](auto& t, auto& l) {
         Pair(t, L"Wolf");
         NoTemplates(l);
         dbl::TemplateSpec s;
         s.type = 30;
         // Kept out of the list, the record can be reached by its name alone, so the case tests
         // the check on the named template and not the list walk.
         s.inList = false;
         l.AddTemplate(s);
     },
     L"Wolf.mdl", kNoTemplate, false},
    {"NamedTemplateWithoutModel",
     [](auto& t, auto& l) {
         Pair(t, L"Wolf");
         NoTemplates(l);
         dbl::TemplateSpec s;
         // The type is left as it was; the missing model is what makes this named record unusable.
         s.model = 0;
         s.inList = false;
         l.AddTemplate(s);
     },
     L"Wolf.mdl", kNoTemplate, false},
    {"ListOfUnusableRecords",
     [](auto& t, auto& l) {
         Pair(t, L"Wolf");
         NoTemplates(l);
         // A node without a record must be stepped over, not followed.
         l.AppendListNode(nullptr);
         // One spec is reused, and its changes carry over from record to record, so that each
         // record fails for its own reason: first the wrong type 32, then type 31 with a create
         // word of 0, then type 31 with word 5 but no model. A usable list record needs all three
         // to be right.
         dbl::TemplateSpec s;
         s.findableByName = false;
         s.type = 32;
         l.AddTemplate(s);
         s.type = 31;
         s.word = 0;
         l.AddTemplate(s);
         s.word = 5;
         s.model = 0;
         l.AddTemplate(s);
     },
     L"Wolf.mdl", kNoTemplate, false},
    {"UsableRecordBeyondTheFirst4096Nodes",
     [](auto& t, auto& l) {
         Pair(t, L"Wolf");
         NoTemplates(l);
         // The empty nodes use up the whole bound, so the good record lands on node 4097.
         // ListWalkTakesTheFirstUsableRecordWithinTheBound covers the other side, node 4096.
         for (int i = 0; i < 4096; ++i) l.AppendListNode(nullptr);
         dbl::TemplateSpec s;
         s.findableByName = false;
         l.AddTemplate(s);
     },
     L"Wolf.mdl", kNoTemplate, false},
    {"TemplateSearchComesBeforeTheLimit",
     [](auto& t, auto& l) {
         Pair(t, L"Wolf");
         NoTemplates(l);
         // The level now lacks both the templates and the player's transform cell. Since the
         // latter alone gives kNotReady, the message kNoTemplate shows which check comes first.
         dbl::SetPointer(l.player.record, dbl::rec::kPlayerTransformCell, nullptr);
     },
     L"Wolf.mdl", kNoTemplate, false},
    {"PlayerWithoutTransformCell",
     [](auto& t, auto& l) {
         Pair(t, L"Wolf");
         // The player's position is reached through two pointers, the cell and the transform in
         // it. This case clears the outer one, the next case the inner one.
         dbl::SetPointer(l.player.record, dbl::rec::kPlayerTransformCell, nullptr);
     },
     L"Wolf.mdl", kNotReady, false},
    {"PlayerWithoutTransform",
     [](auto& t, auto& l) {
         Pair(t, L"Wolf");
         dbl::SetPointer(l.player.cell, 0, nullptr);
     },
     L"Wolf.mdl", kNotReady, false},
    {"NameOutsideTheCodePage", [](auto& t, auto&) { Pair(t, L"\u4e2dWolf"); }, L"\u4e2dWolf.mdl", kEncoding, false},
    {"NameWithOnlyABestFitInTheCodePage", [](auto& t, auto&) { Pair(t, L"W\u0101lf"); }, L"W\u0101lf.mdl", kEncoding,
     false},
    {"MissingTex", [](auto& t, auto&) { WriteImage(t + L"\\Wolf.mdl", qtest::KitMdl()); }, L"Wolf.mdl",
     kUnreadablePairMessage, true},
    {"EmptyMdl",
     [](auto& t, auto&) {
         Pair(t, L"Wolf");
         // Overwrites one half of a valid pair, so the refusal can be due to the empty file alone.
         // An empty file counts as unreadable, not as rejected.
         qtest::WriteFileBytes(t + L"\\Wolf.mdl", "");
     },
     L"Wolf.mdl", kUnreadablePairMessage, true},
    {"EmptyTex",
     [](auto& t, auto&) {
         Pair(t, L"Wolf");
         qtest::WriteFileBytes(t + L"\\Wolf.tex", "");
     },
     L"Wolf.mdl", kUnreadablePairMessage, true},
    // Only an empty file is refused unread: a pair of one byte each reaches the validator.
    {"OneByteMdlAndTex",
     [](auto& t, auto&) {
         qtest::WriteFileBytes(t + L"\\Wolf.mdl", "P");
         qtest::WriteFileBytes(t + L"\\Wolf.tex", "T");
     },
     L"Wolf.mdl", kRejectedPairMessage, true},
    {"OneByteTex",
     [](auto& t, auto&) {
         // The MDL file is valid here, so the verdict has to come from the check of the texture
         // archive.
         Pair(t, L"Wolf");
         qtest::WriteFileBytes(t + L"\\Wolf.tex", "T");
     },
     L"Wolf.mdl", kRejectedPairMessage, true},
    {"ModelThatIsNoHumanoid",
     [](auto& t, auto&) {
         Pair(t, L"Wolf");
         qelkit::Image mdl = qtest::KitMdl();
         // Changes a single field of an otherwise valid model, at byte offset 4, so no other rule
         // of the validator can be the cause of the rejection.
         qelkit::Put32(mdl, 4, 2);  // version
         WriteImage(t + L"\\Wolf.mdl", mdl);
     },
     L"Wolf.mdl", kRejectedPairMessage, true},
    {"ArchiveThatIsNoTexture",
     [](auto& t, auto&) {
         Pair(t, L"Wolf");
         qtest::WriteFileBytes(t + L"\\Wolf.tex", "not a texture archive");
     },
     L"Wolf.mdl", kRejectedPairMessage, true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(SpawnStops, SpawnStopTest, testing::ValuesIn(kStops),
                         [](const testing::TestParamInfo<StopCase>& i) { return std::string(i.param.what); });

// The longest path that is accepted; the next test takes one character more.
TEST_F(SpawnLoadTest, PathOfExactly259CharactersLoads) {
    const std::wstring name = NameForPathLength(ModModels(), 259);
    // Checks the helper's arithmetic before relying on it: a path that came out shorter would pass
    // without testing the limit.
    ASSERT_EQ(ModelPath(name).size(), 259u);
    WriteImage(ModelPath(name), KitMdl());
    // The extension is swapped for one of the same length, so the TEX path has 259 characters as
    // well.
    WriteImage(ModelPath(name.substr(0, name.size() - 4) + L".tex"), KitTex());
    Spawn(name);
    EXPECT_THAT(Reports(), ElementsAre(kLoaded, kStatic));
}

TEST_F(SpawnLoadTest, TooLongPathStopsBeforeAnyRead) {
    const std::wstring name = NameForPathLength(ModModels(), 260);
    // One byte and no TEX file are enough: if the length were checked after the reads, the report
    // would speak of an unreadable pair instead.
    qtest::WriteFileBytes(ModelPath(name), "x");
    Spawn(name);
    EXPECT_THAT(Reports(), ElementsAre(kTooLong));
    EXPECT_THAT(PluginOpens(), IsEmpty());
}

// The create word is required of list records alone. A template found by name is used with word 0,
// and that 0 is passed on to the creation.
TEST_F(SpawnLoadTest, NamedTemplateNeedsNoCreateWord) {
    L().ClearTemplates();
    dbl::TemplateSpec named;
    named.word = 0;
    named.inList = false;
    L().AddTemplate(named);
    WritePair(L"Wolf");
    Spawn(L"Wolf.mdl");
    EXPECT_THAT(Reports(), ElementsAre(kLoaded, kStatic));
    ASSERT_EQ(L().creations.size(), 1u);
    EXPECT_EQ(L().creations[0].word, 0u);
}

// Node numbers count from 1: one record of the wrong type, 4093 empty nodes, then the usable
// records on nodes 4095 and 4096. Their different create words tell which of them was taken.
TEST_F(SpawnLoadTest, ListWalkTakesTheFirstUsableRecordWithinTheBound) {
    L().ClearTemplates();
    dbl::TemplateSpec s;
    s.findableByName = false;
    s.type = 30;
    L().AddTemplate(s);  // node 1: wrong type
    for (int i = 0; i < 4093; ++i) L().AppendListNode(nullptr);
    s.type = 31;
    s.word = 0x4096;
    L().AddTemplate(s);  // node 4095... the 4095th node
    s.word = 0x4097;
    L().AddTemplate(s);  // the 4096th node: the last one examined
    WritePair(L"Wolf");
    Spawn(L"Wolf.mdl");
    ASSERT_EQ(L().creations.size(), 1u) << testing::PrintToString(Reports());
    EXPECT_EQ(L().creations[0].word, 0x4096u);

    // With the two usable records gone except the one on node 4096, that one is still found.
    L().templates[1].record[dbl::rec::kTemplateType] = 0;
    Spawn(L"Wolf.mdl");
    ASSERT_EQ(L().creations.size(), 2u);
    EXPECT_EQ(L().creations[1].word, 0x4097u);
}

// An unusable named template does not end the search. The create word in the creation, 0x1111 and
// not 0x2222, shows that the list record was used.
TEST_F(SpawnLoadTest, NamedTemplateWithoutAModelGivesWayToTheList) {
    L().ClearTemplates();
    dbl::TemplateSpec named;
    named.model = 0;
    named.inList = false;
    named.word = 0x2222;
    L().AddTemplate(named);
    dbl::TemplateSpec listed;
    listed.findableByName = false;
    listed.word = 0x1111;
    L().AddTemplate(listed);
    WritePair(L"Wolf");
    Spawn(L"Wolf.mdl");
    EXPECT_THAT(Reports(), ElementsAre(kLoaded, kStatic));
    ASSERT_EQ(L().creations.size(), 1u);
    EXPECT_EQ(L().creations[0].word, 0x1111u);
}

TEST_F(SpawnLoadTest, EveryFileBufferIsReleasedAfterALoadAndAfterAnEngineFailure) {
    WritePair(L"Wolf");
    WritePair(L"Bear", "Bear");
    Spawn(L"Wolf.mdl");
    ASSERT_THAT(Reports(), ElementsAre(kLoaded, kStatic));
    // Two buffers for each pair, one for the MDL and one for the TEX file. The counts are
    // cumulative, so the second pair brings them to four.
    EXPECT_EQ(imports().heapAllocs, 2u);
    EXPECT_EQ(imports().heapFrees, 2u);
    // Set after the first spawn, so one test covers release on the good path and on the failing
    // one.
    L().engine.fault = dbl::LoadFault::ZeroResult;
    Spawn(L"Bear.mdl");
    EXPECT_EQ(Reports().back(), kEngineFailed);
    EXPECT_EQ(imports().heapAllocs, 4u);
    EXPECT_EQ(imports().heapFrees, 4u);
}

TEST_F(SpawnLoadTest, NamedTemplateIsPreferredToTheList) {
    dbl::TemplateSpec listed;
    listed.findableByName = false;
    listed.word = 0x1111;
    // The list record is added first, so the preference cannot come from the order in which the
    // records were made.
    L().ClearTemplates();
    L().AddTemplate(listed);
    dbl::TemplateSpec named;
    named.inList = false;
    named.word = 0x2222;
    L().AddTemplate(named);
    WritePair(L"Wolf");
    Spawn(L"Wolf.mdl");
    ASSERT_EQ(L().creations.size(), 1u);
    EXPECT_EQ(L().creations[0].word, 0x2222u);
    const auto calls = w().CallsOf("HostFindTemplateByName");
    // One spawn makes one lookup, with the template's name as the first argument.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0].s, "asy_bodAwhedH");
}

// Each way the engine load can go wrong: the slot is claimed as failed for good.
struct EngineCase {
    const char* what;
    dbl::LoadFault fault;
    bool findsModel;  // the load itself was good, so the model was looked for
};

void PrintTo(const EngineCase& c, std::ostream* os) { *os << c.what; }

class SpawnEngineTest : public qtest::SpawnTest, public testing::WithParamInterface<EngineCase> {};

// From here the pair has reached the engine, and a failure is remembered, in contrast to the stops
// before the engine in SpawnStopTest.
TEST_P(SpawnEngineTest, FailedLoadClaimsTheSlotForGood) {
    const EngineCase& c = GetParam();
    L().engine.fault = c.fault;
    WritePair(L"Wolf");
    Spawn(L"Wolf.mdl");
    EXPECT_THAT(Reports(), ElementsAre(kEngineFailed));
    EXPECT_THAT(L().creations, IsEmpty());
    if (c.findsModel)
        EXPECT_THAT(CallNames("HostModelPair"), ElementsAre("HostModelPairAfterLoad", "HostModelPairFindModel"));
    else
        EXPECT_THAT(CallNames("HostModelPair"), IsEmpty());
    // The context has to be handed back on the failing paths as well, whether or not the model was
    // looked for.
    EXPECT_EQ(w().CountOf("HostSetLoadContext"), 1u);
    EXPECT_EQ(dbl::Read32(dbl::addr::kLoadContext), dbl::kInitialLoadContext);

    // Even with the engine mended, the pair is not tried again.
    L().engine.fault = dbl::LoadFault::None;
    Spawn(L"Wolf.mdl");
    EXPECT_THAT(Reports(), ElementsAre(kEngineFailed, kFailedBefore));
    EXPECT_EQ(L().loads.size(), 1u);
}

// The rows with false fail on the result of the load itself, before any further host call. The two
// with true get through the load and fail at the lookup of the model.
const EngineCase kEngineCases[] = {
    {"ZeroResult", dbl::LoadFault::ZeroResult, false}, {"Word0", dbl::LoadFault::Word0, false},
    {"Word1", dbl::LoadFault::Word1, false},           {"Word2", dbl::LoadFault::Word2, false},
    {"Word3", dbl::LoadFault::Word3, false},           {"NoModel", dbl::LoadFault::NoModel, true},
    {"ZeroCell", dbl::LoadFault::ZeroCell, true},
};

INSTANTIATE_TEST_SUITE_P(SpawnFaults, SpawnEngineTest, testing::ValuesIn(kEngineCases),
                         [](const testing::TestParamInfo<EngineCase>& i) { return std::string(i.param.what); });

// Failed pairs use up slots just like loaded ones, and a full cache refuses new pairs without
// touching the entries it has.
TEST_F(SpawnLoadTest, TwelveSlotsThenTheCacheIsFullButCachedPairsStillSpawn) {
    // Eleven pairs that the engine fails on and one that it loads fill the twelve slots.
    for (int i = 0; i < 12; ++i) WritePair(L"P" + std::to_wstring(10 + i));
    WritePair(L"Z13");
    L().engine.fault = dbl::LoadFault::Word3;
    // Spawns P10 to P20, eleven failures; P21 below is the twelfth pair and the one that loads.
    for (int i = 0; i < 11; ++i) Spawn(L"P" + std::to_wstring(10 + i) + L".mdl");
    L().engine.fault = dbl::LoadFault::None;
    Spawn(L"P21.mdl");
    ASSERT_EQ(L().loads.size(), 12u);
    ASSERT_EQ(L().creations.size(), 1u);

    std::size_t reports = Reports().size();
    // A thirteenth pair. The load count at the end stays at twelve, so the refusal came before the
    // engine.
    Spawn(L"Z13.mdl");
    EXPECT_THAT(ReportsFrom(reports), ElementsAre(kCacheFull));
    reports = Reports().size();
    Spawn(L"P21.mdl");
    EXPECT_THAT(ReportsFrom(reports), ElementsAre(kStatic));
    reports = Reports().size();
    // A remembered failure keeps its own message even when the cache is full, so the lookup comes
    // before the check for a free slot.
    Spawn(L"P10.mdl");
    EXPECT_THAT(ReportsFrom(reports), ElementsAre(kFailedBefore));
    EXPECT_EQ(L().loads.size(), 12u);
}

// Twelve spawns of one cached pair reach the limit with a single load, which keeps the cache far
// from full and leaves the limit as the cause of the refusal.
TEST_F(SpawnLoadTest, LimitIsTestedBeforeAnyRead) {
    WritePair(L"Wolf");
    WritePair(L"Fox");
    SpawnTimes(L"Wolf.mdl", 12);
    ASSERT_EQ(L().entities.size(), 12u);
    const std::size_t opens = PluginOpens().size();
    const std::size_t reports = Reports().size();
    // Fox was not spawned before, so without the limit it would have to be read; a cached pair
    // would open no file in any case.
    Spawn(L"Fox.mdl");
    EXPECT_THAT(ReportsFrom(reports), ElementsAre(kNotReady));
    EXPECT_EQ(PluginOpens().size(), opens);
    EXPECT_EQ(L().loads.size(), 1u);
    // The template search still ran first.
    EXPECT_EQ(w().CountOf("HostFindTemplateByName"), 13u);
}

}  // namespace
