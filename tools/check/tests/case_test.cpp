// Partners found whatever the case of their letters, beyond ASCII too, as Windows' file systems
// find them: one table of pairs that must match and names that must not, through the core and
// through the tool on a real folder (natively, and as the .exe under Wine, where the system is
// also asked); under Wine, the table against the system's RtlUpcaseUnicodeChar on every unit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/check/core/core.h"
#include "tools/common/text.h"
#include "kit/qelkit.h"
#include "tests/common/test_folder.h"
#include "tools/check/tests/run_tool.h"
#include "tools/check/core/upcase.h"

#ifdef _WIN32
#include <windows.h>
extern "C" WCHAR NTAPI RtlUpcaseUnicodeChar(WCHAR c);
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

struct Row {
    const char* mdl;  // UTF-8
    const char* tex;
    bool match;
};
const Row kRows[] = {
    {"\xc3\x89\x62\xc3\xa8ne.mdl", "\xc3\xa9\x62\xc3\xa8ne.tex", true},      // Ébène / ébène
    {"\xc3\xa9t\xc3\xa9.MDL", "\xc3\x89T\xc3\x89.TEX", true},                // été / ÉTÉ
    {"\xce\xa3\xce\xbf\xcf\x86.mdl", "\xcf\x83\xce\xbf\xcf\x86.tex", true},  // Σοφ / σοφ
    {"\xd0\x96\xd1\x83\xd0\xba.mdl", "\xd0\xb6\xd1\x83\xd0\xba.tex", true},  // Жук / жук
    {"\xef\xbc\xa1.mdl", "\xef\xbd\x81.tex", true},                          // fullwidth Ａ / ａ
    {"\xf0\x9f\x90\xba.mdl", "\xf0\x9f\x90\xba.TEX", true},                  // outside the BMP, same units
    // The table maps the final sigma to itself, not to Σ.
    {"\xce\xa3.mdl", "\xcf\x82.tex", false},
    // No mapping to two units, none to or from the dotless and dotted i, no normalisation.
    {"stra\xc3\x9f"
     "e.mdl",
     "STRASSE.tex", false},
    {"\xc4\xb1.mdl", "I.tex", false},
    {"i.mdl", "\xc4\xb0.tex", false},
    {"\xc3\xa9.mdl", "e\xcc\x81.tex", false},  // é composed / e and a combining accent
    {"e.mdl", "\xc3\xa9.tex", false},
    // A byte that is not UTF-8 equals only itself.
    {"\xff"
     "a.mdl",
     "\xff"
     "A.tex",
     true},
    {"\xe9.mdl", "\xc3\x89.tex", false},
};

[[maybe_unused]] bool ValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        const std::size_t n = qeltext::Utf8Sequence(s, i, cp);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

TEST(CaseBeyondAscii, PartnersAsTheFileSystemsTableFindsThem) {
    for (const Row& row : kRows) {
        std::vector<qelcheck::DirEntry> entries = {{row.mdl, true}, {row.tex, true}};
        qelcheck::SortEntries(entries);
        const std::vector<qelcheck::PairNames> pairs = qelcheck::PlanPairs(entries);
        ASSERT_EQ(pairs.size(), 1u) << row.mdl;
        EXPECT_EQ(pairs[0].havePartner, row.match) << row.mdl << " / " << row.tex;
        if (row.match) {
            EXPECT_EQ(pairs[0].texName, row.tex);
        }
        std::string found;
        EXPECT_EQ(qelcheck::FindInSnapshot(entries, pairs[0].wantedTex, found), row.match) << row.mdl;
    }
}

TEST(CaseBeyondAscii, TheToolPairsThemInAFolder) {
    qtest::TestFolder folder;
    ASSERT_EQ(folder.Make("qelcheck-case"), "");
    const fs::path root = folder.path();
    const qelkit::Image mdl = qelkit::BuildMdl(qelkit::MdlSpec{}).bytes;
    const qelkit::Image tex = qelkit::BuildTex(qelkit::TexSpec{}).bytes;
    int k = 0;
    for (const Row& row : kRows) {
#ifdef _WIN32
        // Names that are not UTF-8 cannot be made on Windows.
        if (!ValidUtf8(row.mdl) || !ValidUtf8(row.tex)) continue;
#endif
        const fs::path dir = root / std::to_string(k++);
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / fs::u8path(row.mdl), std::ios::binary)
            .write(reinterpret_cast<const char*>(mdl.data()), static_cast<std::streamsize>(mdl.size()));
        std::ofstream(dir / fs::u8path(row.tex), std::ios::binary)
            .write(reinterpret_cast<const char*>(tex.data()), static_cast<std::streamsize>(tex.size()));
        const RunResult r = RunTool({"--json", dir.u8string()});
        EXPECT_EQ(r.status, row.match ? 0 : 1) << row.mdl << "\n" << r.out << r.err;
        const std::string partner =
            "\"partner\":" + qelcheck::JsonString(qelcheck::JoinForDisplay(dir.u8string(), row.tex));
        EXPECT_EQ(r.out.find(partner) != std::string::npos, row.match) << r.out;
    }
}

#ifdef _WIN32
TEST(CaseBeyondAscii, TheTableIsTheSystemsOnEveryUnit) {
    int differ = 0;
    for (unsigned u = 0; u < 0x10000; ++u) {
        const auto want = static_cast<char16_t>(RtlUpcaseUnicodeChar(static_cast<WCHAR>(u)));
        const char16_t got = qelcheck::UpcaseUnit(static_cast<char16_t>(u));
        if (got != want && ++differ <= 10) ADD_FAILURE() << "unit " << std::hex << u << ": " << got << " != " << want;
    }
    EXPECT_EQ(differ, 0);
}
#endif

}  // namespace
