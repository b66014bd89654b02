// The game-build check on executables that the kit writes: the supported build, one file per
// failing check, truncated, damaged and non-PE files, and the command line around it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tools/check/check.h"
#ifndef _WIN32
#include <nlohmann/json.hpp>
#endif
#include "tests/common/test_folder.h"
#include "tools/check/tests/run_tool.h"
#include "tools/check/game/game.h"
#include "kit/game_exe.h"

namespace fs = std::filesystem;
using qelcheck::GameCheck;
using qelcheck::GameProblem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Writes v lowest byte first, as PE headers store their numbers: 0x00300000 becomes 00 00 30 00.
// An offset outside the buffer makes at() throw, so a wrong layout offset fails the case instead
// of writing past the file.
void Put32(Bytes& b, std::uint32_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}

std::string Sentence(const qelcheck::GameReport& r) {
    char text[qelcheck::kGameTextMax];
    const std::size_t n = qelcheck::FormatGameReport(r, text, sizeof text);
    EXPECT_LT(n, sizeof text);
    return text;
}

qelcheck::GameReport Check(const Bytes& b) { return qelcheck::CheckGameImage(b.data(), b.size()); }

struct Case {
    const char* name;
    // A function instead of the bytes: a file is built when a test asks for it, and the table
    // stays small although one case is over two megabytes long.
    std::function<Bytes()> make;
    GameCheck failed;
    GameProblem problem;
    // Each part must occur somewhere in the sentence, in no set order. An empty list leaves the
    // wording unchecked, as in the rows on the order of the checks.
    std::vector<std::string> says;  // parts of the sentence
};

// Changes the description before the kit builds the file, whereas Edit overwrites bytes in the
// finished one.
Bytes Spec(const std::function<void(qelkit::GameExeSpec&)>& change) {
    qelkit::GameExeSpec spec;
    change(spec);
    return qelkit::BuildGameExe(spec).bytes;
}

Bytes Good() { return qelkit::BuildGameExe().bytes; }

// Changes the good file after it was built.
Bytes Edit(const std::function<void(Bytes&, const qelkit::GameExeLayout&)>& change) {
    // A fresh file for each call, so one case's damage does not reach the next. The layout
    // describes the file as built; a change that moves bytes does not update it.
    qelkit::GameExe exe = qelkit::BuildGameExe();
    change(exe.bytes, exe.layout);
    return exe.bytes;
}

// Both table tests run through this list, so a row added here is checked for its verdict and, off
// Windows, for its JSON line too. The static table is built at the first call; the files are made
// anew for each run.
const std::vector<Case>& Cases() {
    // clang-format off
    static const std::vector<Case> cases = {
        {"supported", Good, GameCheck::None, GameProblem::None, {"supported build"}},
        {"empty", [] { return Bytes{}; }, GameCheck::Format, GameProblem::TooShort, {"only 0 bytes"}},
        {"shorter than a DOS header", [] { return Bytes(63, 'M'); }, GameCheck::Format, GameProblem::TooShort,
         {"only 63 bytes"}},
        {"an ELF file",
         [] {
             Bytes b(4096, 0);
             b[0] = 0x7F, b[1] = 'E', b[2] = 'L', b[3] = 'F';
             return b;
         },
         GameCheck::Format, GameProblem::NoMz, {"does not start with \"MZ\"", "7F 45 4C 46"}},
        {"a text file", [] { return Bytes(100, 'a'); }, GameCheck::Format, GameProblem::NoMz, {"61 61 61 61"}},
        {"PE offset past the end", [] { return Edit([](Bytes& b, auto&) { Put32(b, 0x3C, 0x10000); }); },
         GameCheck::Format, GameProblem::PeOffsetOutside, {"0x00010000", "past the end"}},
        // An offset that would wrap when the header's length is added to it.
        {"PE offset near 2^32", [] { return Edit([](Bytes& b, auto&) { Put32(b, 0x3C, 0xFFFFFFF8); }); },
         GameCheck::Format, GameProblem::PeOffsetOutside, {"0xFFFFFFF8"}},
        {"a DOS program (no PE signature)", [] { return Edit([](Bytes& b, auto& l) { b[l.peHeader] = 'N'; }); },
         GameCheck::Format, GameProblem::NoPeSignature, {"no \"PE\" signature", "4E 45 00 00"}},
        {"64-bit machine", [] { return Spec([](auto& s) { s.machine = 0x8664; }); }, GameCheck::Format,
         GameProblem::NotI386, {"machine 0x8664"}},
        {"PE32+ optional header", [] { return Spec([](auto& s) { s.optionalMagic = 0x20B; }); }, GameCheck::Format,
         GameProblem::NotPe32, {"magic 0x020B"}},
        {"optional header larger than the file",
         [] { return Edit([](Bytes& b, auto& l) { b[l.peHeader + 20] = 0xFF, b[l.peHeader + 21] = 0xFF; }); },
         GameCheck::Format, GameProblem::OptionalHeaderOutside, {"65535 bytes declared"}},
        {"optional header too short to hold the image size",
         [] { return Edit([](Bytes& b, auto& l) { b[l.peHeader + 20] = 60, b[l.peHeader + 21] = 0; }); },
         GameCheck::Format, GameProblem::OptionalHeaderOutside, {"60 bytes declared"}},
        {"section table past the end",
         [] { return Edit([](Bytes& b, auto& l) { b[l.peHeader + 6] = 0xFF, b[l.peHeader + 7] = 0xFF; }); },
         GameCheck::Format, GameProblem::SectionTableOutside, {"65535 sections"}},
        {"image base", [] { return Spec([](auto& s) { s.imageBase = 0x10000000; }); }, GameCheck::Base,
         GameProblem::ValueDiffers, {"image base 0x10000000"}},
        // The header is the supported build's, so the file itself has been changed.
        {"marker patched", [] { return Spec([](auto& s) { s.marker = "Xorv"; }); }, GameCheck::Marker,
         GameProblem::BytesDiffer, {"the file differs from the supported build (a patched or packed executable): the title marker at "
          "0x0063BC93 (file offset 0x00002093) holds \"Xorv\" (58 6F 72 76), not \"Qorv\""}},
        {"marker of another build", [] { return Spec([](auto& s) { s.marker = "Qorw", s.timeDateStamp = 1; }); },
         GameCheck::Marker, GameProblem::BytesDiffer, {"not the supported build: the title marker", "\"Qorw\"", "(build stamp 0x00000001, image size 0x003D9000;"}},
        {"marker not in the file (packed)", [] { return Spec([](auto& s) { s.markerInFile = false; }); },
         GameCheck::Marker, GameProblem::NoFileData, {"section \".rdata\" but past its data", "patched or packed"}},
        {"no section at the marker",
         [] { return Edit([](Bytes& b, auto& l) { Put32(b, l.sectionTable + 40 + 12, 0x300000); }); },
         GameCheck::Marker, GameProblem::NoSection, {"no section of the file holds"}},
        {"cut inside the last section",
         [] { return Edit([](Bytes& b, auto& l) { b.resize(l.marker + 8); }); }, GameCheck::Format,
         GameProblem::SectionDataOutside, {"truncated", "section \".rdata\" ends at file offset 0x00002400"}},
        // A raw-data pointer that wraps when the section's size is added to it.
        {"section data pointer near 2^32",
         [] { return Edit([](Bytes& b, auto& l) { Put32(b, l.sectionTable + 20, 0xFFFFF800); }); },
         GameCheck::Format, GameProblem::SectionDataOutside, {"\".text\" ends at file offset 0xFFFFFFFF"}},
        // A huge virtual size must not make the bytes after the file data count as the file's.
        {"marker section with a huge virtual size and no data",
         [] {
             return Edit([](Bytes& b, auto& l) {
                 // A section header is 40 bytes long, so sectionTable + 40 is the second one,
                 // .rdata, which holds the marker. Within a header, 8 is the virtual size, 12 the
                 // virtual address, 16 the size of the file data and 20 the pointer to it.
                 Put32(b, l.sectionTable + 40 + 8, 0xFFFFFFFF);
                 Put32(b, l.sectionTable + 40 + 16, 0);
             });
         },
         GameCheck::Marker, GameProblem::NoFileData, {"past its data"}},
        // The section's edges: the marker just past its virtual end, then with only its first byte inside.
        {"marker just past the section's end",
         [] { return Edit([](Bytes& b, auto& l) { Put32(b, l.sectionTable + 40 + 8, 0xC93); }); },
         GameCheck::Marker, GameProblem::NoSection, {}},
        {"marker across the section's end",
         [] { return Edit([](Bytes& b, auto& l) { Put32(b, l.sectionTable + 40 + 8, 0xC94); }); },
         GameCheck::Marker, GameProblem::NoFileData, {}},
        // Some linkers write a virtual size of 0: the section then spans its file data.
        {"marker section without a virtual size",
         [] { return Edit([](Bytes& b, auto& l) { Put32(b, l.sectionTable + 40 + 8, 0); }); }, GameCheck::None,
         GameProblem::None, {"supported build"}},
        // No section holds the marker, the headers do (they are mapped as they stand in the file).
        {"marker in the headers",
         [] {
             return Edit([](Bytes& b, auto& l) {
                 // Moves .rdata to 0x300000, above the marker's relative address 0x23BC93
                 // (0x0063BC93 less the image base 0x00400000), so no section covers the marker
                 // any more.
                 Put32(b, l.sectionTable + 40 + 12, 0x300000);
                 // Offset 60 of the optional header is SizeOfHeaders. 0x23C000 is the next
                 // multiple of 0x1000 above the marker's relative address, so the headers now
                 // reach over it.
                 Put32(b, l.optionalHeader + 60, 0x23C000);
                 // The file must be as long as its headers claim, or the marker would have no
                 // bytes to read; the next case leaves this step out and expects NoFileData.
                 b.resize(0x23C000, 0);
                 for (int k = 0; k < 4; ++k) b[0x23BC93 + k] = static_cast<std::uint8_t>("Qorv"[k]);
             });
         },
         GameCheck::None, GameProblem::None, {"supported build"}},
        {"marker in headers that end before it in the file",
         [] {
             // The same two header changes as above, but the file keeps its length: the marker
             // falls inside the declared headers at offset 0x23BC93, far beyond the last byte.
             return Edit([](Bytes& b, auto& l) {
                 Put32(b, l.sectionTable + 40 + 12, 0x300000);
                 Put32(b, l.optionalHeader + 60, 0x23C000);
             });
         },
         GameCheck::Marker, GameProblem::NoFileData, {"address 0x0063BC93 lies in the file's headers but past the end of the file ("}},
        // A section name that JSON must escape.
        {"marker patched in a section named with a quote and a backslash",
         [] {
             return Edit([](Bytes& b, auto& l) {
                 // The literal gives the eight bytes of a section name: a, quote, b, backslash, c
                 // and three NULs. The escaping itself is tested where
                 // EveryJsonLineParsesAndHoldsItsFields parses the line.
                 for (int k = 0; k < 8; ++k) b[l.sectionTable + 40 + k] = static_cast<std::uint8_t>("a\"b\\c\0\0\0"[k]);
                 // The check has to fail here, because the JSON line of a supported file names no
                 // section.
                 b[l.marker] = 'X';
             });
         },
         GameCheck::Marker, GameProblem::BytesDiffer, {"\"Xorv\""}},
        // The build's stamp alone does not make the header the build's: the image size differs too.
        {"marker of another build with the build's stamp",
         [] { return Spec([](auto& s) { s.marker = "Xorv", s.sizeOfImage = 0x3DA000; }); }, GameCheck::Marker,
         GameProblem::BytesDiffer, {"not the supported build: the title marker"}},
        {"build stamp", [] { return Spec([](auto& s) { s.timeDateStamp = 0x4992F67D; }); }, GameCheck::Stamp,
         GameProblem::ValueDiffers, {"build stamp (TimeDateStamp) 0x4992F67D"}},
        {"image size", [] { return Spec([](auto& s) { s.sizeOfImage = 0x3DA000; }); }, GameCheck::Size,
         GameProblem::ValueDiffers, {"image size (SizeOfImage) 0x003DA000"}},
        {"call redirected", [] { return Spec([](auto& s) { s.callSite = {0xE8, 0, 0, 0, 0}; }); },
         GameCheck::CallSite, GameProblem::BytesDiffer,
         {"differs from the supported build (a patched or packed executable)", "E8 00 00 00 00, not E8 9D BB F9 FF"}},
        {"call replaced by a jump", [] { return Spec([](auto& s) { s.callSite = {0xE9, 0x9D, 0xBB, 0xF9, 0xFF}; }); },
         GameCheck::CallSite, GameProblem::BytesDiffer, {"E9 9D BB F9 FF"}},
        {"call site not in the file", [] { return Spec([](auto& s) { s.callSiteInFile = false; }); },
         GameCheck::CallSite, GameProblem::NoFileData, {"section \".text\" but past its data"}},
        // The order of the checks: the first that fails is the one told.
        {"base before stamp", [] { return Spec([](auto& s) { s.imageBase = 0x800000, s.timeDateStamp = 1; }); },
         GameCheck::Base, GameProblem::ValueDiffers, {}},
        {"marker before stamp", [] { return Spec([](auto& s) { s.marker = "QORV", s.timeDateStamp = 1; }); },
         GameCheck::Marker, GameProblem::BytesDiffer, {}},
        {"stamp before size", [] { return Spec([](auto& s) { s.timeDateStamp = 1, s.sizeOfImage = 1; }); },
         GameCheck::Stamp, GameProblem::ValueDiffers, {}},
        {"size before call site", [] { return Spec([](auto& s) { s.sizeOfImage = 1, s.callSite[0] = 0x90; }); },
         GameCheck::Size, GameProblem::ValueDiffers, {}},
    };
    // clang-format on
    return cases;
}

// Compares the failed check, the kind of problem and the wording for each file. The expectations
// do not stop the loop, so one run shows all the rows that are off, each with its name.
TEST(GameCheck, EachKitFileGetsItsVerdict) {
    for (const Case& c : Cases()) {
        const Bytes b = c.make();
        const qelcheck::GameReport r = Check(b);
        EXPECT_EQ(static_cast<int>(r.failed), static_cast<int>(c.failed))
            << c.name << ": failed check " << qelcheck::GameCheckKey(r.failed) << ", want "
            << qelcheck::GameCheckKey(c.failed);
        EXPECT_EQ(static_cast<int>(r.problem), static_cast<int>(c.problem))
            << c.name << ": problem " << qelcheck::GameProblemKey(r.problem) << ", want "
            << qelcheck::GameProblemKey(c.problem);
        const std::string text = Sentence(r);
        for (const std::string& part : c.says) {
            EXPECT_NE(text.find(part), std::string::npos) << c.name << ": \"" << text << "\" lacks \"" << part << "\"";
        }
    }
}

#ifndef _WIN32
// Every JSON line parses in a strict parser and holds what the documentation promises: the
// sentence, `found` for the problems that have a value, `bytes` only where bytes were read, and
// the section, or the headers, where the address lies.
TEST(GameCheck, EveryJsonLineParsesAndHoldsItsFields) {
    // Call site in no section: its section moved away.
    const Bytes noSection = Edit([](Bytes& b, auto& l) { Put32(b, l.sectionTable + 12, 0x300000); });
    std::vector<std::pair<std::string, Bytes>> files;
    for (const Case& c : Cases()) files.emplace_back(c.name, c.make());
    files.emplace_back("call site in no section", noSection);
    for (const auto& [name, b] : files) {
        const qelcheck::GameReport r = Check(b);
        // The path holds a quote and a backslash, which the line must escape to parse and to give
        // the same path back. The last argument asks for JSON.
        const std::string line = qelcheck::GameLine("we\"ird\\game.exe", r, true);
        nlohmann::json j;
        ASSERT_NO_THROW(j = nlohmann::json::parse(line)) << name << ": " << line;
        EXPECT_EQ(j.at("path"), "we\"ird\\game.exe") << name;
        EXPECT_EQ(j.at("message"), Sentence(r)) << name;
        EXPECT_EQ(j.at("supported"), r.failed == GameCheck::None) << name;
        // The problems whose report carries a number: a differing value, a machine, a magic, an
        // offset, a signature, a declared length or count. For the others, such as TooShort or
        // BytesDiffer, the line must leave found out.
        const bool hasValue =
            r.problem == GameProblem::ValueDiffers || r.problem == GameProblem::NotI386 ||
            r.problem == GameProblem::NotPe32 || r.problem == GameProblem::PeOffsetOutside ||
            r.problem == GameProblem::NoPeSignature || r.problem == GameProblem::OptionalHeaderOutside ||
            r.problem == GameProblem::SectionTableOutside || r.problem == GameProblem::SectionDataOutside;
        EXPECT_EQ(j.contains("found"), hasValue) << name << ": " << line;
        if (hasValue) {
            EXPECT_EQ(j.at("found"), r.found) << name;
        }
        // A report without a failed check may still hold bytes that were read and compared, so
        // byteCount alone does not decide; the JSON then leaves them out.
        EXPECT_EQ(j.contains("bytes"), r.byteCount > 0 && r.failed != GameCheck::None) << name << ": " << line;
        if (r.problem == GameProblem::NoSection) {
            EXPECT_FALSE(j.contains("bytes") || j.contains("section") || j.contains("headers")) << name << ": " << line;
        }
        if (j.contains("section")) {
            std::string want;
            // A section name that fills all eight bytes has no terminator in a PE header, so the
            // loop ends after eight characters or at the first NUL, whichever comes first.
            for (int k = 0; k < 8 && r.section[k] != '\0'; ++k) want += r.section[k];
            EXPECT_EQ(j.at("section"), want) << name;
        }
        // Headers are named for the marker and call-site checks, the two that look up an address.
        // If inHeaders is set in a report where the stamp or the size failed, the line must not
        // mention it.
        EXPECT_EQ(j.contains("headers"), r.inHeaders && r.failed != GameCheck::None &&
                                             (r.failed == GameCheck::Marker || r.failed == GameCheck::CallSite))
            << name << ": " << line;
    }
}
#endif

// Shows that the offsets come from the section table and not from constants: the reported offset
// is compared with the kit's layout, then the section's data is moved and the check has to follow
// it.
TEST(GameCheck, MarkerAndCallSiteAreFoundThroughTheSectionTable) {
    const qelkit::GameExe exe = qelkit::BuildGameExe();
    qelkit::GameExeSpec spec;
    spec.marker = "Xorv";
    qelcheck::GameReport r = Check(qelkit::BuildGameExe(spec).bytes);
    EXPECT_EQ(r.offset, exe.layout.marker);
    EXPECT_STREQ(r.section, ".rdata");
    // Moving the section's file data moves the offset the check reads.
    Bytes moved = exe.bytes;
    // Pushes the marker section's data 0x200 bytes further back in the file. It starts at 0x1400
    // with the marker at 0x2093; afterwards they are at 0x1600 and 0x2293.
    moved.insert(moved.begin() + exe.layout.markerSection, 0x200, 0);
    // The raw-data pointer has to move by the same amount while the virtual address stays, so the
    // marker keeps its address and changes its file offset alone.
    Put32(moved, exe.layout.sectionTable + 40 + 20, exe.layout.markerSection + 0x200);
    EXPECT_EQ(Check(moved).failed, GameCheck::None);
    moved[exe.layout.marker + 0x200] = 'X';
    r = Check(moved);
    EXPECT_EQ(r.failed, GameCheck::Marker);
    EXPECT_EQ(r.offset, exe.layout.marker + 0x200);
}

// Tries each length from 0 to one byte short of the whole file. This needs a kit file that ends
// with the data of its last section: a spare byte after that data could be cut without failing a
// check.
TEST(GameCheck, NoCutOfTheSupportedFileIsSupportedOrReadPastItsEnd) {
    const Bytes good = Good();
    for (std::size_t n = 0; n < good.size(); ++n) {
        // A copy of exactly n bytes, so a read past the end is one that the sanitizers see.
        const Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
        // data() of an empty vector need not be null, so length 0 passes null explicitly and that
        // pair is tested as well.
        const qelcheck::GameReport r = qelcheck::CheckGameImage(cut.empty() ? nullptr : cut.data(), cut.size());
        ASSERT_NE(r.failed, GameCheck::None) << n << " bytes";
        char text[qelcheck::kGameTextMax];
        // A text that does not fit is cut to the capacity less one, as
        // FormattingIsBoundedAndTerminated shows. A count below sizeof text - 1 therefore proves
        // that the sentence is whole.
        ASSERT_LT(qelcheck::FormatGameReport(r, text, sizeof text), sizeof text - 1) << n;
        const std::string json = qelcheck::GameLine("g.exe", r, true);
        ASSERT_NE(json.find(std::string(",\"message\":") + qelcheck::JsonString(text) + "}\n"), std::string::npos) << n;
    }
}

TEST(GameCheck, FormattingIsBoundedAndTerminated) {
    qelkit::GameExeSpec spec;
    spec.marker = "Xorv";
    const qelcheck::GameReport r = Check(qelkit::BuildGameExe(spec).bytes);
    const std::string whole = Sentence(r);
    for (std::size_t cap : {std::size_t{1}, std::size_t{2}, std::size_t{17}}) {
        // Four guard characters follow the capacity that the formatter is told, so a short write
        // past cap changes them and still stays inside the string.
        std::string buf(cap + 4, '#');
        const std::size_t n = qelcheck::FormatGameReport(r, buf.data(), cap);
        // The sentence is longer than 16 characters, so each capacity fills up: 17 gives 16
        // characters and the terminator, 1 gives the terminator alone.
        EXPECT_EQ(n, cap - 1);
        EXPECT_EQ(buf[cap - 1], '\0');
        EXPECT_EQ(buf.substr(0, n), whole.substr(0, n));
        EXPECT_EQ(buf.substr(cap), "####") << "wrote past the capacity " << cap;
    }
    // Capacity 0 leaves no room even for a terminator: the result is 0 and the character stays as
    // it was.
    char untouched = '#';
    EXPECT_EQ(qelcheck::FormatGameReport(r, &untouched, 0), 0u);
    EXPECT_EQ(untouched, '#');
}

// ---- The command line --------------------------------------------------------------------

class GameCommand : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(folder_.Make("quenmarl-game"), "");
        dir_ = folder_.path();
    }
    // Gives back the full path, which the tests pass to the tool and expect unchanged in its
    // output. The stream is closed when the function returns, before the tool reads the file.
    std::string Write(const std::string& name, const Bytes& b) {
        const fs::path p = dir_ / name;
        // Binary mode keeps Windows from turning each 0x0A byte of the image into two bytes, which
        // would shift the offsets after it.
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        EXPECT_TRUE(out.good());
        return p.string();
    }
    qtest::TestFolder folder_;
    fs::path dir_;
};

TEST_F(GameCommand, SupportedBuildExitsZero) {
    const std::string exe = Write("game.exe", Good());
    const RunResult r = RunTool({"--game", exe});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, exe + ": supported build\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(GameCommand, OtherBuildsAndOtherFilesExitOne) {
    qelkit::GameExeSpec spec;
    // The image base and the marker stay right, so the check gets as far as the stamp.
    spec.timeDateStamp = 0x50000000;
    const std::string exe = Write("game.exe", qelkit::BuildGameExe(spec).bytes);
    RunResult r = RunTool({"--game", exe});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, exe +
                         ": not the supported build: build stamp (TimeDateStamp) 0x50000000; the supported "
                         "build's is 0x4992F67C\n");
    const std::string text = Write("notes.txt", Bytes(200, 'x'));
    r = RunTool({"--game", text});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("not a Windows executable"), std::string::npos) << r.out;
}

TEST_F(GameCommand, JsonNamesTheCheckAndWhatWasFound) {
    qelkit::GameExeSpec spec;
    spec.callSite = {0xE8, 1, 2, 3, 4};
    const std::string exe = Write("game.exe", qelkit::BuildGameExe(spec).bytes);
    RunResult r = RunTool({"--json", "--game", exe});
    EXPECT_EQ(r.status, 1);
    // Stops before the offset's number, which depends on the kit's layout, and fixes the order of
    // the fields up to there.
    const std::string head = "{\"path\":" + qelcheck::JsonString(exe) +
                             ",\"kind\":\"game\",\"supported\":false,\"check\":\"call site\",\"problem\":\"bytes "
                             "differ\",\"bytes\":\"E8 01 02 03 04\",\"section\":\".text\",\"offset\":";
    EXPECT_EQ(r.out.substr(0, head.size()), head) << r.out;
    // The numbers are decimal: 1234368124 is 0x4992F67C and 4034560 is 0x3D9000. Both are the
    // supported build's, hence headerMatches is true although the call site differs.
    EXPECT_NE(r.out.find(",\"stamp\":1234368124,\"imageSize\":4034560,\"headerMatches\":true,\"message\":"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 3), "\"}\n");

    r = RunTool({"--game", Write("good.exe", Good()), "--json"});
    EXPECT_EQ(r.status, 0);
    // In a supported line the stamp follows directly, with no check, problem, bytes or section in
    // between. This run also has --json after the file instead of before it.
    EXPECT_NE(r.out.find(",\"supported\":true,\"stamp\":"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"message\":\"supported build\"}"), std::string::npos) << r.out;
}

// Status 2 is for runs that give no verdict. The reason goes to the error stream and standard
// output stays empty, so a script that reads it does not take an error for a result.
TEST_F(GameCommand, UnreadableFilesAndUsageErrorsExitTwo) {
    const std::string exe = Write("game.exe", Good());
    // err is a part of the expected message, not the whole. The first two rows name paths that are
    // not files; the other four are usage errors, refused even when the command line also names a
    // good file.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--game", (dir_ / "missing.exe").string()}, "no such file"},
        {{"--game", dir_.string()}, "not a file"},
        {{"--game"}, "--game needs the game's executable (see --help)"},
        {{"--game", exe, "--game", exe}, "--game takes one executable"},
        {{"--game", exe, "extra.mdl"}, "--game goes with --json only, not extra.mdl"},
        {{"--game", exe, "--why"}, "not --why"},
    };
    for (const auto& c : cases) {
        const RunResult r = RunTool(c.args);
        EXPECT_EQ(r.status, 2) << c.err;
        EXPECT_EQ(r.out, "") << c.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
}

TEST(VersionOption, PrintsTheProjectVersion) {
    const RunResult r = RunTool({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "quenmarl-check " QUENMARL_VERSION "\n");
    // States the number a second time, so a new project version fails here until this line is
    // changed along with it.
    EXPECT_STREQ(QUENMARL_VERSION, "1.2.0");
}

}  // namespace
