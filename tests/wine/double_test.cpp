// The double's own strictness: what it must catch so that a plug-in fault fails a test. Each
// case breaks one rule on purpose and checks the exact fault, then clears it.

#include <cstring>

#include "tests/wine/fixture.h"
#include "double/imports.h"
#include "tests/wine/menu_helpers.h"
#include "double/stubs.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::SizeIs;

class DoubleTest : public qtest::PluginTest {
protected:
    // The faults seen so far, cleared so that TearDown does not fail the test for them.
    std::vector<std::string> TakeFaults() {
        std::vector<std::string> out;
        out.swap(w().faults);
        return out;
    }
};

// Stand-ins for a plug-in's code, entered as the host enters the plug-in.
void Clean() {}
void ResetsX87() { asm volatile("fninit"); }
void LeavesDirectionFlagSet() { asm volatile("std"); }
void LeavesAnX87Register() { asm volatile("fld1"); }
void ClearsFlushToZero() {
    const std::uint32_t standard = 0x1F80;
    asm volatile("ldmxcsr %0" ::"m"(standard));
}
void SetsDenormalsAreZero() {
    const std::uint32_t daz = dbl::kHostMxcsr | 0x40;
    asm volatile("ldmxcsr %0" ::"m"(daz));
}
void SetsInexactOnly() {
    volatile float a = 1.0f, b = 3.0f;
    volatile float c = a / b;  // sets the sticky precision flag, which is status, not state
    (void)c;
}
void WritesThroughNull() { *static_cast<volatile int*>(nullptr) = 1; }
void CallsAHostFunctionThenCrashes() {
    reinterpret_cast<void (*)(std::uint32_t)>(0x5CA4C0)(7);   // HostSetLoadContext
    *reinterpret_cast<volatile std::uint8_t*>(0x5455AE) = 0;  // host code is execute-read
}
void SetsTheDirectionFlagThenCrashes() {
    asm volatile("std");
    *static_cast<volatile int*>(nullptr) = 1;
}
void CallsTheHostWithTheDirectionFlagSet() {
    asm volatile("std");
    reinterpret_cast<void (*)(std::uint32_t)>(0x5CA4C0)(7);
    asm volatile("cld");
}

TEST_F(DoubleTest, CpuStateTheHostSetIsCheckedOnReturn) {
    struct Case {
        const char* what;
        void (*fn)();
        const char* fault;  // null: nothing to report
    };
    const Case cases[] = {
        {"clean", &Clean, nullptr},
        {"x87 control word reset", &ResetsX87, "x87 control word 0x37f, the host set 0x7f"},
        {"direction flag left set", &LeavesDirectionFlagSet, "returned with the direction flag set"},
        {"x87 register left in use", &LeavesAnX87Register, "x87 register stack not empty on return"},
        {"flush-to-zero cleared", &ClearsFlushToZero, "MXCSR 0x1f80, the host set 0x9f80"},
        {"denormals-are-zero set", &SetsDenormalsAreZero, "MXCSR 0x9fc0, the host set 0x9f80"},
        {"inexact arithmetic", &SetsInexactOnly, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dbl::EnterPlugin("test entry", reinterpret_cast<void*>(c.fn));
        const auto faults = TakeFaults();
        if (c.fault)
            EXPECT_THAT(faults, ElementsAre(HasSubstr(std::string("test entry: ") + c.fault)));
        else
            EXPECT_THAT(faults, testing::IsEmpty());
    }
}

TEST_F(DoubleTest, HostCallsAreCheckedForTheStateToo) {
    dbl::EnterPlugin("test entry", reinterpret_cast<void*>(&CallsTheHostWithTheDirectionFlagSet));
    EXPECT_THAT(TakeFaults(), ElementsAre("HostSetLoadContext: called with the direction flag set"));
}

// The host's text call made in a state the host never gives, then that state put back: one
// fault naming the call, and the double's own code, which runs in its own state, still records
// the call exactly. The floats go as their bits, so that the stand-ins use no float register.
constexpr char kStateLine[] = "a line drawn in a foreign state";
constexpr std::uint32_t kStateFloats[4] = {0x3FC00000, 0x40100000, 0x3F000000, 0x3F400000};  // 1.5 2.25 0.5 0.75
const std::uint16_t kOtherControlWord = 0x037F;  // 64-bit precision, as a fresh x87 starts
const std::uint32_t kOtherMxcsr = 0x7F80;        // rounds toward zero, no flush-to-zero
// The state the call handed back: EFLAGS, the x87 control word and MXCSR.
std::uint32_t gFlagsAfter, gMxcsrAfter;
std::uint16_t gControlWordAfter;
void DrawStateLine() {
    reinterpret_cast<void (*)(const char*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, int, int)>(
        0x5443A0)(kStateLine, kStateFloats[0], kStateFloats[1], kStateFloats[2], kStateFloats[3], 3, 4);
    asm volatile("pushfl\n\tpopl %0\n\tfnstcw %1\n\tstmxcsr %2"
                 : "=m"(gFlagsAfter), "=m"(gControlWordAfter), "=m"(gMxcsrAfter)::"memory");
}
void DrawsWithTheDirectionFlagSet() {
    asm volatile("std" ::: "memory");
    DrawStateLine();
    asm volatile("cld" ::: "memory");
}
void DrawsWithAnotherX87ControlWord() {
    asm volatile("fldcw %0" ::"m"(kOtherControlWord) : "memory");
    DrawStateLine();
    asm volatile("fldcw %0" ::"m"(dbl::kHostX87ControlWord) : "memory");
}
void DrawsWithAFullX87Stack() {
    asm volatile("fld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1\n\tfld1" ::: "memory");
    DrawStateLine();
    asm volatile(
        "ffree %%st(0)\n\tffree %%st(1)\n\tffree %%st(2)\n\tffree %%st(3)\n\t"
        "ffree %%st(4)\n\tffree %%st(5)\n\tffree %%st(6)\n\tffree %%st(7)" ::
            : "memory");
}
void DrawsWithOtherMxcsrControlBits() {
    asm volatile("ldmxcsr %0" ::"m"(kOtherMxcsr) : "memory");
    DrawStateLine();
    asm volatile("ldmxcsr %0" ::"m"(dbl::kHostMxcsr) : "memory");
}

// The state the double's implementation of the text call ran in, noted by a wrapper around it.
struct StateSeen {
    std::uint32_t flags, env[7], mxcsr;
    std::uint16_t controlWord;
} gImplState;
void (*gDrawLineImpl)(const char*, float, float, float, float, int, int);
void NotingDrawLine(const char* text, float x, float y, float sx, float sy, int i0, int i1) {
    asm volatile("pushfl\n\tpopl %0\n\tfnstcw %1\n\tfnstenv %2\n\tfldenv %2\n\tstmxcsr %3"
                 : "=m"(gImplState.flags), "=m"(gImplState.controlWord), "=m"(gImplState.env), "=m"(gImplState.mxcsr)
                 :
                 : "memory");
    gDrawLineImpl(text, x, y, sx, sy, i0, i1);
}

TEST_F(DoubleTest, AHostCallInAForeignStateIsOneFaultNamingTheCall) {
    const std::uint32_t index = dbl::StubIndex("HostDrawText");
    std::uint32_t count = 0;
    const dbl::StubSpec spec = dbl::Stubs(count)[index];
    gDrawLineImpl = reinterpret_cast<decltype(gDrawLineImpl)>(spec.impl);
    dbl::SetStubImpl(index, reinterpret_cast<void*>(&NotingDrawLine), spec.popBytes);
    struct PutBack {
        std::uint32_t index;
        dbl::StubSpec spec;
        ~PutBack() { dbl::SetStubImpl(index, spec.impl, spec.popBytes); }
    } putBack{index, spec};

    struct Case {
        const char* what;
        void (*fn)();
        const char* fault;
        std::uint16_t controlWord;  // what the caller has after the call: its own control words
        std::uint32_t mxcsr;
    };
    const Case cases[] = {
        {"direction flag", &DrawsWithTheDirectionFlagSet, "HostDrawText: called with the direction flag set",
         dbl::kHostX87ControlWord, dbl::kHostMxcsr},
        {"x87 control word", &DrawsWithAnotherX87ControlWord, "HostDrawText: called with another x87 control word",
         kOtherControlWord, dbl::kHostMxcsr},
        {"x87 registers", &DrawsWithAFullX87Stack, "HostDrawText: called with x87 registers in use",
         dbl::kHostX87ControlWord, dbl::kHostMxcsr},
        {"MXCSR", &DrawsWithOtherMxcsrControlBits, "HostDrawText: called with other MXCSR control bits",
         dbl::kHostX87ControlWord, kOtherMxcsr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w().calls.clear();
        dbl::EnterPlugin("test entry", reinterpret_cast<void*>(c.fn));
        EXPECT_THAT(TakeFaults(), ElementsAre(c.fault));
        EXPECT_EQ(gFlagsAfter & 0x400u, 0u) << "the direction flag comes back clear";
        EXPECT_EQ(gControlWordAfter, c.controlWord);
        EXPECT_EQ(gMxcsrAfter & ~0x3Fu, c.mxcsr);
        // The implementation ran in the state the host gives, whatever the caller's was.
        EXPECT_EQ(gImplState.flags & 0x400u, 0u);
        EXPECT_EQ(gImplState.controlWord, dbl::kHostX87ControlWord);
        EXPECT_EQ(gImplState.env[2] & 0xFFFFu, 0xFFFFu) << "an empty x87 stack";
        EXPECT_EQ(gImplState.mxcsr & ~0x3Fu, dbl::kHostMxcsr);
        const auto drawn = w().CallsOf("HostDrawText");
        ASSERT_EQ(drawn.size(), 1u);
        ASSERT_EQ(drawn[0].args.size(), 7u);
        EXPECT_EQ(drawn[0].args[0].s, kStateLine);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(qtest::Bits(drawn[0].args[1 + i].f), kStateFloats[i]) << "float " << i;
        EXPECT_EQ(drawn[0].args[5].i, 3);
        EXPECT_EQ(drawn[0].args[6].i, 4);
    }
}

TEST_F(DoubleTest, ACrashFailsOnlyItsTestWithTheAddressAndTheLastHostCall) {
    dbl::EnterPlugin("test entry", reinterpret_cast<void*>(&WritesThroughNull));
    auto faults = TakeFaults();
    ASSERT_THAT(faults, SizeIs(1));
    EXPECT_THAT(faults[0], HasSubstr("crash: exception 0xc0000005 at "));
    EXPECT_THAT(faults[0], HasSubstr("writing 0"));
    EXPECT_THAT(faults[0], HasSubstr("last host call: none"));

    dbl::EnterPlugin("test entry", reinterpret_cast<void*>(&CallsAHostFunctionThenCrashes));
    faults = TakeFaults();
    ASSERT_THAT(faults, SizeIs(1));
    EXPECT_THAT(faults[0], HasSubstr("writing 0x5455ae (host image)"));
    EXPECT_THAT(faults[0], HasSubstr("last host call: HostSetLoadContext"));

    // The double's own code goes on with the direction flag clear, as its compiler assumes.
    dbl::EnterPlugin("test entry", reinterpret_cast<void*>(&SetsTheDirectionFlagThenCrashes));
    std::uint32_t flags = 0;
    asm volatile("pushfl\n\tpopl %0" : "=r"(flags));
    EXPECT_EQ(flags & 0x400u, 0u) << "the direction flag is still set after the crash";
    faults = TakeFaults();
    ASSERT_THAT(faults, SizeIs(1));
    EXPECT_THAT(faults[0], HasSubstr("writing 0"));
    // The double goes on: the plug-in still installs and runs frames.
    InstallOrFail();
    dbl::RunFrame();
    EXPECT_EQ(w().CountOf("HostFrameFunction"), 1u);
}

// Frame functions that break the order: a host call first, or the host's frame work twice.
void DBL_THISCALL SetsTheLoadContextFirst(void* frame) {
    reinterpret_cast<void (*)(std::uint32_t)>(0x5CA4C0)(7);  // HostSetLoadContext
    reinterpret_cast<void(DBL_THISCALL*)(void*)>(0x4E1150)(frame);
}
void DBL_THISCALL CallsTheFrameWorkTwice(void* frame) {
    reinterpret_cast<void(DBL_THISCALL*)(void*)>(0x4E1150)(frame);
    reinterpret_cast<void(DBL_THISCALL*)(void*)>(0x4E1150)(frame);
}

// Points the host's frame call site at `fn`, as a hook does.
void CallFromTheSite(void(DBL_THISCALL* fn)(void*)) {
    std::uint8_t call[5] = {0xE8};
    const auto rel = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(fn) - (0x5455AE + 5));
    std::memcpy(call + 1, &rel, 4);
    dbl::WriteHost(0x5455AE, call, sizeof call);
}

TEST_F(DoubleTest, EveryFrameMustCallTheHostFrameFunctionOnceAndFirst) {
    // A call site that returns at once: the host's frame work never runs.
    const std::uint8_t ret = 0xC3;
    dbl::WriteHost(0x5455AE, &ret, 1);
    dbl::RunFrame();
    EXPECT_THAT(TakeFaults(), ElementsAre("frame 1: HostFrameFunction called 0 times"));
    CallFromTheSite(&SetsTheLoadContextFirst);
    dbl::RunFrame();
    EXPECT_THAT(
        TakeFaults(),
        ElementsAre("frame 2: HostFrameFunction was not the first call of the frame (after HostSetLoadContext)"));
    CallFromTheSite(&CallsTheFrameWorkTwice);
    dbl::RunFrame();
    EXPECT_THAT(TakeFaults(), ElementsAre("frame 3: HostFrameFunction was not the first call of the frame (after "
                                          "HostFrameFunction)",
                                          "frame 3: HostFrameFunction called 2 times"));
    dbl::WriteFingerprint();
    dbl::RunFrame();
    EXPECT_THAT(TakeFaults(), testing::IsEmpty());
}

// A host function that answers a byte sets AL only: whatever the rest of EAX holds is garbage,
// so a caller that reads the answer as a word gets other upper bytes than zero.
std::uint32_t gWordRead;
void ReadsAByteAnswerAsAWord() {
    gWordRead = reinterpret_cast<std::uint32_t(DBL_THISCALL*)(void*, const char*)>(0x42C200)(  // HostPackRegistryIndex
        reinterpret_cast<void*>(dbl::addr::kPackRegistry), "no such pack");
}

TEST_F(DoubleTest, AByteAnswerLeavesTheUpperBytesOfEaxAsGarbage) {
    dbl::EnterPlugin("test entry", reinterpret_cast<void*>(&ReadsAByteAnswerAsAWord));
    EXPECT_THAT(TakeFaults(), testing::IsEmpty());
    EXPECT_EQ(gWordRead & 0xFFu, 0xFFu) << "the byte itself: no pack of that name";
    EXPECT_NE(gWordRead & 0xFFFFFF00u, 0u) << "EAX above AL was cleared";
    const auto calls = w().CallsOf("HostPackRegistryIndex");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].result.i, 0xFF) << "the record holds the byte the host answered";
}

TEST_F(DoubleTest, HostImageIsProtectedAsALoadedImage) {
    EXPECT_EQ(dbl::HostProtection(0x400000), static_cast<DWORD>(PAGE_READONLY));
    EXPECT_EQ(dbl::HostProtection(0x5455AE), static_cast<DWORD>(PAGE_EXECUTE_READ));
    EXPECT_EQ(dbl::HostProtection(0x4E1150), static_cast<DWORD>(PAGE_EXECUTE_READ));
    EXPECT_EQ(dbl::HostProtection(0x63BC93), static_cast<DWORD>(PAGE_READONLY));
    // Data pages are writable; the system reports an image page not yet written as write-copy.
    for (std::uintptr_t data : {0x789490u, 0x6E5968u, 0x757608u})
        EXPECT_THAT(dbl::HostProtection(data),
                    testing::AnyOf(static_cast<DWORD>(PAGE_READWRITE), static_cast<DWORD>(PAGE_WRITECOPY)))
            << std::hex << data;
}

// The conversion rules of Windows for the system's ANSI code page, which Wine does not enforce.
TEST_F(DoubleTest, WideCharToMultiByteFollowsTheRulesOfTheCodePageInForce) {
    using Fn = int(WINAPI*)(UINT, DWORD, LPCWSTR, int, LPSTR, int, LPCSTR, LPBOOL);
    const auto convert = reinterpret_cast<Fn>(dbl::ReplacementFor("WideCharToMultiByte"));
    ASSERT_NE(convert, nullptr);
    char out[32];
    BOOL used = FALSE;
    struct Case {
        UINT acp;
        DWORD flags;
        bool withUsedDefault;
        const wchar_t* text;
        int result;  // 0: fails with `error`
        DWORD error;
        bool usedDefault;
    };
    const Case cases[] = {
        {1252, WC_NO_BEST_FIT_CHARS, true, L"abc", 4, 0, false},
        {1252, WC_NO_BEST_FIT_CHARS, true, L"\u00e9", 2, 0, false},
        {1252, WC_NO_BEST_FIT_CHARS, true, L"\u4e2d", 2, 0, true},
        {1252, WC_ERR_INVALID_CHARS, false, L"abc", 0, ERROR_INVALID_FLAGS, false},
        {65001, WC_NO_BEST_FIT_CHARS, true, L"abc", 0, ERROR_INVALID_FLAGS, false},
        {65001, 0, true, L"abc", 0, ERROR_INVALID_PARAMETER, false},
        {65001, WC_ERR_INVALID_CHARS, false, L"abc", 4, 0, false},
        {65001, WC_ERR_INVALID_CHARS, false, L"\u4e2d", 4, 0, false},
        {65001, WC_ERR_INVALID_CHARS, false, L"\U0001F600", 5, 0, false},
        {65001, WC_ERR_INVALID_CHARS, false,
         L"a\xD800"
         L"b",
         0, ERROR_NO_UNICODE_TRANSLATION, false},
        {65001, WC_ERR_INVALID_CHARS, false, L"\xDC00", 0, ERROR_NO_UNICODE_TRANSLATION, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.acp) + " flags " + std::to_string(c.flags) + " " + dbl::Narrow(c.text));
        imports().ansiCodePage = c.acp;
        used = FALSE;
        SetLastError(0);
        const int n =
            convert(CP_ACP, c.flags, c.text, -1, out, sizeof out, nullptr, c.withUsedDefault ? &used : nullptr);
        EXPECT_EQ(n, c.result);
        if (c.result == 0) {
            EXPECT_EQ(GetLastError(), c.error);
        } else if (c.withUsedDefault) {
            EXPECT_EQ(used != FALSE, c.usedDefault);
        }
    }
}

}  // namespace
