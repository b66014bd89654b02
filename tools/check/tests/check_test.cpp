#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/words.h"
#include "tools/check/block_output.h"
#include "tools/check/check.h"
#include "tools/check/core/core.h"
#include "tools/check/core/upcase.h"
#include "tests/common/test_folder.h"
#include "tools/check/tests/run_tool.h"
#include "tools/common/text.h"
#include "kit/qelkit.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// Returns void because ASSERT_TRUE needs that. A failed assertion leaves this function but not the
// test that called it.
void WriteFile(const fs::path& path, const qelkit::Image& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

qelkit::Image GoodMdl() { return qelkit::BuildMdl(qelkit::MdlSpec{}).bytes; }

qelkit::Image GoodTex() { return qelkit::BuildTex(qelkit::TexSpec{}).bytes; }

// A model the validator refuses: every mesh in a format without skinning.
qelkit::Image UnskinnedMdl() {
    qelkit::MdlSpec spec;
    spec.meshes = {qelkit::MeshSpec{qelkit::kFormat24}};
    return qelkit::BuildMdl(spec).bytes;
}

qelkit::Image WrongVersionMdl() {
    qelkit::Image mdl = GoodMdl();
    // The version field lies at offset 4, which is the offset SingleFilesAndWhy expects in the
    // rejection.
    qelkit::Put32(mdl, 4, 2);
    return mdl;
}

qelkit::Image BadDdsTex() {
    qelkit::TexImage tex = qelkit::BuildTex(qelkit::TexSpec{});
    // Damages the first texture's leading four bytes and leaves the archive around it intact, so
    // the refusal must point at payloads[0]. WhyNamesTheRefusedFileOfEachPair relies on that
    // offset.
    qelkit::PutText(tex.bytes, tex.layout.payloads[0], "XDS ");
    return tex.bytes;
}

// A fresh folder per test, removed afterwards.
class CheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(folder_.Make("qelcheck"), "");
        root_ = folder_.path();
    }
    std::string Path(const std::string& name) const { return (root_ / name).string(); }
    qtest::TestFolder folder_;
    fs::path root_;
};

// Validates the JSON grammar of one value; enough to prove the output parses.
class JsonSyntax {
public:
    // Keeps a reference, not a copy, so the text must outlive the checker. The position starts at
    // 0 and moves only forward, which makes an object good for one call of Valid.
    explicit JsonSyntax(const std::string& text) : s_(text) {}
    bool Valid() {
        Space();
        if (!Value()) {
            return false;
        }
        Space();
        // Text left over after the value fails, so two objects run together on one line are
        // caught.
        return i_ == s_.size();
    }

private:
    void Space() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) {
            ++i_;
        }
    }
    bool Eat(char c) {
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    bool Word(const char* w) {
        const std::string word(w);
        if (s_.compare(i_, word.size(), word) == 0) {
            i_ += word.size();
            return true;
        }
        return false;
    }
    bool String() {
        if (!Eat('"')) {
            return false;
        }
        while (i_ < s_.size()) {
            const auto c = static_cast<unsigned char>(s_[i_++]);
            if (c == '"') {
                return true;
            }
            if (c < 0x20) {
                return false;
            }
            if (c == '\\') {
                if (i_ >= s_.size()) {
                    return false;
                }
                const char e = s_[i_++];
                if (e == 'u') {
                    for (int k = 0; k < 4; ++k) {
                        if (i_ >= s_.size() || !std::isxdigit(static_cast<unsigned char>(s_[i_++]))) {
                            return false;
                        }
                    }
                } else if (std::string("\"\\/bfnrt").find(e) == std::string::npos) {
                    return false;
                }
            } else if (c >= 0x80) {
                // Raw bytes above ASCII must be valid UTF-8 text.
                char32_t cp = 0;
                const std::size_t n = qeltext::Utf8Sequence(s_, i_ - 1, cp);
                if (n == 0) {
                    return false;
                }
                i_ += n - 1;
            }
        }
        return false;
    }
    bool Number() {
        const std::size_t start = i_;
        Eat('-');
        while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) {
            ++i_;
        }
        return i_ > start && std::isdigit(static_cast<unsigned char>(s_[i_ - 1]));
    }
    bool Value() {
        Space();
        if (i_ >= s_.size()) {
            return false;
        }
        const char c = s_[i_];
        if (c == '"') {
            return String();
        }
        if (c == '{') {
            ++i_;
            Space();
            if (Eat('}')) {
                return true;
            }
            do {
                Space();
                if (!String()) {
                    return false;
                }
                Space();
                if (!Eat(':') || !Value()) {
                    return false;
                }
                Space();
            } while (Eat(','));
            return Eat('}');
        }
        if (c == '[') {
            ++i_;
            Space();
            if (Eat(']')) {
                return true;
            }
            do {
                if (!Value()) {
                    return false;
                }
                Space();
            } while (Eat(','));
            return Eat(']');
        }
        return Word("true") || Word("false") || Word("null") || Number();
    }
    const std::string& s_;
    std::size_t i_ = 0;
};

// Reverses the tool's escaping as the documentation tells a reader to: UTF-8 text as it is,
// \u00XX below 0x80 as that byte, \udcXX as the byte XX (Python's "surrogateescape").
std::string Unescape(const std::string& literal) {
    std::string bytes;
    // Starts after the opening quote and stops before the closing one. The literal must be well
    // formed, since the hex digits are converted without a check of their own.
    for (std::size_t i = 1; i + 1 < literal.size(); ++i) {
        if (literal[i] != '\\') {
            bytes += literal[i];
        } else if (literal[i + 1] == 'u') {
            const int unit = std::stoi(literal.substr(i + 2, 4), nullptr, 16);
            if (unit >= 0xDC80 && unit <= 0xDCFF) {
                bytes += static_cast<char>(unit - 0xDC00);
            } else if (unit < 0x80) {
                bytes += static_cast<char>(unit);
            } else {
                // U+0080..U+009F and U+2028/U+2029 as their UTF-8 bytes.
                if (unit < 0x800) {
                    bytes += static_cast<char>(0xC0 | (unit >> 6));
                } else {
                    bytes += static_cast<char>(0xE0 | (unit >> 12));
                    bytes += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
                }
                bytes += static_cast<char>(0x80 | (unit & 0x3F));
            }
            // An escape of this kind is six characters long; the loop's own increment supplies the
            // sixth.
            i += 5;
        } else {
            const char e = literal[++i];
            // The letters n, r and t become control characters; another escaped character, such as
            // a quote or a backslash, stands for itself.
            bytes += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
        }
    }
    return bytes;
}

TEST(CheckNames, ExtensionsAndPartnerNames) {
    struct Row {
        const char* name;
        bool mdl;
        bool tex;
    };
    const Row rows[] = {
        {"A.MDL", true, false},    {"wolf.mdl", true, false},       {"x.Mdl", true, false},
        {".mdl", false, false},    {"model.mdl.bak", false, false}, {"model.mdlx", false, false},
        {"mdl", false, false},     {"Wolf.TeX", false, true},       {".tex", false, false},
        {"wolfmdl", false, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(qelcheck::HasExtension(row.name, ".mdl"), row.mdl) << row.name;
        EXPECT_EQ(qelcheck::HasExtension(row.name, ".tex"), row.tex) << row.name;
    }
    // The extension is replaced whatever its case; the base keeps its own.
    EXPECT_EQ(qelcheck::PartnerName("Wolf.MDL"), "Wolf.tex");
    EXPECT_EQ(qelcheck::PartnerName("a.mdl"), "a.tex");
    EXPECT_EQ(qelcheck::PartnerName("Big Wolf.mDl"), "Big Wolf.tex");
}

TEST(CheckJson, Utf8NamesAsTextOtherBytesRecoverable) {
    struct Row {
        std::string bytes;
        std::string json;
    };
    const Row rows[] = {
        {"Wolf 2", "\"Wolf 2\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {std::string("\x00\x1f\x7f\n", 4), "\"\\u0000\\u001f\\u007f\\n\""},
        {"\xc3\xa9t\xc3\xa9", "\"\xc3\xa9t\xc3\xa9\""},  // été as text, not mojibake
        {"\xe6\xbc\xa2\xf0\x9f\x90\xba", "\"\xe6\xbc\xa2\xf0\x9f\x90\xba\""},
        // Not UTF-8: U+FFFD for each byte, valid JSON for a strict parser.
        {"\x80\xff", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
        {"\xc3", "\"\xef\xbf\xbd\""},                                  // a sequence cut short
        {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},                  // an overlong form
        {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},  // an encoded surrogate
        {"\xc2\x9b", "\"\\u009b\""},                                   // a C1 control, escaped
    };
    for (const Row& row : rows) {
        EXPECT_EQ(qelcheck::JsonString(row.bytes), row.json) << row.bytes;
    }
    // Every character that needs escaping comes back as it was.
    std::string text;
    for (int b = 0; b < 128; ++b) {
        text += static_cast<char>(b);
    }
    text += "\xc3\xa9\xe2\x80\xa8\xc2\x85";
    const std::string literal = qelcheck::JsonString(text);
    EXPECT_TRUE(JsonSyntax(literal).Valid()) << literal;
    EXPECT_EQ(Unescape(literal), text);
    // A name that is not UTF-8 keeps its exact bytes beside its text, in base64.
    struct NameRow {
        std::string bytes;
        std::string json;
    };
    const NameRow names[] = {
        {"Wolf.mdl", "\"path\":\"Wolf.mdl\""},
        {"\xc3\xa9t\xc3\xa9", "\"path\":\"\xc3\xa9t\xc3\xa9\""},
        {"a\xff", "\"path\":\"a\xef\xbf\xbd\",\"pathBytes\":\"Yf8=\""},
        {"\xff\xfe", "\"path\":\"\xef\xbf\xbd\xef\xbf\xbd\",\"pathBytes\":\"//4=\""},
        {"ab\xc3", "\"path\":\"ab\xef\xbf\xbd\",\"pathBytes\":\"YWLD\""},
    };
    for (const NameRow& row : names) {
        EXPECT_EQ(qelcheck::JsonName("path", row.bytes), row.json) << row.bytes;
    }
}

TEST(CheckText, NamesEscapedVisibly) {
    EXPECT_EQ(qelcheck::TextName("Wolf.mdl"), "Wolf.mdl");
    EXPECT_EQ(qelcheck::TextName("two\nlines.mdl"), "two\\x0alines.mdl");
    EXPECT_EQ(qelcheck::TextName("\x1b[2J.mdl"), "\\x1b[2J.mdl");
    EXPECT_EQ(qelcheck::TextName("\xc3\xa9t\xc3\xa9.mdl"), "\xc3\xa9t\xc3\xa9.mdl");
    EXPECT_EQ(qelcheck::TextName("bad\xff.mdl"), "bad\\xff.mdl");
    EXPECT_EQ(qelcheck::TextName("\xc2\x9b.mdl"), "\\xc2\\x9b.mdl");
    EXPECT_EQ(qelcheck::TextName("back\\slash"), "back\\\\slash");
    // Each byte that is escaped or kept, at every place in a longer name: the runs of plain ASCII
    // are found several bytes at a time, so each place in such a step gets its own look.
    struct Byte {
        std::string bytes, text;
    };
    const Byte bytes[] = {{"\x1f", "\\x1f"}, {"\x7f", "\\x7f"}, {std::string(1, '\0'), "\\x00"},
                          {"\\", "\\\\"},    {"\xff", "\\xff"}, {"\xc3\xa9", "\xc3\xa9"},
                          {" ", " "},        {"~", "~"},        {"\xe2\x80\xae", "\\xe2\\x80\\xae"}};
    for (const Byte& b : bytes) {
        for (std::size_t at = 0; at < 20; ++at) {
            const std::string before(at, 'a'), after(9, 'z');
            EXPECT_EQ(qelcheck::TextName(before + b.bytes + after), before + b.text + after) << b.text << " at " << at;
        }
    }
}

// A folder's pairs are read a stretch at a time ahead of their judging: each pair gets the line it
// gets alone in a folder, whether its files fill the stretch's block, do not fit what is left of
// it, or are larger than the whole block, and across more pairs than a stretch holds. Mesh counts
// and refusals differ from pair to pair, so a line given another pair's bytes shows.
TEST_F(CheckTest, PairsReadAheadGetTheLinesTheyGetAlone) {
    const auto model = [](std::uint32_t meshes, std::uint32_t size) {
        qelkit::MdlSpec spec;
        spec.meshes.assign(meshes, qelkit::MeshSpec{});
        spec.fillToSize = size;
        return qelkit::BuildMdl(spec).bytes;
    };
    const auto archive = [](std::uint32_t relocations) {
        qelkit::TexSpec spec;
        spec.relocationEntries = relocations;
        return qelkit::BuildTex(spec).bytes;
    };
    const fs::path many = root_ / "many";
    fs::create_directories(many);
    std::vector<std::string> bases;
    for (int k = 0; k < 150; ++k) {
        char base[8];
        std::snprintf(base, sizeof base, "p%03d", k);
        bases.emplace_back(base);
        const auto meshes = static_cast<std::uint32_t>(k % 3 + 1);
        qelkit::Image mdl = model(meshes, 0);
        qelkit::Image tex = archive(0);
        if (k == 40 || k == 141) mdl = model(meshes, 600000);  // larger than the whole block
        if (k == 75) tex = archive(75000);                     // the same for an archive
        if (k % 9 == 4) {                                      // a third of the block each
            mdl = model(meshes, 180000);
            tex = archive(22000);
        }
        if (k % 13 == 6) mdl = UnskinnedMdl();
        if (k % 17 == 8) tex = BadDdsTex();
        WriteFile(many / (bases.back() + ".mdl"), mdl);
        if (k % 11 != 5) WriteFile(many / (bases.back() + ".tex"), tex);
    }
    const RunResult all = RunTool({many.string()});
    ASSERT_EQ(all.err, "");
    std::vector<std::string> lines = Lines(all.out);
    ASSERT_FALSE(lines.empty());
    lines.pop_back();  // the summary, of all pairs
    std::vector<std::string> alone;
    for (const std::string& base : bases) {
        const fs::path one = root_ / ("one-" + base);
        fs::create_directories(one);
        for (const char* ext : {".mdl", ".tex"}) {
            if (fs::exists(many / (base + ext))) fs::copy_file(many / (base + ext), one / (base + ext));
        }
        const RunResult r = RunTool({one.string()});
        ASSERT_EQ(r.err, "") << base;
        std::vector<std::string> own = Lines(r.out);
        ASSERT_FALSE(own.empty()) << base;
        own.pop_back();
        for (std::string line : own) {
            for (std::size_t at; (at = line.find(one.string())) != std::string::npos;)
                line.replace(at, one.string().size(), many.string());
            alone.push_back(line);
        }
        fs::remove_all(one);
    }
    EXPECT_EQ(lines, alone);
}

#ifndef _WIN32
// A large model is mapped, not copied; cut short by another program once the lines before it went
// out (here: as they go out), the run stops with status 2 and names the pair on the error stream,
// the lines before it written, instead of dying with no word.
TEST_F(CheckTest, AMappedFileCutShortWhileJudgedStopsTheRunNamingItsPair) {
    qelkit::MdlSpec spec;
    spec.fillToSize = 600000;
    WriteFile(root_ / "a.mdl", GoodMdl());
    WriteFile(root_ / "a.tex", GoodTex());
    WriteFile(root_ / "b.mdl", qelkit::BuildMdl(spec).bytes);
    WriteFile(root_ / "b.tex", GoodTex());
    // The output stream cuts b.mdl short when the lines before its pair are sent out.
    class Cutter : public std::stringbuf {
    public:
        explicit Cutter(fs::path victim) : victim_(std::move(victim)) {}

    protected:
        int sync() override {
            if (!str().empty()) fs::resize_file(victim_, 4096);
            return 0;
        }

    private:
        fs::path victim_;
    };
    const std::string folder = root_.string();
    EXPECT_EXIT(
        {
            Cutter cutter(root_ / "b.mdl");
            std::ostream out(&cutter);
            std::ostringstream err;
            std::exit(qelcheck::Run({folder}, out, err) == 2 ? 3 : 4);
        },
        ::testing::ExitedWithCode(2),
        "quenmarl-check: " + folder + "/b.mdl \\+ " + folder +
            "/b.tex: a file of this pair became shorter while it was checked; nothing after it was checked");
}
#endif

TEST_F(CheckTest, ReaderLimits) {
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(qelcheck::ReadWholeFile(root_ / "absent.tex", bytes), qelcheck::ReadStatus::Missing);
    fs::create_directory(root_ / "folder.tex");
    EXPECT_EQ(qelcheck::ReadWholeFile(root_ / "folder.tex", bytes), qelcheck::ReadStatus::NotAFile);
    WriteFile(root_ / "empty.tex", {});
    EXPECT_EQ(qelcheck::ReadWholeFile(root_ / "empty.tex", bytes), qelcheck::ReadStatus::Empty);

    // The limit itself is readable; one byte more is not.
    fs::resize_file(root_ / "empty.tex", kMaxFileBufferSize);
    EXPECT_EQ(qelcheck::ReadWholeFile(root_ / "empty.tex", bytes), qelcheck::ReadStatus::Ok);
    EXPECT_EQ(bytes.size(), kMaxFileBufferSize);
    fs::resize_file(root_ / "empty.tex", kMaxFileBufferSize + 1);
    EXPECT_EQ(qelcheck::ReadWholeFile(root_ / "empty.tex", bytes), qelcheck::ReadStatus::TooLarge);
    EXPECT_TRUE(bytes.empty());

    const qelkit::Image tex = GoodTex();
    WriteFile(root_ / "good.tex", tex);
    ASSERT_EQ(qelcheck::ReadWholeFile(root_ / "good.tex", bytes), qelcheck::ReadStatus::Ok);
    EXPECT_EQ(bytes, tex);
}

// The names that differ only in case need a file system that tells them apart; elsewhere they
// would be one file.
TEST_F(CheckTest, PartnerFoundIgnoringCaseExactNameFirst) {
    WriteFile(root_ / "WOLF.TEX", GoodTex());
    WriteFile(root_ / "Pair.tex", GoodTex());
    WriteFile(root_ / "PAIR.tex", GoodTex());
    WriteFile(root_ / "pair.TEX", GoodTex());
    std::string found;
    EXPECT_TRUE(qelcheck::FindIgnoringCase(root_, "Wolf.tex", found));
    EXPECT_EQ(found, "WOLF.TEX");
    // Three files match when case is ignored, and "PAIR.tex" comes first by bytes. The exact name
    // must still win.
    EXPECT_TRUE(qelcheck::FindIgnoringCase(root_, "pair.TEX", found));
    EXPECT_EQ(found, "pair.TEX");
    // Without an exact match the choice is still the same every run: the smallest name by bytes.
    EXPECT_TRUE(qelcheck::FindIgnoringCase(root_, "Pair.Tex", found));
    EXPECT_EQ(found, "PAIR.tex");
    // The whole name has to match: "Wolf.te" is merely the start of "WOLF.TEX". A failed search
    // also empties `found`, which still held the previous result.
    EXPECT_FALSE(qelcheck::FindIgnoringCase(root_, "Wolf.te", found));
    EXPECT_TRUE(found.empty());
}

// A ModModels folder with one of each outcome the plug-in can reach for a pair.
class FolderTest : public CheckTest {
protected:
    void SetUp() override {
        // Must come first, because it creates the folder and sets `root_`, which the writes below
        // use.
        CheckTest::SetUp();
        WriteFile(root_ / "good.mdl", GoodMdl());
        WriteFile(root_ / "good.tex", GoodTex());
        // Case-different partner holding a compressed archive.
        WriteFile(root_ / "Knight.MDL", GoodMdl());
        WriteFile(root_ / "KNIGHT.TEX", qelkit::BuildCompressedTex(GoodTex()));
        WriteFile(root_ / "lonely.mdl", GoodMdl());
        WriteFile(root_ / "hollow.mdl", GoodMdl());
        WriteFile(root_ / "hollow.tex", {});
        WriteFile(root_ / "flat.mdl", UnskinnedMdl());
        WriteFile(root_ / "flat.tex", GoodTex());
        WriteFile(root_ / "paint.mdl", GoodMdl());
        // The model is good and the texture is not, so this pair is refused on the TEX side, where
        // flat.mdl is refused on the MDL side.
        WriteFile(root_ / "paint.tex", BadDdsTex());
        // Both files are read before either is judged: a read failure wins over a rejection.
        WriteFile(root_ / "order.mdl", UnskinnedMdl());
        WriteFile(root_ / "order.tex", {});
        // A folder where the partner should be cannot be opened as a file.
        WriteFile(root_ / "shelf.mdl", GoodMdl());
        fs::create_directory(root_ / "shelf.tex");
        // Not listed: a sub-folder with an MDL name (and what it holds), a bare extension, other names.
        fs::create_directory(root_ / "x.mdl");
        WriteFile(root_ / "x.mdl" / "inner.mdl", GoodMdl());
        WriteFile(root_ / ".mdl", GoodMdl());
        WriteFile(root_ / "good.mdl.bak", GoodMdl());
        // A texture without a model belongs to no pair, but it is still reported after the pairs.
        WriteFile(root_ / "orphan.tex", GoodTex());
    }
};

TEST_F(FolderTest, TextOutputNamesEachPairOutcome) {
    const std::string dir = root_.string();
    const RunResult r = RunTool({dir});
    EXPECT_EQ(r.status, 1) << r.err;
    const std::vector<std::string> want = {
        dir + "/Knight.MDL + " + dir + "/KNIGHT.TEX: acceptable: model \"Wolf\", 2 meshes; compressed archive",
        // The plug-in opens Knight.tex: only a folder that ignores case has it.
        dir +
            "/KNIGHT.TEX: warning: the plug-in opens Knight.tex, which differs from this name only in case: the "
            "pair works only where the folder ignores case (Windows folders do unless marked case-sensitive; Wine "
            "finds names without regard to case on any file system)",
        dir + "/flat.mdl + " + dir + "/flat.tex: rejected: " + kRejectedPairMessage +
            " (MDL file: refused; --why tells why)",
        dir + "/good.mdl + " + dir + "/good.tex: acceptable: model \"Wolf\", 2 meshes; plain archive",
        dir + "/hollow.mdl + " + dir + "/hollow.tex: rejected: " + kUnreadablePairMessage + " (TEX file " + dir +
            "/hollow.tex: empty file)",
        dir + "/lonely.mdl: rejected: " + kUnreadablePairMessage + " (TEX file " + dir + "/lonely.tex: no such file)",
        dir + "/order.mdl + " + dir + "/order.tex: rejected: " + kUnreadablePairMessage + " (TEX file " + dir +
            "/order.tex: empty file)",
        dir + "/paint.mdl + " + dir + "/paint.tex: rejected: " + kRejectedPairMessage +
            " (TEX file: refused; --why tells why)",
        dir + "/shelf.mdl + " + dir + "/shelf.tex: rejected: " + kUnreadablePairMessage + " (TEX file " + dir +
            "/shelf.tex: not a file)",
        // What is no pair, listed as what it is.
        dir +
            "/orphan.tex: TEX file without an MDL file: the menu counts it among the TEX files and lists nothing for it",
        dir + "/x.mdl: a folder, not a file: the plug-in skips it (not counted, not listed, not entered)",
        // The counts, and the menu's counts line.
        dir + ": 8 pairs, 2 acceptable, 6 refused, 1 warning; menu: \"ModModels: 8 MDL / 7 TEX (8 listed)\"",
    };
    EXPECT_EQ(Lines(r.out), want);
}

TEST_F(FolderTest, JsonOutputIsOneValidObjectPerFile) {
    const std::string dir = root_.string();
    const RunResult r = RunTool({"--json", dir});
    EXPECT_EQ(r.status, 1) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    for (const std::string& line : lines) {
        EXPECT_TRUE(JsonSyntax(line).Valid()) << line;
    }
    const auto q = [](const std::string& s) { return qelcheck::JsonString(s); };
    const std::vector<std::string> want = {
        "{\"path\":" + q(dir + "/Knight.MDL") + ",\"kind\":\"mdl\",\"ok\":true,\"name\":\"Wolf\",\"meshCount\":2" +
            ",\"partner\":" + q(dir + "/KNIGHT.TEX") + ",\"caseOnly\":true,\"opens\":\"Knight.tex\",\"pairOk\":true}",
        "{\"path\":" + q(dir + "/KNIGHT.TEX") + ",\"kind\":\"tex\",\"result\":2,\"form\":\"compressed\"" +
            ",\"inflated\":{\"ok\":true,\"size\":684,\"trailing\":0},\"mdl\":" + q(dir + "/Knight.MDL") + "}",
        "{\"path\":" + q(dir + "/flat.mdl") + ",\"kind\":\"mdl\",\"ok\":false,\"partner\":" + q(dir + "/flat.tex") +
            ",\"pairOk\":false,\"message\":" + q(kRejectedPairMessage) + "}",
        "{\"path\":" + q(dir + "/good.mdl") + ",\"kind\":\"mdl\",\"ok\":true,\"name\":\"Wolf\",\"meshCount\":2" +
            ",\"partner\":" + q(dir + "/good.tex") + ",\"pairOk\":true}",
        "{\"path\":" + q(dir + "/good.tex") +
            ",\"kind\":\"tex\",\"result\":1,\"form\":\"plain\",\"mdl\":" + q(dir + "/good.mdl") + "}",
        "{\"path\":" + q(dir + "/hollow.mdl") +
            ",\"kind\":\"mdl\",\"ok\":false,\"judged\":false,\"partner\":" + q(dir + "/hollow.tex") +
            ",\"partnerRead\":\"empty\",\"pairOk\":false,\"message\":" + q(kUnreadablePairMessage) + "}",
        "{\"path\":" + q(dir + "/lonely.mdl") +
            ",\"kind\":\"mdl\",\"ok\":false,\"judged\":false,\"partner\":null,\"pairOk\":false" +
            ",\"message\":" + q(kUnreadablePairMessage) + "}",
        "{\"path\":" + q(dir + "/order.mdl") +
            ",\"kind\":\"mdl\",\"ok\":false,\"judged\":false,\"partner\":" + q(dir + "/order.tex") +
            ",\"partnerRead\":\"empty\",\"pairOk\":false,\"message\":" + q(kUnreadablePairMessage) + "}",
        "{\"path\":" + q(dir + "/paint.mdl") + ",\"kind\":\"mdl\",\"ok\":true,\"name\":\"Wolf\",\"meshCount\":2" +
            ",\"partner\":" + q(dir + "/paint.tex") + ",\"pairOk\":false,\"message\":" + q(kRejectedPairMessage) + "}",
        "{\"path\":" + q(dir + "/paint.tex") + ",\"kind\":\"tex\",\"result\":0,\"mdl\":" + q(dir + "/paint.mdl") + "}",
        "{\"path\":" + q(dir + "/shelf.mdl") + ",\"kind\":\"mdl\",\"ok\":false,\"judged\":false" +
            ",\"partner\":" + q(dir + "/shelf.tex") +
            ",\"partnerRead\":\"not a file\",\"pairOk\":false,\"message\":" + q(kUnreadablePairMessage) + "}",
        "{\"path\":" + q(dir + "/orphan.tex") + ",\"kind\":\"tex\",\"mdl\":null,\"counted\":true}",
        "{\"path\":" + q(dir + "/x.mdl") + ",\"kind\":\"folder\",\"counted\":false}",
        "{\"path\":" + q(dir) +
            ",\"kind\":\"summary\",\"pairs\":8,\"acceptable\":2,\"refused\":6,\"warnings\":1,\"counts\":"
            "\"ModModels: 8 MDL / 7 TEX (8 listed)\"}",
    };
    EXPECT_EQ(lines, want);
}

TEST_F(FolderTest, WhyNamesTheRefusedFileOfEachPair) {
    const std::string dir = root_.string();
    const RunResult r = RunTool({"--why", dir});
    EXPECT_EQ(r.status, 1);
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 12u) << r.out;
    EXPECT_NE(lines[2].find("(MDL file: "), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find(", at offset "), std::string::npos) << lines[2];
    EXPECT_EQ(lines[2].find("--why"), std::string::npos) << lines[2];
    EXPECT_NE(lines[7].find("(TEX file: "), std::string::npos) << lines[7];
    const qelkit::TexImage tex = qelkit::BuildTex(qelkit::TexSpec{});
    EXPECT_NE(lines[7].find(", at offset " + std::to_string(tex.layout.payloads[0]) + ")"), std::string::npos)
        << lines[7];
}

TEST_F(CheckTest, FolderNamesWithAnyBytesGiveValidJson) {
    const std::string odd = std::string("we\"ird\\\x01\x7f\xff\xc3\xa9") + ".mdl";
    WriteFile(root_ / odd, GoodMdl());
    WriteFile(root_ / qelcheck::PartnerName(odd), GoodTex());
    const RunResult r = RunTool({"--json", root_.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;  // the model, the archive, the summary
    for (const std::string& line : lines) {
        EXPECT_TRUE(JsonSyntax(line).Valid()) << line;
    }
    const std::string path = qelcheck::JsonName("path", root_.string() + "/" + odd);
    EXPECT_EQ(lines[0].rfind("{" + path + ",", 0), 0u) << lines[0];
    // A strict parser takes every line; the names' exact bytes are there in base64.
    const std::string dir = root_.string() + "/";
    const auto decode = [](const std::string& b64) {
        static const std::string kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string bytes;
        std::uint32_t v = 0;
        int bits = 0;
        for (const char c : b64) {
            if (c == '=') break;
            v = v << 6 | static_cast<std::uint32_t>(kDigits.find(c));
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                bytes += static_cast<char>((v >> bits) & 0xFF);
            }
        }
        return bytes;
    };
    const nlohmann::json mdl = nlohmann::json::parse(lines[0]);
    const nlohmann::json tex = nlohmann::json::parse(lines[1]);
    EXPECT_EQ(decode(mdl.at("pathBytes").get<std::string>()), dir + odd);
    EXPECT_EQ(decode(mdl.at("partnerBytes").get<std::string>()), dir + qelcheck::PartnerName(odd));
    EXPECT_EQ(decode(tex.at("pathBytes").get<std::string>()), dir + qelcheck::PartnerName(odd));
    EXPECT_EQ(decode(tex.at("mdlBytes").get<std::string>()), dir + odd);
    EXPECT_EQ(mdl.at("path").get<std::string>(), dir + "we\"ird\\\x01\x7f\xef\xbf\xbd\xc3\xa9.mdl");
}

TEST_F(CheckTest, SingleFilesAndWhy) {
    WriteFile(root_ / "good.mdl", GoodMdl());
    WriteFile(root_ / "old.MDL", WrongVersionMdl());
    WriteFile(root_ / "plain.tex", GoodTex());
    WriteFile(root_ / "packed.TEX", qelkit::BuildCompressedTex(GoodTex()));
    WriteFile(root_ / "paint.tex", BadDdsTex());
    WriteFile(root_ / "empty.mdl", {});

    qelassets::HumanoidModel model{};
    qelassets::Rejection version;
    const qelkit::Image old = WrongVersionMdl();
    ASSERT_FALSE(qelassets::ValidateHumanoidMdl(old.data(), static_cast<std::uint32_t>(old.size()), model, &version));
    ASSERT_NE(version.rule, nullptr);

    const RunResult text =
        RunTool({"--why", Path("good.mdl"), Path("old.MDL"), Path("plain.tex"), Path("packed.TEX"), Path("empty.mdl")});
    EXPECT_EQ(text.status, 1);
    const std::vector<std::string> want = {
        Path("good.mdl") + ": acceptable: model \"Wolf\", 2 meshes",
        // The rule names its field already: it is not said twice.
        Path("old.MDL") + ": rejected: " + version.rule + ", at offset 4",
        Path("plain.tex") + ": acceptable: plain archive",
        Path("packed.TEX") + ": acceptable: compressed archive",
        Path("empty.mdl") + ": rejected: empty file",
    };
    EXPECT_EQ(Lines(text.out), want);

    // Without --why a rejection gives no reason; with it the JSON carries rule, field and offset.
    EXPECT_EQ(Lines(RunTool({Path("old.MDL")}).out),
              std::vector<std::string>{Path("old.MDL") + ": rejected: --why tells why"});
    const RunResult json = RunTool({"--json", "--why", Path("old.MDL"), Path("paint.tex")});
    const std::vector<std::string> lines = Lines(json.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "{\"path\":" + qelcheck::JsonString(Path("old.MDL")) +
                            ",\"kind\":\"mdl\",\"ok\":false,\"why\":{\"rule\":" + qelcheck::JsonString(version.rule) +
                            ",\"field\":\"version\",\"offset\":4}}");
    EXPECT_NE(lines[1].find("\"kind\":\"tex\",\"result\":0,\"why\":{\"rule\":"), std::string::npos) << lines[1];
    for (const std::string& line : lines) {
        EXPECT_TRUE(JsonSyntax(line).Valid()) << line;
    }
}

TEST_F(CheckTest, WorstCaseModelAtTheReaderLimitIsAcceptable) {
    const qelkit::MdlImage worst = qelkit::BuildMdl(qelkit::WorstCaseMdlSpec());
    ASSERT_LE(worst.bytes.size(), kMaxFileBufferSize);
    WriteFile(root_ / "worst.mdl", worst.bytes);
    const RunResult r = RunTool({"--json", Path("worst.mdl")});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\"ok\":true"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"meshCount\":64"), std::string::npos) << r.out;
}

TEST_F(CheckTest, ExitStatuses) {
    WriteFile(root_ / "good.mdl", GoodMdl());
    WriteFile(root_ / "good.tex", GoodTex());
    WriteFile(root_ / "bad.mdl", WrongVersionMdl());
    WriteFile(root_ / "notes.txt", GoodTex());
    fs::create_directory(root_ / "empty");
    struct Row {
        std::vector<std::string> args;
        int status;
    };
    const Row rows[] = {
        {{Path("good.mdl"), Path("good.tex")}, 0},
        {{root_.string()}, 1},  // bad.mdl has no partner
        {{Path("good.mdl"), Path("bad.mdl")}, 1},
        {{Path("empty")}, 0},  // nothing to judge
        {{Path("absent.mdl")}, 2},
        {{Path("bad.mdl"), Path("absent.tex")}, 2},  // an I/O error outranks a rejection
        {{Path("notes.txt")}, 2},
        {{Path("absent")}, 2},
        {{}, 2},
        {{"--json"}, 2},
        {{"--fast", Path("good.mdl")}, 2},
        {{"--help"}, 0},
        {{"--", Path("good.mdl")}, 0},
    };
    for (const Row& row : rows) {
        const RunResult r = RunTool(row.args);
        std::string shown;
        for (const std::string& a : row.args) {
            shown += a + " ";
        }
        EXPECT_EQ(r.status, row.status) << shown << "\n" << r.out << r.err;
        if (row.status == 2 && row.args != std::vector<std::string>{Path("bad.mdl"), Path("absent.tex")}) {
            EXPECT_FALSE(r.err.empty()) << shown;
        }
    }
    const std::string help = RunTool({"--help"}).out;
    for (const char* needle : {"--json", "--why", "Exit status: 0", "1 when something is rejected", "2 for a usage"}) {
        EXPECT_NE(help.find(needle), std::string::npos) << needle;
    }
}

#ifndef _WIN32
TEST_F(CheckTest, BinaryExitStatusThroughMain) {
    WriteFile(root_ / "good.mdl", GoodMdl());
    WriteFile(root_ / "bad.mdl", WrongVersionMdl());
    const auto runExe = [&](const std::string& args) {
        const std::string command = std::string("'") + QELCHECK_EXE + "' " + args + " > '" + Path("out.txt") + "'";
        const int raw = std::system(command.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    };
    EXPECT_EQ(runExe("'" + Path("good.mdl") + "'"), 0);
    EXPECT_EQ(runExe("--why '" + Path("bad.mdl") + "'"), 1);
    std::ifstream in(Path("out.txt"));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line.rfind(Path("bad.mdl") + ": rejected: ", 0), 0u) << line;
    EXPECT_EQ(runExe("--bogus 2>/dev/null"), 2);
}
#endif

#ifndef _WIN32
// The program keeps its output in blocks, and an error line first sends out the lines before
// it: with both streams going to one file, each line stands where the run said it.
TEST_F(CheckTest, BinaryKeepsOutputAndErrorLinesInOrder) {
    WriteFile(root_ / "good.mdl", GoodMdl());
    const std::string good = Path("good.mdl"), missing = Path("missing.mdl");
    const std::string command = std::string("'") + QELCHECK_EXE + "' '" + good + "' '" + missing + "' '" + good +
                                "' > '" + Path("both.txt") + "' 2>&1";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 2);
    const RunResult one = RunTool({good});
    const RunResult absent = RunTool({missing});
    ASSERT_FALSE(one.out.empty());
    ASSERT_FALSE(absent.err.empty());
    std::ifstream in(Path("both.txt"), std::ios::binary);
    const std::string both((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(both, one.out + absent.err + one.out);
}
#endif

#ifndef _WIN32
// The reader judges what it opened, never blocks on it, and says why a name cannot be read.
TEST_F(CheckTest, ReaderSaysWhyAndNeverBlocks) {
    std::vector<std::uint8_t> bytes;
    // A plain open of a pipe without a writer waits forever: this call must return at once.
    ASSERT_EQ(mkfifo((root_ / "pipe.mdl").c_str(), 0644), 0);
    EXPECT_EQ(qelcheck::ReadWholeFile(root_ / "pipe.mdl", bytes), qelcheck::ReadStatus::NotAFile);
    fs::create_symlink("loop.mdl", root_ / "loop.mdl");
    EXPECT_EQ(qelcheck::ReadWholeFile(root_ / "loop.mdl", bytes), qelcheck::ReadStatus::Loop);
    EXPECT_EQ(qelcheck::ReadWholeFile(root_ / (std::string(300, 'n') + ".mdl"), bytes),
              qelcheck::ReadStatus::NameTooLong);
    EXPECT_EQ(qelcheck::ReadWholeFile("/dev/null", bytes), qelcheck::ReadStatus::NotAFile);

    // In a folder the pipe is an entry, as the plug-in lists it, that cannot be read; the loop
    // says so; each is said once, on its line, and is the pair's refusal (exit status 1), as a
    // dangling link is.
    WriteFile(root_ / "loop.tex", GoodTex());
    const RunResult r = RunTool({root_.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Lines(r.out), (std::vector<std::string>{
                                Path("loop.mdl") + " + " + Path("loop.tex") + ": rejected: " + kUnreadablePairMessage +
                                    " (MDL file: its name leads through a loop of symbolic links)",
                                Path("pipe.mdl") + ": rejected: " + kUnreadablePairMessage + " (MDL file: not a file)",
                                root_.string() + ": 2 pairs, 0 acceptable, 2 refused, 0 warnings; menu: \"ModModels: "
                                                 "2 MDL / 1 TEX (2 listed)\"",
                            }));
    EXPECT_EQ(r.err, "");
    // A member that is a loop, a link to nothing or a pipe: the same refusal, nothing on the error
    // stream.
    fs::remove(root_ / "loop.mdl");
    fs::remove(root_ / "pipe.mdl");
    fs::create_directories(root_ / "m");
    WriteFile(root_ / "m" / "Wolf.mdl", GoodMdl());
    const auto member = [&](const std::function<void(const fs::path&)>& make) {
        fs::remove(root_ / "m" / "Wolf.tex");
        make(root_ / "m" / "Wolf.tex");
        return RunTool({(root_ / "m").string()});
    };
    const RunResult members[] = {
        member([](const fs::path& p) { fs::create_symlink(p.filename(), p); }),
        member([](const fs::path& p) { fs::create_symlink("nowhere.tex", p); }),
        member([](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }),
    };
    for (const RunResult& m : members) {
        EXPECT_EQ(m.status, 1) << m.out;
        EXPECT_EQ(m.err, "");
        EXPECT_NE(m.out.find(": rejected: "), std::string::npos) << m.out;
    }
    fs::create_symlink("loop.mdl", root_ / "loop.mdl");
    const RunResult single = RunTool({Path("loop.mdl"), Path("absent.tex")});
    EXPECT_EQ(single.out, "");
    EXPECT_EQ(single.err, "quenmarl-check: " + Path("loop.mdl") +
                              ": its name leads through a loop of symbolic links\n"
                              "quenmarl-check: " +
                              Path("absent.tex") + ": no such file\n");
}
#endif

// A usage error names the problem on one line and points to --help instead of printing the help
// text, and `out` stays empty for scripts that read it.
TEST_F(CheckTest, UsageErrorsTakeOneLine) {
    const RunResult bad = RunTool({"--fast"});
    EXPECT_EQ(bad.err, "quenmarl-check: unknown option --fast (see --help)\n");
    const RunResult none = RunTool({});
    EXPECT_EQ(none.err, "quenmarl-check: no PATH given (see --help)\n");
    EXPECT_EQ(none.out, "");
}

// The index by case-folded name picks what a scan of the whole listing picks.
TEST(CheckCoreIndex, PartnersAsTheWholeListingGivesThem) {
    std::vector<qelcheck::DirEntry> entries;
    for (const char* name :
         {"a.mdl", "A.TEX", "a.Tex", "b.MDL", "b.tex", "B.tex", "c.mdl", "C.TEX", "d.mdl", "e.mdl", "e.tex"}) {
        entries.push_back({name, true});
    }
    entries.push_back({"e.TEX", false, true});
    qelcheck::SortEntries(entries);
    const auto pairs = qelcheck::PlanPairs(entries);
    ASSERT_EQ(pairs.size(), 5u);
    for (const auto& p : pairs) {
        std::string scanned;
        const bool found = qelcheck::FindInSnapshot(entries, p.wantedTex, scanned);
        EXPECT_EQ(p.havePartner, found) << p.mdlName;
        EXPECT_EQ(p.texName, scanned) << p.mdlName;
    }
    EXPECT_EQ(pairs[0].texName, "A.TEX");  // no exact a.tex: the smallest variant by bytes
    EXPECT_EQ(pairs[1].texName, "b.tex");  // the exact name wins
    EXPECT_FALSE(pairs[3].havePartner);
}

// The index folds each unit as the table does, ASCII included, and its hash agrees with its
// equality: a name of one unit is the same name as its table upper case, and two ASCII names one
// case bit apart are the same exactly when the table says so.
TEST(CheckCoreIndex, EveryUnitFoldsAsTheTableSays) {
    int differ = 0;
    for (char32_t u = 1; u < 0x10000; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) continue;  // no UTF-8 form of its own
        const std::string name = qeltext::Utf8OfUtf16(std::u16string(1, static_cast<char16_t>(u)));
        const std::string upper =
            qeltext::Utf8OfUtf16(std::u16string(1, qelcheck::UpcaseUnit(static_cast<char16_t>(u))));
        const bool same = qelcheck::EqualIgnoringCase(name, upper) &&
                          qelcheck::FoldedHash(name) == qelcheck::FoldedHash(upper) &&
                          qelcheck::FoldName(name) == qelcheck::FoldName(upper);
        if (!same && ++differ <= 10) ADD_FAILURE() << "unit " << std::hex << static_cast<unsigned>(u);
    }
    EXPECT_EQ(differ, 0);
    for (char c = 0x20; c < 0x7F; ++c) {
        const std::string a(1, c), b(1, static_cast<char>(c ^ 0x20));
        const bool table =
            qelcheck::UpcaseUnit(static_cast<char16_t>(c)) == qelcheck::UpcaseUnit(static_cast<char16_t>(c ^ 0x20));
        EXPECT_EQ(qelcheck::EqualIgnoringCase(a, b), table) << a << " " << b;
        EXPECT_EQ(qelcheck::FoldName(a) == qelcheck::FoldName(b), table) << a << " " << b;
    }
}

}  // namespace

namespace {

// A pair whose compressed archive is cut short: listed and acceptable for the menu, with the
// warning beside it; --strict makes the warning a refusal.
TEST_F(CheckTest, CutCompressedPartnerWarnsAndStrictRefuses) {
    WriteFile(root_ / "cut.mdl", GoodMdl());
    qelkit::Image cut = qelkit::BuildCompressedTex(GoodTex());
    cut.resize(300);
    WriteFile(root_ / "cut.tex", cut);
    const std::string dir = root_.string();
    const std::vector<std::string> text = {
        dir + "/cut.mdl + " + dir + "/cut.tex: acceptable: model \"Wolf\", 2 meshes; compressed archive",
        dir +
            "/cut.tex: warning: the zlib stream ends early after 285 inflated bytes; the game's engine may refuse "
            "this archive",
        dir + ": 1 pair, 1 acceptable, 0 refused, 1 warning; menu: \"ModModels: 1 MDL / 1 TEX (1 listed)\"",
    };
    struct Row {
        std::vector<std::string> args;
        int status;
    };
    const Row rows[] = {
        {{dir}, 0}, {{"--strict", dir}, 1}, {{"--strict", dir + "/cut.tex"}, 1}, {{dir + "/cut.tex"}, 0}};
    for (const Row& row : rows) {
        const RunResult r = RunTool(row.args);
        EXPECT_EQ(r.status, row.status) << row.args[0];
        EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(Lines(RunTool({dir}).out), text);
    // When --strict alone makes the exit status 1, the last line says so.
    std::vector<std::string> strict = text;
    strict.push_back("--strict: 1 warning counts as refusals");
    EXPECT_EQ(Lines(RunTool({"--strict", dir}).out), strict);
    EXPECT_EQ(Lines(RunTool({"--strict", dir + "/cut.tex"}).out).back(), "--strict: 1 warning counts as refusals");
    // Not when something is refused on its own.
    WriteFile(root_ / "lone.mdl", GoodMdl());
    const RunResult refused = RunTool({"--strict", dir});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out.find("--strict:"), std::string::npos) << refused.out;
    fs::remove(root_ / "lone.mdl");
    const RunResult json = RunTool({"--json", "--strict", dir});
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.err, "quenmarl-check: --strict: 1 warning counts as refusals\n");
    const std::vector<std::string> lines = Lines(json.out);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("\"pairOk\":true"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(",\"inflated\":{\"ok\":false,\"size\":285,\"trailing\":0,\"why\":\"the zlib stream ends "
                            "early after 285 inflated bytes\"}"),
              std::string::npos)
        << lines[1];
}

// The code points that reorder or split a line are escaped like the controls, in the text output
// byte by byte and in JSON as \uXXXX; their neighbours, and other text, stay as they are.
TEST(CheckText, LayoutControlsAndDelAreEscapedInTextAndJson) {
    struct Row {
        const char* bytes;
        const char* text;
        const char* json;
    };
    const Row rows[] = {
        {"\x7f", "\\x7f", "\"\\u007f\""},                      // DEL
        {"\xd8\x9c", "\\xd8\\x9c", "\"\\u061c\""},             // U+061C
        {"\xe2\x80\x8e", "\\xe2\\x80\\x8e", "\"\\u200e\""},    // U+200E
        {"\xe2\x80\x8f", "\\xe2\\x80\\x8f", "\"\\u200f\""},    // U+200F
        {"\xe2\x80\xa8", "\\xe2\\x80\\xa8", "\"\\u2028\""},    // U+2028
        {"\xe2\x80\xa9", "\\xe2\\x80\\xa9", "\"\\u2029\""},    // U+2029
        {"\xe2\x80\xaa", "\\xe2\\x80\\xaa", "\"\\u202a\""},    // U+202A
        {"\xe2\x80\xae", "\\xe2\\x80\\xae", "\"\\u202e\""},    // U+202E
        {"\xe2\x81\xa6", "\\xe2\\x81\\xa6", "\"\\u2066\""},    // U+2066
        {"\xe2\x81\xa9", "\\xe2\\x81\\xa9", "\"\\u2069\""},    // U+2069
        {"\xd8\x9b", "\xd8\x9b", "\"\xd8\x9b\""},              // U+061B, beside the set
        {"\xe2\x80\x8d", "\xe2\x80\x8d", "\"\xe2\x80\x8d\""},  // U+200D
        {"\xe2\x80\xa7", "\xe2\x80\xa7", "\"\xe2\x80\xa7\""},  // U+2027
        {"\xe2\x80\xaf", "\xe2\x80\xaf", "\"\xe2\x80\xaf\""},  // U+202F
        {"\xe2\x81\xa5", "\xe2\x81\xa5", "\"\xe2\x81\xa5\""},  // U+2065
        {"\xe2\x81\xaa", "\xe2\x81\xaa", "\"\xe2\x81\xaa\""},  // U+206A
        {"evil\xe2\x80\xaelpm.exe", "evil\\xe2\\x80\\xaelpm.exe", "\"evil\\u202elpm.exe\""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(qelcheck::TextName(row.bytes), row.text) << row.text;
        EXPECT_EQ(qelcheck::JsonString(row.bytes), row.json) << row.text;
    }
    // The text output and JSON escape the same characters: every code point below U+3000 that
    // one escapes, the other does too.
    for (char32_t cp = 0x20; cp < 0x3000; ++cp) {
        if (cp == '\\' || cp == '"' || (cp >= 0xD800 && cp <= 0xDFFF)) continue;
        std::string utf8;
        if (cp < 0x80) {
            utf8 += static_cast<char>(cp);
        } else if (cp < 0x800) {
            utf8 += static_cast<char>(0xC0 | (cp >> 6));
            utf8 += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            utf8 += static_cast<char>(0xE0 | (cp >> 12));
            utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (cp & 0x3F));
        }
        const bool textEscapes = qelcheck::TextName(utf8) != utf8;
        const bool jsonEscapes = qelcheck::JsonString(utf8) != "\"" + utf8 + "\"";
        ASSERT_EQ(textEscapes, jsonEscapes) << std::hex << static_cast<unsigned>(cp);
        ASSERT_EQ(textEscapes, cp >= 0x7F && (cp <= 0x9F || qeltext::IsLayoutControl(cp)))
            << std::hex << static_cast<unsigned>(cp);
    }
}

#ifndef _WIN32
// A folder's member is shown after the folder as the user wrote it, with one separator between.
TEST_F(CheckTest, MembersJoinTheFolderWithOneSlash) {
    struct Row {
        const char* folder;
        const char* shown;
    };
    const Row rows[] = {
        {"dir", "dir/x.tex"}, {"dir/", "dir/x.tex"}, {"/", "/x.tex"}, {"", "x.tex"}, {"a//", "a//x.tex"}};
    for (const Row& row : rows) {
        EXPECT_EQ(qelcheck::JoinForDisplay(row.folder, "x.tex"), row.shown) << row.folder;
    }
    WriteFile(root_ / "Wolf.mdl", GoodMdl());
    WriteFile(root_ / "Wolf.tex", GoodTex());
    const RunResult r = RunTool({root_.string() + "/"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind(Path("Wolf.mdl") + " + " + Path("Wolf.tex") + ": acceptable: ", 0), 0u) << r.out;
}
#endif

// A readable model whose partner could not be read is marked unjudged in JSON, as the plug-in
// never judges it; a model that could not be read itself, or a pair read whole, is not.
TEST_F(CheckTest, JsonMarksOnlyAReadableModelWithoutItsPartnerUnjudged) {
    WriteFile(root_ / "lone.mdl", GoodMdl());
    WriteFile(root_ / "nothing.mdl", {});
    WriteFile(root_ / "pair.mdl", GoodMdl());
    WriteFile(root_ / "pair.tex", GoodTex());
    WriteFile(root_ / "hollow.mdl", GoodMdl());
    WriteFile(root_ / "hollow.tex", {});
    const RunResult r = RunTool({"--json", root_.string()});
    EXPECT_EQ(r.status, 1) << r.err;
    struct Row {
        std::string path;
        bool unjudged;
    };
    const Row rows[] = {
        {Path("hollow.mdl"), true}, {Path("lone.mdl"), true}, {Path("nothing.mdl"), false}, {Path("pair.mdl"), false}};
    const std::vector<std::string> lines = Lines(r.out);
    for (const Row& row : rows) {
        const std::string head = "{\"path\":" + qelcheck::JsonString(row.path) + ",";
        const auto line =
            std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(head, 0) == 0; });
        ASSERT_NE(line, lines.end()) << row.path << "\n" << r.out;
        EXPECT_EQ(line->find(",\"judged\":false") != std::string::npos, row.unjudged) << *line;
    }
}

// A file listed in the folder that is gone, empty or not a file when it is read refuses its pair
// (status 1); only a file that is there and cannot be read is an error of the run (status 2).
TEST(CheckPairs, AFileGoneBeforeItIsReadRefusesThePair) {
    const qelkit::Image mdl = GoodMdl();
    const qelkit::Image tex = GoodTex();
    using qelcheck::ReadStatus;
    struct Row {
        ReadStatus mdl;
        bool partner;
        ReadStatus tex;
        qelcheck::Status status;
    };
    const Row rows[] = {
        {ReadStatus::Ok, true, ReadStatus::Ok, qelcheck::kAcceptable},
        {ReadStatus::Missing, false, ReadStatus::Missing, qelcheck::kRejected},
        {ReadStatus::Missing, true, ReadStatus::Ok, qelcheck::kRejected},
        {ReadStatus::Ok, true, ReadStatus::Missing, qelcheck::kRejected},
        {ReadStatus::Empty, false, ReadStatus::Missing, qelcheck::kRejected},
        {ReadStatus::NotAFile, true, ReadStatus::Ok, qelcheck::kRejected},
        {ReadStatus::Permission, false, ReadStatus::Missing, qelcheck::kError},
        {ReadStatus::Failed, true, ReadStatus::Ok, qelcheck::kError},
        {ReadStatus::Ok, true, ReadStatus::Permission, qelcheck::kError},
    };
    for (const Row& row : rows) {
        qelcheck::PairNames names;
        names.mdlName = "a.mdl";
        names.wantedTex = "a.tex";
        names.havePartner = row.partner;
        if (row.partner) names.texName = "a.tex";
        const qelcheck::FileBytes mdlFile{row.mdl, row.mdl == ReadStatus::Ok ? mdl.data() : nullptr,
                                          row.mdl == ReadStatus::Ok ? mdl.size() : 0};
        const qelcheck::FileBytes texFile{row.tex, row.tex == ReadStatus::Ok ? tex.data() : nullptr,
                                          row.tex == ReadStatus::Ok ? tex.size() : 0};
        for (const bool json : {false, true}) {
            qelcheck::Options opt;
            opt.json = json;
            std::string out;
            std::string err;
            const qelcheck::PairOutcome p = qelcheck::JudgePair("m", names, mdlFile, texFile, false);
            EXPECT_EQ(qelcheck::FormatPair(p, opt, out, err), row.status)
                << qelcheck::ReadStatusKey(row.mdl) << " " << row.partner << " " << qelcheck::ReadStatusKey(row.tex);
        }
    }
}

// Each reader's limit is itself readable; one byte more is not.
TEST(CheckReader, EachSizeLimitIsInclusive) {
    using qelcheck::ReadStatus;
    EXPECT_EQ(qelcheck::SizeStatus(0), ReadStatus::Empty);
    EXPECT_EQ(qelcheck::SizeStatus(1), ReadStatus::Ok);
    EXPECT_EQ(qelcheck::SizeStatus(kMaxFileBufferSize), ReadStatus::Ok);
    EXPECT_EQ(qelcheck::SizeStatus(kMaxFileBufferSize + 1), ReadStatus::TooLarge);
    EXPECT_EQ(qelcheck::GameSizeStatus(1), ReadStatus::Ok);
    EXPECT_EQ(qelcheck::GameSizeStatus(256u << 20), ReadStatus::Ok);
    EXPECT_EQ(qelcheck::GameSizeStatus((256u << 20) + 1), ReadStatus::TooLarge);
    EXPECT_EQ(qelcheck::GameSizeStatus(UINT64_MAX), ReadStatus::TooLarge);
}

#ifndef _WIN32
// The block keeps every byte in its order, whichever call crosses or lands on its boundary, and a
// write the system refuses makes the stream fail.
TEST_F(CheckTest, BlockOutputKeepsEveryByteAcrossItsBoundary) {
    const std::size_t block = qelcheck::BlockOutput::kBlockSize;
    const auto pattern = [](std::size_t n, std::size_t from) {
        std::string s(n, '\0');
        for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (from + i) % 23);
        return s;
    };
    struct Row {
        const char* what;
        std::vector<std::size_t> writes;  // lengths; 1 goes through put(), the rest through write()
    };
    const Row rows[] = {
        {"a character exactly on the boundary", {block, 1, 5}},
        {"a character after one short of a block", {block - 1, 1, 1, 1}},
        {"a write across the boundary", {block - 3, 7}},
        {"two whole blocks and a character", {2 * block, 1}},
        {"characters one at a time to the boundary and past", {block - 2, 1, 1, 1, 1}},
    };
    for (const Row& row : rows) {
        const std::string file = Path("out.bin");
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        std::string expected;
        {
            qelcheck::BlockOutput buf(fd);
            std::ostream out(&buf);
            for (const std::size_t n : row.writes) {
                const std::string part = pattern(n, expected.size());
                if (n == 1) {
                    out.put(part[0]);
                } else {
                    out.write(part.data(), static_cast<std::streamsize>(n));
                }
                expected += part;
            }
            out.flush();
            EXPECT_TRUE(out.good()) << row.what;
        }
        ::close(fd);
        std::ifstream in(file, std::ios::binary);
        const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(got.size(), expected.size()) << row.what;
        EXPECT_TRUE(got == expected) << row.what;
    }
    // A device that takes nothing: the flush fails, and so does the program's run.
    const int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    {
        qelcheck::BlockOutput buf(full);
        std::ostream out(&buf);
        out << "one line\n";
        out.flush();
        EXPECT_FALSE(out.good());
    }
    ::close(full);
    WriteFile(root_ / "Wolf.mdl", GoodMdl());
    WriteFile(root_ / "Wolf.tex", GoodTex());
    const std::string command =
        std::string("'") + QELCHECK_EXE + "' '" + root_.string() + "' > /dev/full 2>'" + Path("err.txt") + "'";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 2);
    std::ifstream err(Path("err.txt"));
    std::string line;
    std::getline(err, line);
    EXPECT_EQ(line, "quenmarl-check: cannot write the output");
}
#endif

}  // namespace
