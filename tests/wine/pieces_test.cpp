// FileBuffer, Report, Scan and the pair paths, compiled from the plug-in's own sources into this test with
// their Windows calls routed through the double's import replacements: the same faults,
// counters and recorded arguments apply as inside the plug-in, and each piece can be called
// directly, without a key press.

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tests/wine/fixture.h"
#include "double/imports.h"
#include "tests/wine/menu_helpers.h"

#define STRSAFE_NO_DEPRECATE
#include <strsafe.h>

// The double's replacement for the import `name`, typed like the system function.
template <typename Fn>
Fn Replaced(const char* name) {
    const Fn fn = dbl::ReplacementFor<Fn>(name);
    if (fn == nullptr) std::abort();
    return fn;
}

#define CreateFileW Replaced<decltype(&::CreateFileW)>("CreateFileW")
#define GetFileSizeEx Replaced<decltype(&::GetFileSizeEx)>("GetFileSizeEx")
#define HeapAlloc Replaced<decltype(&::HeapAlloc)>("HeapAlloc")
#define HeapFree Replaced<decltype(&::HeapFree)>("HeapFree")
#define ReadFile Replaced<decltype(&::ReadFile)>("ReadFile")
#define WriteFile Replaced<decltype(&::WriteFile)>("WriteFile")
#define CloseHandle Replaced<decltype(&::CloseHandle)>("CloseHandle")
#define OutputDebugStringA Replaced<decltype(&::OutputDebugStringA)>("OutputDebugStringA")
#define FindFirstFileW Replaced<decltype(&::FindFirstFileW)>("FindFirstFileW")
#define FindNextFileW Replaced<decltype(&::FindNextFileW)>("FindNextFileW")
#define FindClose Replaced<decltype(&::FindClose)>("FindClose")

// With the plug-in's state: this test's own copy of it.
#include "plugin/state.cpp"
#include "library/file_buffer.cpp"
#include "library/scan.cpp"
#include "menu/report.cpp"
#include "spawn/pair_paths.cpp"

#undef CreateFileW
#undef GetFileSizeEx
#undef HeapAlloc
#undef HeapFree
#undef ReadFile
#undef WriteFile
#undef CloseHandle
#undef OutputDebugStringA
#undef FindFirstFileW
#undef FindNextFileW
#undef FindClose

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class PiecesTest : public qtest::PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        if (HasFatalFailure()) return;
        SetModModelsDir(ModModels());
        std::strcpy(gStatusLine, kInitialStatusLine);
        gEntryCount = 0;
    }
    void TearDown() override {
        EXPECT_EQ(imports().openHandles, 0) << "a file handle was left open";
        EXPECT_EQ(imports().foreignCloses, 0u);
        PluginTest::TearDown();
    }
    static void SetModModelsDir(const std::wstring& path) {
        ASSERT_LT(path.size(), 260u);
        std::wcscpy(gModModelsDir, path.c_str());
    }
    std::wstring File(const wchar_t* name) { return dir + L"\\" + name; }
    std::wstring Log() { return dir + L"\\Quenmarl.log"; }
};

// ---- FileBuffer -------------------------------------------------------------------------

// Only an empty file is too small: a single byte is a file like any other.
TEST_F(PiecesTest, FileBufferReadsTheWholeFileAndNothingMore) {
    for (const std::string& bytes : {std::string("MDL\0\x01\xff tail", 11), std::string("\x7f")}) {
        SCOPED_TRACE(bytes.size());
        qtest::WriteFileBytes(File(L"a.mdl"), bytes);
        dbl::Imports& im = imports();
        im.heapAllocSizes.clear();
        im.heapFrees = 0;
        im.createFileCalls = im.readFileCalls = 0;
        im.createFileAccess.clear();
        im.createFileShare.clear();
        im.createFileDisposition.clear();
        im.createFileFlags.clear();
        {
            FileBuffer b;
            ASSERT_TRUE(b.Read(File(L"a.mdl").c_str()));
            EXPECT_EQ(b.size, bytes.size());
            ASSERT_NE(b.data, nullptr);
            EXPECT_EQ(std::memcmp(b.data, bytes.data(), bytes.size()), 0);
            EXPECT_THAT(imports().heapAllocSizes, ElementsAre(bytes.size())) << "no terminator or extra bytes";
            EXPECT_EQ(imports().heapFrees, 0u);
        }
        EXPECT_EQ(imports().heapFrees, 1u);
        ASSERT_EQ(imports().createFileCalls, 1u);
        EXPECT_EQ(imports().createFileAccess[0], static_cast<DWORD>(GENERIC_READ));
        EXPECT_EQ(imports().createFileShare[0], static_cast<DWORD>(FILE_SHARE_READ));
        EXPECT_EQ(imports().createFileDisposition[0], static_cast<DWORD>(OPEN_EXISTING));
        EXPECT_EQ(imports().createFileFlags[0], 0x08000080u);
        EXPECT_EQ(imports().readFileCalls, 1u);
    }
}

TEST_F(PiecesTest, FileBufferReadsExactly32MiBAndRefusesOneByteMoreWithoutAllocating) {
    std::string big(kMaxFileBufferSize, '\0');
    for (std::uint32_t i = 0; i < kMaxFileBufferSize; i += 4093) big[i] = static_cast<char>(i * 7 + 1);
    big.back() = 'Z';
    qtest::WriteFileBytes(File(L"max.tex"), big);
    {
        FileBuffer b;
        ASSERT_TRUE(b.Read(File(L"max.tex").c_str()));
        EXPECT_EQ(b.size, kMaxFileBufferSize);
        EXPECT_EQ(std::memcmp(b.data, big.data(), kMaxFileBufferSize), 0);
    }
    imports().heapAllocSizes.clear();
    big.push_back('!');
    qtest::WriteFileBytes(File(L"over.tex"), big);
    FileBuffer over;
    EXPECT_FALSE(over.Read(File(L"over.tex").c_str()));
    EXPECT_EQ(over.data, nullptr);
    EXPECT_EQ(over.size, 0u);
    EXPECT_THAT(imports().heapAllocSizes, IsEmpty());
}

// Failures before any allocation: the object stays as it was and nothing is allocated.
TEST_F(PiecesTest, FileBufferRefusesWithoutAllocating) {
    qtest::WriteFileBytes(File(L"empty.mdl"), {});
    qtest::WriteFileBytes(File(L"small.mdl"), "abc");
    std::filesystem::create_directories(dir + L"\\folder.mdl");
    struct Case {
        const char* what;
        const wchar_t* name;
        long long reportedSize;  // -1: the real size
        bool sizeQueryFails;
    };
    // In the last two rows the reported size needs more than 32 bits. Cut to 32 bits, 0x100000001
    // would become 1 and pass as a small file, so the limit has to be compared with the full
    // 64-bit size.
    const Case cases[] = {
        {"empty file", L"empty.mdl", -1, false},
        {"missing file", L"missing.mdl", -1, false},
        {"a folder", L"folder.mdl", -1, false},
        {"size query fails", L"small.mdl", -1, true},
        {"4 GiB + 1 is not cut to 1", L"small.mdl", 0x100000001LL, false},
        {"exactly 4 GiB is not cut to 0", L"small.mdl", 0x100000000LL, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        imports().heapAllocSizes.clear();
        imports().heapFrees = 0;
        imports().readFileCalls = 0;
        imports().fileSizeOverride = c.reportedSize;
        // `count` is the number of coming calls that fail. Writing 0 for the other cases keeps a
        // fault from carrying over.
        imports().getFileSize.count = c.sizeQueryFails ? 1 : 0;
        {
            FileBuffer b;
            EXPECT_FALSE(b.Read(File(c.name).c_str()));
            EXPECT_EQ(b.data, nullptr);
            EXPECT_EQ(b.size, 0u);
            EXPECT_EQ(imports().openHandles, 0);
        }
        EXPECT_THAT(imports().heapAllocSizes, IsEmpty());
        EXPECT_EQ(imports().readFileCalls, 0u);
        EXPECT_EQ(imports().heapFrees, 0u) << "nothing to free";
    }
    imports().fileSizeOverride = -1;
}

TEST_F(PiecesTest, FileBufferFailedAllocationLeavesNothingToFree) {
    qtest::WriteFileBytes(File(L"a.mdl"), "abcdef");
    imports().heapAlloc.count = 1;
    {
        FileBuffer b;
        EXPECT_FALSE(b.Read(File(L"a.mdl").c_str()));
        EXPECT_EQ(b.data, nullptr);
        EXPECT_EQ(b.size, 0u);
        EXPECT_EQ(imports().openHandles, 0);
        EXPECT_EQ(imports().readFileCalls, 0u);
    }
    // The double records the requested size even for the allocation it fails, so the 6 shows that
    // the failure came from HeapAlloc and not from an earlier step.
    EXPECT_THAT(imports().heapAllocSizes, ElementsAre(6u));
    EXPECT_EQ(imports().heapFrees, 0u);
}

TEST_F(PiecesTest, FileBufferShortOrFailedReadFailsAndTheDestructorStillFrees) {
    qtest::WriteFileBytes(File(L"a.mdl"), "abcdef");
    for (bool readFails : {false, true}) {
        SCOPED_TRACE(readFails ? "ReadFile fails" : "one byte short");
        imports().heapFrees = 0;
        imports().readFileCalls = 0;
        if (readFails)
            imports().readFile.count = 1;
        else
            imports().shortReadBy = 1;
        {
            FileBuffer b;
            EXPECT_FALSE(b.Read(File(L"a.mdl").c_str()));
            // After a failed read the buffer is still held and only the size is 0. A caller must
            // therefore go by the result of Read, not by `data`, while the destructor has to go by
            // `data`, or the buffer would leak.
            EXPECT_NE(b.data, nullptr);
            EXPECT_EQ(b.size, 0u);
            EXPECT_EQ(imports().openHandles, 0);
            EXPECT_EQ(imports().readFileCalls, 1u) << "no second attempt";
            EXPECT_EQ(imports().heapFrees, 0u);
        }
        EXPECT_EQ(imports().heapFrees, 1u);
    }
}

TEST_F(PiecesTest, FileBufferSharesReadingOnly) {
    qtest::WriteFileBytes(File(L"a.mdl"), "abc");
    struct Holder {
        const char* what;
        DWORD access, share;
        bool reads;
    };
    const Holder holders[] = {
        {"a writer that shares everything", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        {"a reader that shares nothing", GENERIC_READ, 0, false},
        {"a reader that shares reading", GENERIC_READ, FILE_SHARE_READ, true},
    };
    for (const Holder& h : holders) {
        SCOPED_TRACE(h.what);
        HANDLE other = ::CreateFileW(File(L"a.mdl").c_str(), h.access, h.share, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(other, INVALID_HANDLE_VALUE);
        FileBuffer b;
        EXPECT_EQ(b.Read(File(L"a.mdl").c_str()), h.reads);
        ::CloseHandle(other);
    }
    // While a read is not in progress nothing is held: a writer can open the file again.
    HANDLE writer = ::CreateFileW(File(L"a.mdl").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(writer, INVALID_HANDLE_VALUE);
    ::CloseHandle(writer);
}

TEST_F(PiecesTest, FileBufferNeverReadFreesNothing) {
    { FileBuffer b; }
    EXPECT_EQ(imports().heapFrees, 0u);
}

// ---- Report -----------------------------------------------------------------------------

TEST_F(PiecesTest, ReportKeepsAtMost159BytesEverywhere) {
    struct Case {
        std::size_t length, kept;
    };
    // 159 bytes and a terminator fill 160, so 159 is kept whole and 160 loses its last byte. The
    // text runs from '!' to 'z' and repeats after 90 characters, which keeps it printable. The
    // empty message still writes a line end to the log.
    const Case cases[] = {{159, 159}, {160, 159}, {300, 159}, {0, 0}, {1, 1}};
    std::string log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string message;
        for (std::size_t i = 0; i < c.length; ++i) message += static_cast<char>('!' + i % 90);
        const std::string kept = message.substr(0, c.kept);
        Report(message.c_str());
        EXPECT_EQ(std::string(gStatusLine), kept);
        ASSERT_FALSE(imports().debug.empty());
        EXPECT_EQ(imports().debug.back(), kept) << "no prefix, no line end";
        log += kept + "\r\n";
        EXPECT_EQ(qtest::ReadFileBytes(Log()), log);
    }
    EXPECT_EQ(imports().debug.size(), 5u);
    ASSERT_EQ(imports().createFileCalls, 5u);
    // The path is recorded as Report built it, before Windows resolves the "..".
    EXPECT_EQ(imports().createFilePaths[0], ModModels() + L"\\..\\Quenmarl.log");
    EXPECT_EQ(imports().createFileAccess[0], static_cast<DWORD>(FILE_APPEND_DATA));
    EXPECT_EQ(imports().createFileShare[0], static_cast<DWORD>(FILE_SHARE_READ));
    EXPECT_EQ(imports().createFileDisposition[0], static_cast<DWORD>(OPEN_ALWAYS));
    EXPECT_EQ(imports().createFileFlags[0], static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
}

TEST_F(PiecesTest, ReportReadsNoMoreThan160BytesOfTheMessage) {
    // 160 unterminated bytes right before a page that cannot be read.
    auto* pages = static_cast<char*>(VirtualAlloc(nullptr, 0x2000, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(pages, nullptr);
    DWORD old = 0;
    ASSERT_TRUE(VirtualProtect(pages + 0x1000, 0x1000, PAGE_NOACCESS, &old));
    // The message fills the last 160 bytes of the readable page and has no terminator. Reading a
    // 161st byte in search of one would touch the protected page and crash the test.
    char* message = pages + 0x1000 - 160;
    std::memset(message, 'm', 160);
    Report(message);
    EXPECT_EQ(std::string(gStatusLine), std::string(159, 'm'));
    VirtualFree(pages, 0, MEM_RELEASE);
}

TEST_F(PiecesTest, ReportCreatesTheLogThenAppendsAfterEarlierRuns) {
    Report("first");
    EXPECT_EQ(qtest::ReadFileBytes(Log()), "first\r\n");
    qtest::WriteFileBytes(Log(), "an earlier run\r\n");
    Report("second");
    Report("third");
    EXPECT_EQ(qtest::ReadFileBytes(Log()), "an earlier run\r\nsecond\r\nthird\r\n");
    EXPECT_FALSE(qtest::FileExists(ModModels())) << "the ModModels folder is never created";
}

TEST_F(PiecesTest, ReportWithAFailedFirstWriteStillEndsTheLine) {
    // The text and the line end are two separate writes. The first fails here and the second is
    // still made, so a message that was lost leaves an empty line and the next one starts on a
    // line of its own.
    imports().writeFile.count = 1;
    Report("lost");
    EXPECT_EQ(qtest::ReadFileBytes(Log()), "\r\n");
    EXPECT_EQ(std::string(gStatusLine), "lost");
}

// A ModModels path of 243 characters makes the log path exactly 259 long.
TEST_F(PiecesTest, ReportLogPathThatDoesNotFitIsNotOpened) {
    // Report appends "\..\Quenmarl.log", 16 characters: 243 + 16 = 259 fits a buffer of 260 with
    // its terminator, 244 + 16 = 260 does not. The folder below is 10 characters shorter than
    // `length` because "\ModModels" is added to it. Only the attempted path is checked, so the
    // folder need not exist.
    for (std::size_t length : {243u, 244u}) {
        SCOPED_TRACE(length);
        std::wstring folder = L"C:\\";
        while (folder.size() < length - 10) folder += L'q';
        SetModModelsDir(folder + L"\\ModModels");
        ASSERT_EQ(std::wcslen(gModModelsDir), length);
        imports().createFilePaths.clear();
        imports().debug.clear();
        Report(length == 243 ? "fits" : "too long");
        EXPECT_EQ(std::string(gStatusLine), length == 243 ? "fits" : "too long");
        EXPECT_EQ(imports().debug.size(), 1u);
        if (length == 243)
            EXPECT_THAT(imports().createFilePaths, ElementsAre(folder + L"\\ModModels\\..\\Quenmarl.log"));
        else
            EXPECT_THAT(imports().createFilePaths, IsEmpty());
    }
}

TEST_F(PiecesTest, ReportWithTheLogHeldElsewhereShowsButDoesNotLog) {
    qtest::WriteFileBytes(Log(), "old\r\n");
    struct Holder {
        const char* what;
        DWORD access, share;
        bool logs;
    };
    const Holder holders[] = {
        {"a writer sharing reading", GENERIC_WRITE, FILE_SHARE_READ, false},
        {"a writer sharing everything", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        {"a reader sharing reading only", GENERIC_READ, FILE_SHARE_READ, false},
        {"a reader sharing writing", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
    };
    std::string expected = "old\r\n";
    for (const Holder& h : holders) {
        SCOPED_TRACE(h.what);
        HANDLE other =
            ::CreateFileW(Log().c_str(), h.access, h.share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(other, INVALID_HANDLE_VALUE);
        const std::string message = std::string("held by ") + h.what;
        Report(message.c_str());
        ::CloseHandle(other);
        EXPECT_EQ(std::string(gStatusLine), message);
        EXPECT_EQ(imports().debug.back(), message);
        if (h.logs) expected += message + "\r\n";
        EXPECT_EQ(qtest::ReadFileBytes(Log()), expected);
    }
}

// ---- Scan -------------------------------------------------------------------------------

TEST_F(PiecesTest, ScanKeepsWholeFileNamesAndCutsOnlyLabels) {
    const std::wstring long120 = std::wstring(116, L'x') + L".MDL";
    qtest::MakeFiles(ModModels(), {long120, L"Wolf~2.mdl", L"\u00e9t\u00e9.mdl"});
    gMdlCount = 0;
    Scan(L".mdl", gMdlCount, true);
    ASSERT_EQ(gMdlCount, 3u);
    ASSERT_EQ(gEntryCount, 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        const std::wstring file = gEntryFiles[i];
        const std::string label = gEntryLabels[i];
        SCOPED_TRACE(dbl::Narrow(file));
        if (file == long120) {
            EXPECT_EQ(label, std::string(95, 'x'));
        } else if (file == L"Wolf~2.mdl") {
            EXPECT_EQ(label, "Wolf?2.mdl");
        } else {
            EXPECT_EQ(file, L"\u00e9t\u00e9.mdl");
            EXPECT_EQ(label, "?t?.mdl");
        }
    }

    // A counting pass leaves the listing alone; a listing pass adds to it until it is full.
    gTexCount = 0;
    Scan(L".tex", gTexCount, false);
    EXPECT_EQ(gTexCount, 0u);
    gEntryCount = kMaxEntries - 1;
    gMdlCount = 0;
    Scan(L".mdl", gMdlCount, true);
    EXPECT_EQ(gMdlCount, 3u);
    EXPECT_EQ(gEntryCount, kMaxEntries);
}

// ---- Pair paths -------------------------------------------------------------------------

// Each buffer is followed by guard units, so that a write past its 260 units shows, for the
// longest model paths that fit and the first that do not.
TEST(PairPaths, FormBothPathsWithinTheCallersBuffers) {
    constexpr wchar_t kUnwritten = 0xBEEF;
    constexpr std::size_t kGuard = 8;
    struct Buffers {
        wchar_t mdl[260];
        wchar_t mdlGuard[kGuard];
        wchar_t tex[260];
        wchar_t texGuard[kGuard];
    };
    static_assert(sizeof(Buffers) == sizeof(wchar_t) * 2 * (260 + kGuard), "the guards follow each buffer");
    const std::wstring folder = L"C:\\Games\\The Game\\ModModels";
    for (std::size_t length = 250; length <= 261; ++length) {
        SCOPED_TRACE(length);
        // The extension in mixed case: only it changes, the base name keeps its case.
        const std::wstring name = std::wstring(length - folder.size() - 1 - 5, L'n') + L"N.MdL";
        const std::wstring mdl = folder + L"\\" + name;
        ASSERT_EQ(mdl.size(), length);
        Buffers b;
        std::fill_n(reinterpret_cast<wchar_t*>(&b), sizeof b / sizeof(wchar_t), kUnwritten);
        const bool formed = FormPairPaths(folder.c_str(), name.c_str(), b.mdl, b.tex);
        EXPECT_EQ(formed, length <= 259);
        for (std::size_t i = 0; i < kGuard; ++i) {
            EXPECT_EQ(b.mdlGuard[i], kUnwritten) << "written past the MDL path's buffer at " << 260 + i;
            EXPECT_EQ(b.texGuard[i], kUnwritten) << "written past the TEX path's buffer at " << 260 + i;
        }
        if (!formed) {
            for (std::size_t i = 0; i < 260; ++i) ASSERT_EQ(b.tex[i], kUnwritten) << "the TEX path's buffer at " << i;
            continue;
        }
        EXPECT_EQ(std::wstring(b.mdl), mdl);
        EXPECT_EQ(std::wstring(b.tex), mdl.substr(0, length - 4) + L".tex");
        for (std::size_t i = length + 1; i < 260; ++i)
            ASSERT_EQ(b.tex[i], kUnwritten) << "the TEX path's buffer at " << i;
    }
}

}  // namespace
