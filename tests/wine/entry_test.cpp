// The entry point: the build checks, the ModModels path, the hook install and the frames.

#include "tests/wine/fixture.h"
#include "plugin/hook.h"
#include "double/stubs.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Address of the host's five-byte call: the opcode 0xE8 sits at kSite and its little-endian
// displacement in kSite + 1 to kSite + 4.
constexpr std::uintptr_t kSite = 0x5455AE;

// A near call counts from the end of its five bytes, modulo 2^32: with the displacement
// 0xFFF9BB9D, 0x5455B3 + 0xFFF9BB9D wraps to 0x4E1150.
std::uint32_t SiteTarget() { return kSite + 5 + dbl::Read32(kSite + 1); }

class EntryTest : public qtest::PluginTest {
protected:
    // A module handle is the address of the image's DOS header, whose e_lfanew leads to the NT
    // headers and so to the mapped size. This proves only that the call lands somewhere inside the
    // plug-in; the tests that run frames show that it lands on the right function.
    bool TargetInPlugin() {
        const auto base = reinterpret_cast<std::uintptr_t>(dbl::PluginModule());
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
        const std::uint32_t t = SiteTarget();
        return t >= base && t < base + nt->OptionalHeader.SizeOfImage;
    }
    // The host range with the four displacement bytes masked out.
    static std::vector<std::uint8_t> Masked(std::vector<std::uint8_t> image) {
        // Snapshot indexes are host addresses less the start of the range. The opcode at kSite
        // stays unmasked, so a changed opcode still shows as a difference.
        for (std::uintptr_t a = kSite + 1; a < kSite + 5; ++a) image[a - dbl::kHostRangeBegin] = 0;
        return image;
    }
};

TEST_F(EntryTest, InstallChangesOnlyTheDisplacementAndReportsOnce) {
    const auto before = dbl::SnapshotHostRange();
    InstallOrFail();
    EXPECT_THAT(imports().debug, ElementsAre(kInstalledMessage));
    EXPECT_EQ(dbl::At<std::uint8_t>(kSite), 0xE8);
    EXPECT_TRUE(TargetInPlugin()) << std::hex << SiteTarget();
    const auto after = dbl::SnapshotHostRange();
    EXPECT_NE(before, after);
    EXPECT_EQ(Masked(before), Masked(after)) << "host memory changed outside the displacement";
    // One call opens the page for writing and one puts the protection back.
    EXPECT_EQ(imports().virtualProtectCalls, 2u);
    EXPECT_EQ(imports().flushCalls, 1u);
}

TEST_F(EntryTest, SecondCallAfterInstallDoesNothing) {
    InstallOrFail();
    const auto installed = dbl::SnapshotHostRange();
    const std::uint32_t protects = imports().virtualProtectCalls;
    // With the old displacement back, the site would pass the checks again, so an entry point that
    // forgot its earlier install would patch it a second time and change the counts below.
    dbl::Write32(kSite + 1, 0xFFF9BB9D);  // as if the host had put its call back: must not matter
    const auto reverted = dbl::SnapshotHostRange();
    dbl::CallInitializeASI();
    EXPECT_THAT(imports().debug, ElementsAre(kInstalledMessage));
    EXPECT_EQ(imports().virtualProtectCalls, protects);
    EXPECT_EQ(dbl::SnapshotHostRange(), reverted);
    // Shows that the write above really altered the range; otherwise the comparison before it
    // would prove little.
    EXPECT_NE(installed, reverted);
}

// SetUp has already loaded the plug-in, so the snapshot spans an unload and a second load. Neither
// may touch the host, report anything or call a host function.
TEST_F(EntryTest, LoadingWithoutTheEntryChangesNothing) {
    const auto before = dbl::SnapshotHostRange();
    dbl::UnloadPlugin();
    ASSERT_TRUE(dbl::LoadPlugin(qtest::PluginPath()));
    EXPECT_EQ(dbl::SnapshotHostRange(), before);
    EXPECT_THAT(imports().debug, IsEmpty());
    EXPECT_THAT(w().calls, IsEmpty());
}

// One field of the fingerprint off: inert, silent, host untouched; put back, a retry installs.
// The checks run in order (image base, marker, time stamp, image size, path, call site), and a
// foreign build has nothing where the later ones look: those pages are made inaccessible, so a
// plug-in that reads ahead of its checks crashes the test.
struct FingerprintCase {
    // Also becomes the test's name through the generator below, so it may hold only letters,
    // digits and underscores.
    const char* what;
    enum Kind { ModuleHandle, Marker, PeField } kind;
    std::uint32_t where;  // ModuleHandle: the handle; Marker: the address; PeField: the header offset
    // Mask flipped in the byte at the address; unused, and 0, for ModuleHandle.
    std::uint8_t bit;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name instead
// of its raw bytes.
void PrintTo(const FingerprintCase& c, std::ostream* os) { *os << c.what; }

class FingerprintTest : public EntryTest, public testing::WithParamInterface<FingerprintCase> {};

// Each case spoils one field, expects a silent stop with no side effects, then repairs the field
// and expects the same loaded plug-in to install.
TEST_P(FingerprintTest, OneFieldOffLeavesThePluginInertUntilRepaired) {
    const FingerprintCase& c = GetParam();
    const bool module = c.kind == FingerprintCase::ModuleHandle;
    // PeField offsets count from the PE signature: the time stamp starts at 8 and the image size
    // at 0x50. For ModuleHandle the result is not used.
    const std::uintptr_t address = c.kind == FingerprintCase::PeField ? dbl::PeHeader() + c.where : c.where;
    if (module)
        imports().moduleHandle = reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(c.where));
    else
        dbl::Write8(address, dbl::At<std::uint8_t>(address) ^ c.bit);
    const auto before = dbl::SnapshotHostRange();
    // Only a wrong module handle stops the plug-in before the marker; in the other cases the
    // marker has to be readable, as its check comes first or is the one under test.
    if (module) dbl::SetHostProtection(0x63BC93, 4, PAGE_NOACCESS);
    dbl::SetHostProtection(kSite, 5, PAGE_NOACCESS);
    EXPECT_FALSE(Install());
    // The pages must be readable again before the next snapshot, which would otherwise fault on
    // them.
    dbl::ProtectHostImage();
    EXPECT_THAT(imports().debug, IsEmpty());
    EXPECT_EQ(dbl::SnapshotHostRange(), before);
    EXPECT_EQ(imports().virtualProtectCalls, 0u);
    EXPECT_EQ(imports().moduleFileNameCalls, 0u) << "the path is derived only for the supported build";
    if (module) {
        EXPECT_TRUE(imports().memoryReads.empty()) << "the marker is read only at the host's base";
    }
    // Flipping the same bit a second time restores the original byte.
    if (module)
        imports().moduleHandle = reinterpret_cast<HMODULE>(0x400000);
    else
        dbl::Write8(address, dbl::At<std::uint8_t>(address) ^ c.bit);
    EXPECT_TRUE(Install()) << "a retry after a stop must repeat the checks and install";
}

// The marker gets one flipped bit in each of its four bytes, and the stamp and size get their
// lowest and highest bits (offsets 8 and 11, 0x50 and 0x53), so a comparison that covers just part
// of a field fails a case.
INSTANTIATE_TEST_SUITE_P(
    Fields, FingerprintTest,
    testing::Values(FingerprintCase{"module_0x10000000", FingerprintCase::ModuleHandle, 0x10000000, 0},
                    FingerprintCase{"module_0x400001", FingerprintCase::ModuleHandle, 0x400001, 0},
                    FingerprintCase{"module_null", FingerprintCase::ModuleHandle, 0, 0},
                    FingerprintCase{"marker_Q", FingerprintCase::Marker, 0x63BC93, 0x01},
                    FingerprintCase{"marker_o", FingerprintCase::Marker, 0x63BC94, 0x20},
                    FingerprintCase{"marker_r", FingerprintCase::Marker, 0x63BC95, 0x80},
                    FingerprintCase{"marker_v", FingerprintCase::Marker, 0x63BC96, 0x02},
                    FingerprintCase{"stamp_low_bit", FingerprintCase::PeField, 8, 0x01},
                    FingerprintCase{"stamp_high_bit", FingerprintCase::PeField, 11, 0x80},
                    FingerprintCase{"image_size_low_bit", FingerprintCase::PeField, 0x50, 0x01},
                    FingerprintCase{"image_size_high_bit", FingerprintCase::PeField, 0x53, 0x80}),
    [](const testing::TestParamInfo<FingerprintCase>& info) { return std::string(info.param.what); });

TEST_F(EntryTest, ThePeHeaderIsFoundThroughTheHeadersOwnOffset) {
    // The double's header lies where a common linker puts it, not at 0x80.
    ASSERT_EQ(dbl::Read32(0x40003C), dbl::kHostPeHeaderOffset);
    ASSERT_NE(dbl::kHostPeHeaderOffset, 0x80u);
    // If the stamp's place under a header at 0x80 held this value, a plug-in with that fixed
    // offset could pass the check and this test would miss it.
    ASSERT_NE(dbl::Read32(0x400080 + 8), 0x4992F67Cu);
    InstallOrFail();
}

TEST_F(EntryTest, InstallPutsTheProtectionBackAndFlushesTheCallSite) {
    ASSERT_EQ(dbl::HostProtection(kSite), static_cast<DWORD>(PAGE_EXECUTE_READ));
    InstallOrFail();
    EXPECT_EQ(dbl::HostProtection(kSite), static_cast<DWORD>(PAGE_EXECUTE_READ)) << "the page keeps its protection";
    ASSERT_EQ(imports().protects.size(), 2u);
    const auto& unprotect = imports().protects[0];
    const auto& reprotect = imports().protects[1];
    EXPECT_EQ(unprotect.address, kSite);
    EXPECT_EQ(unprotect.size, 5u);
    EXPECT_EQ(unprotect.protect, static_cast<DWORD>(PAGE_EXECUTE_READWRITE));
    EXPECT_EQ(unprotect.previous, static_cast<DWORD>(PAGE_EXECUTE_READ));
    EXPECT_EQ(reprotect.address, kSite);
    EXPECT_EQ(reprotect.size, 5u);
    EXPECT_EQ(reprotect.protect, static_cast<DWORD>(PAGE_EXECUTE_READ)) << "the previous protection, not another";
    ASSERT_EQ(imports().flushes.size(), 1u);
    EXPECT_EQ(imports().flushes[0].address, kSite);
    EXPECT_EQ(imports().flushes[0].size, 5u);
    // Compares process ids, not handles, because a pseudo-handle and a real handle to the same
    // process have different values.
    EXPECT_EQ(GetProcessId(imports().flushes[0].process), GetCurrentProcessId());
    ASSERT_EQ(imports().memoryReads.size(), 1u);
    EXPECT_EQ(imports().memoryReads[0].address, 0x63BC93u);
    EXPECT_EQ(imports().memoryReads[0].size, 4u);
    EXPECT_EQ(imports().memoryReads[0].read, nullptr);
    EXPECT_EQ(GetProcessId(imports().memoryReads[0].process), GetCurrentProcessId());
}

TEST_F(EntryTest, AWritableSitePageStaysWritable) {
    // Whatever the page had before is what it gets back, not a constant.
    dbl::SetHostProtection(kSite, 5, PAGE_EXECUTE_READWRITE);
    const DWORD before = dbl::HostProtection(kSite);  // the system may call it write-copy
    // Guards the premise: if the page were still execute-read, a plug-in that restores that
    // constant would pass too.
    ASSERT_NE(before, static_cast<DWORD>(PAGE_EXECUTE_READ));
    InstallOrFail();
    EXPECT_EQ(dbl::HostProtection(kSite), before);
    ASSERT_EQ(imports().protects.size(), 2u);
    EXPECT_EQ(imports().protects[1].protect, imports().protects[0].previous);
}

// A failed read counts like a wrong marker: no message, and a later call starts the checks again.
TEST_F(EntryTest, UnreadableMarkerIsASilentStop) {
    imports().readProcessMemoryFails = true;
    EXPECT_FALSE(Install());
    EXPECT_THAT(imports().debug, IsEmpty());
    imports().readProcessMemoryFails = false;
    EXPECT_TRUE(Install());
}

// Unlike the earlier checks, a wrong call site is reported, but the host's bytes still stay as
// they were.
TEST_F(EntryTest, ForeignCallSiteIsReportedAndLeftAlone) {
    struct Site {
        const char* what;
        std::uint8_t bytes[5];
    };
    // The second case differs from the host's own call only in the lowest displacement bit (0x9C
    // for 0x9D) and the third only in the opcode, so all five bytes have to be compared.
    const Site sites[] = {
        {"redirected by another module", {0xE8, 0x10, 0x20, 0x30, 0x40}},
        {"one bit of the displacement", {0xE8, 0x9C, 0xBB, 0xF9, 0xFF}},
        {"a jump instead of a call", {0xE9, 0x9D, 0xBB, 0xF9, 0xFF}},
        {"no-operations", {0x90, 0x90, 0x90, 0x90, 0x90}},
    };
    for (const Site& s : sites) {
        SCOPED_TRACE(s.what);
        // Each case must see its own message alone. The site needs no such reset, since every case
        // overwrites all five bytes.
        imports().debug.clear();
        dbl::WriteHost(kSite, s.bytes, 5);
        const auto before = dbl::SnapshotHostRange();
        EXPECT_FALSE(Install());
        EXPECT_THAT(imports().debug, ElementsAre(kUnsupportedHookMessage));
        EXPECT_EQ(dbl::SnapshotHostRange(), before);
    }
    dbl::WriteFingerprint();
    imports().debug.clear();
    EXPECT_TRUE(Install()) << "once the call site is the host's own, a retry installs";
    EXPECT_TRUE(TargetInPlugin());
}

TEST_F(EntryTest, RefusedWriteAccessLeavesHostCodeUnchanged) {
    imports().virtualProtectRefused = true;
    const auto before = dbl::SnapshotHostRange();
    EXPECT_FALSE(Install());
    EXPECT_THAT(imports().debug, IsEmpty());
    EXPECT_EQ(dbl::SnapshotHostRange(), before);
    imports().virtualProtectRefused = false;
    EXPECT_TRUE(Install()) << "a refused install must not count as installed";
}

// Both failures come after the displacement is written. The hook is live by then, so the plug-in
// has to report the install.
TEST_F(EntryTest, FailedReprotectOrFlushStillCountsAsInstalled) {
    imports().restoreProtectFails = true;
    imports().flushFails = true;
    EXPECT_TRUE(Install());
    EXPECT_TRUE(TargetInPlugin());
    // The system kept the page writable; the double says so, and that is this test's point.
    EXPECT_THAT(w().faults, ElementsAre(testing::HasSubstr("the call site's page has protection")));
    // TearDown fails the test on any recorded fault, so the expected one is removed here.
    w().faults.clear();
}

// Executable paths at the limits of the 260-character buffer. `slash` is the index of the
// last backslash, `length` the whole path's length.
struct PathCase {
    const char* what;
    std::size_t slash;
    std::size_t length;
    bool installs;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.what; }

// Builds a path with its last backslash at index `slash`. For 8 and 17: "C:\" grows to 8
// characters, the backslash takes index 8, and eight letters bring the length to 17.
std::wstring MakePath(std::size_t slash, std::size_t length) {
    std::wstring p = L"C:\\";
    while (p.size() < slash) p += L'd';
    // Skipped when `slash` is 2, where the drive's own backslash is already the last one.
    if (slash >= p.size()) p += L'\\';
    while (p.size() < length) p += L'g';
    return p;
}

class ExePathTest : public EntryTest, public testing::WithParamInterface<PathCase> {};

// A path that does not fit stops the plug-in without a message; one that fits ends in the install
// message.
TEST_P(ExePathTest, InstallsOnlyWhenTheFolderFits) {
    const PathCase& c = GetParam();
    imports().exePath = MakePath(c.slash, c.length);
    ASSERT_EQ(imports().exePath.size(), c.length);
    ASSERT_EQ(imports().exePath.rfind(L'\\'), c.slash);
    // A path that stops the install stops it before the call site is looked at.
    if (!c.installs) dbl::SetHostProtection(kSite, 5, PAGE_NOACCESS);
    EXPECT_EQ(Install(), c.installs);
    dbl::ProtectHostImage();
    EXPECT_EQ(imports().debug.empty(), !c.installs);
}

// With the slash at 249, 250 characters of folder, 9 of "ModModels" and the terminator make
// exactly 260; at 250 they need 261. A path of 259 fits with its terminator, while one of 260
// arrives truncated and is refused, although its folder part would have fitted.
INSTANTIATE_TEST_SUITE_P(Limits, ExePathTest,
                         testing::Values(PathCase{"short", 8, 17, true},
                                         PathCase{"slash_at_249_fills_the_buffer", 249, 258, true},
                                         PathCase{"slash_at_250_cuts_ModModels", 250, 258, false},
                                         PathCase{"path_of_259", 240, 259, true},
                                         PathCase{"path_of_260_is_cut_by_the_system", 240, 260, false},
                                         PathCase{"path_of_300", 240, 300, false}),
                         [](const testing::TestParamInfo<PathCase>& info) { return std::string(info.param.what); });

TEST_F(EntryTest, AnExecutableNameLongerThanTheFolderNameLeavesNoOldTail) {
    // "ModModels" and its terminator overwrite the start of the name; the rest of it must not
    // show behind them.
    imports().exePath = dir + L"\\a_much_longer_game_executable.exe";
    InstallOrFail();
    dbl::Write32(0x789490, 0x00C0FFEE);  // any non-null player: the menu opens and lists
    imports().keys.Tap(VK_F6);
    dbl::RunFrame();
    // The file name has 33 characters and the new text covers 10, so a leftover tail would show up
    // in these patterns. The order also matters: models are searched before textures.
    EXPECT_THAT(imports().findPatterns, ElementsAre(ModModels() + L"\\*.mdl", ModModels() + L"\\*.tex"));
    dbl::Write32(0x789490, 0);
}

// Without a backslash there is no folder to put ModModels in, so the plug-in stops silently before
// it reads the call site.
TEST_F(EntryTest, PathWithoutFolderOrNoPathStops) {
    for (const wchar_t* path : {L"game.exe", L""}) {
        imports().exePath = path;
        dbl::SetHostProtection(kSite, 5, PAGE_NOACCESS);
        EXPECT_FALSE(Install()) << dbl::Narrow(path);
        dbl::ProtectHostImage();
    }
    EXPECT_THAT(imports().debug, IsEmpty());
}

// One frame runs unhooked and three hooked. Four calls with the same object show that the hook
// passes each frame on once, with its argument intact.
TEST_F(EntryTest, FramesReachTheHostFunctionBeforeAndAfterTheHook) {
    dbl::RunFrame();
    ASSERT_EQ(w().CountOf("HostFrameFunction"), 1u);
    InstallOrFail();
    for (int i = 0; i < 3; ++i) dbl::RunFrame();
    const auto calls = w().CallsOf("HostFrameFunction");
    ASSERT_EQ(calls.size(), 4u);
    for (const auto& c : calls) EXPECT_EQ(c.args[0].i, reinterpret_cast<std::intptr_t>(dbl::FrameObject()));
    EXPECT_EQ(calls.back().frame, 4u);
}

class RelocatedEntryTest : public EntryTest {
protected:
    void SetUp() override {
        // Has to be set before the base SetUp, which hands the options to the loader.
        loadOptions.relocate = true;
        EntryTest::SetUp();
    }
};

// Away from its preferred base, a displacement worked out from a link-time address would miss the
// module, so it must come from the function's address at run time.
TEST_F(RelocatedEntryTest, DisplacementReachesTheActualOnFrame) {
    ASSERT_NE(reinterpret_cast<std::uintptr_t>(dbl::PluginModule()), dbl::PluginPreferredBase());
    InstallOrFail();
    EXPECT_TRUE(TargetInPlugin());
    dbl::RunFrame();
    dbl::RunFrame();
    EXPECT_EQ(w().CountOf("HostFrameFunction"), 2u);
}

TEST_F(EntryTest, ModuleExportsOnlyTheEntryAndImportsOnlySystemLibraries) {
    EXPECT_THAT(dbl::PluginExports(), ElementsAre("InitializeASI"));
    for (const std::string& imp : dbl::PluginImports()) {
        // Import names have the form "library!function"; the part before the mark is compared in
        // upper case because the spelling of library names varies.
        std::string dll = imp.substr(0, imp.find('!'));
        for (char& ch : dll) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_TRUE(dll == "KERNEL32.DLL" || dll == "USER32.DLL" || dll == "MSVCRT.DLL") << imp;
    }
}

// The double itself: a host function implemented in the wrong convention is caught.
void __stdcall WrongConventionSetLoadContext(std::uint32_t) {}

// A __stdcall function pops its own four-byte argument, and the caller, using the default
// convention, pops it again. That leaves ESP off by 4, which the double must report.
TEST_F(EntryTest, DoubleCatchesAStubWithTheWrongConvention) {
    const std::uint32_t index = dbl::StubIndex("HostSetLoadContext");
    std::uint32_t count = 0;
    // Copied before the stub is replaced, as the original implementation is needed to put it back.
    const dbl::StubSpec spec = dbl::Stubs(count)[index];
    dbl::SetStubImpl(index, reinterpret_cast<void*>(&WrongConventionSetLoadContext), spec.popBytes);
    reinterpret_cast<void (*)(std::uint32_t)>(spec.address)(7);
    dbl::SetStubImpl(index, spec.impl, spec.popBytes);
    ASSERT_EQ(w().faults.size(), 1u);
    EXPECT_EQ(w().faults[0], "HostSetLoadContext: ESP off by 4 after the call");
    w().faults.clear();
}

// Needs neither host nor plug-in. In the third case 0xFFFFFFF0 + 5 + 0x20 passes 2^32 and leaves
// 0x15; in the fourth, 0xFFFFFFF5 - 0x15 gives back 0xFFFFFFE0.
TEST(CallArithmetic, TargetAndDisplacementAreInverseModulo2To32) {
    struct Case {
        std::uint32_t site, rel, target;
    };
    const Case cases[] = {
        {0x5455AE, 0xFFF9BB9D, 0x4E1150},    // the host's own frame call, backwards
        {0x5455AE, 0x677BAA52, 0x67D00005},  // forwards into a DLL
        {0xFFFFFFF0, 0x20, 0x15},            // the sum wraps
        {0x10, 0xFFFFFFE0, 0xFFFFFFF5},      // the difference wraps
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CallTarget(c.site, c.rel), c.target) << std::hex << c.site;
        EXPECT_EQ(CallDisplacement(c.site, c.target), c.rel) << std::hex << c.site;
    }
}

}  // namespace
