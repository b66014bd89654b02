// The JSON text helpers that quenmarl-check and the sandbox share. Run natively (json-tests) and
// under Wine in sandbox-tests, where the floats are the sandbox's SSE floats.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/common/json.h"

namespace {

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(JsonTest, StringsEscapeEveryByteThatIsNotPrintableAscii) {
    EXPECT_EQ(qeljson::String("plain text", qeljson::Bytes::Latin1), "\"plain text\"");
    EXPECT_EQ(qeljson::String("a\"b\\c", qeljson::Bytes::Latin1), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(qeljson::String("[Quenmarl] x\n\r\t", qeljson::Bytes::Latin1), "\"[Quenmarl] x\\n\\r\\t\"");
    EXPECT_EQ(qeljson::String(std::string("\x00\x01\x1f\x7f", 4), qeljson::Bytes::Latin1),
              "\"\\u0000\\u0001\\u001f\\u007f\"");
    EXPECT_EQ(qeljson::String("\xe9\xff\x80", qeljson::Bytes::Latin1), "\"\\u00e9\\u00ff\\u0080\"");
    // Every byte value maps to one output form: all 256 give 256 distinct texts.
    std::vector<std::string> all;
    for (int b = 0; b < 256; ++b)
        all.push_back(qeljson::String(std::string(1, static_cast<char>(b)), qeljson::Bytes::Latin1));
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::unique(all.begin(), all.end()), all.end());
}

TEST(JsonTest, FloatsReadBackBitForBit) {
    struct Case {
        float value;
        const char* text;
    } cases[] = {
        {0.055f, "0.055"},
        {0.6f, "0.6"},
        {0.81f, "0.81"},
        {0.33f + 0.043f * 1.0f, "0.37300003"},  // the second entry row, computed as the plug-in does
        {1.0f, "1.0"},                          // never an integer
        {100.0f, "100.0"},
        {-0.0f, "-0.0"},
        {16777216.0f, "16777216.0"},
        {1e20f, "1e+20"},
        {std::nanf(""), "\"NaN\""},
        {INFINITY, "\"Infinity\""},
        {-INFINITY, "\"-Infinity\""},
    };
    for (const Case& c : cases) EXPECT_EQ(qeljson::Float(c.value), c.text);

    // A sweep of bit patterns across every exponent, denormals included.
    std::uint32_t bits = 0x9E3779B9u;
    for (int k = 0; k < 50000; ++k) {
        bits = bits * 1664525u + 1013904223u;
        float f;
        std::memcpy(&f, &bits, sizeof f);
        if (!std::isfinite(f)) continue;
        const std::string text = qeljson::Float(f);
        ASSERT_TRUE(SameBits(std::strtof(text.c_str(), nullptr), f)) << text;
        ASSERT_TRUE(SameBits(static_cast<float>(std::strtod(text.c_str(), nullptr)), f)) << text;
        ASSERT_NE(text.find_first_of(".e"), std::string::npos) << text;
    }
}

// In the UTF-8 form text stays text, except the characters that a terminal or a script that
// embeds the JSON would act on: the C1 controls and the layout controls, U+2028 and U+2029 among
// them, are written as \uXXXX.
TEST(JsonTest, Utf8FormEscapesTheControlsAndTheLineSeparators) {
    struct Row {
        const char* bytes;
        const char* json;
    };
    const Row rows[] = {
        {"\xe2\x80\xa8", "\"\\u2028\""},
        {"\xe2\x80\xa9", "\"\\u2029\""},
        {"a\xe2\x80\xa8"
         "b\xe2\x80\xa9"
         "c",
         "\"a\\u2028b\\u2029c\""},
        {"\xe2\x80\xae", "\"\\u202e\""},
        {"\xc2\x85", "\"\\u0085\""},
        {"\xe2\x80\xa7\xe2\x80\xaf", "\"\xe2\x80\xa7\xe2\x80\xaf\""},
        {"\xc3\xa9", "\"\xc3\xa9\""},
        {"\xff", "\"\\udcff\""},
    };
    for (const Row& row : rows) EXPECT_EQ(qeljson::String(row.bytes, qeljson::Bytes::Utf8), row.json) << row.json;
    // The Latin-1 form writes each byte beyond ASCII as its own \u00XX.
    EXPECT_EQ(qeljson::String("\xe2\x80\xa8", qeljson::Bytes::Latin1), "\"\\u00e2\\u0080\\u00a8\"");
}

}  // namespace
