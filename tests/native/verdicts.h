// Runs both overloads of each validator on one image and checks the contract they share: the same
// verdict, `out` zeroed on rejection, a reason on rejection only.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "assets/qelassets.h"
#include "kit/qelkit.h"

namespace qeltest {

// A table case's test name: its `name` with every character but letters and digits made '_'.
template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& info) {
    std::string name;
    // Googletest accepts only letters, digits and underscores in a parameter's test name, and the
    // names of one suite must differ. Two cases called "a-b" and "a b" would both become "a_b" and
    // clash.
    for (const char c : std::string(info.param.name)) {
        // The cast matters because isalnum is undefined for a negative value other than EOF, which
        // a plain char above 0x7F can be.
        name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    }
    return name;
}

struct MdlVerdict {
    bool accepted = false;
    qelassets::HumanoidModel out{};
    qelassets::Rejection why{};
};

// Compares raw bytes, padding included, so a validator has to clear the whole object and not just
// its named fields.
inline bool AllZero(const qelassets::HumanoidModel& model) {
    const qelassets::HumanoidModel zero{};
    return std::memcmp(&model, &zero, sizeof model) == 0;
}

// A null rule is the mark of "no rejection", whatever the other fields hold. The stale value
// planted below would read "stale [stale @7]".
inline std::string Describe(const qelassets::Rejection& why) {
    if (why.rule == nullptr) {
        return "no rejection";
    }
    return std::string(why.rule) + " [" + (why.field ? why.field : "?") + " @" + std::to_string(why.offset) + "]";
}

// Returns the traced verdict, so callers can look at the reason too. The checks are EXPECT and not
// ASSERT because a fatal assertion can only be used in a function returning void.
inline MdlVerdict RunMdl(const std::uint8_t* data, std::uint32_t size) {
    MdlVerdict plain;
    MdlVerdict traced;
    // Sentinels show which bytes each call wrote.
    std::memset(&plain.out, 0xA5, sizeof plain.out);
    // The fill differs from the first one on purpose: a byte that neither call writes stays 0xA5
    // in one object and 0x5A in the other, so the memcmp below fails even on an accepted image.
    std::memset(&traced.out, 0x5A, sizeof traced.out);
    // Starts with a reason already present, so an accepted image passes only if the validator
    // itself sets the rule back to null.
    traced.why = qelassets::Rejection{"stale", "stale", 7};
    plain.accepted = qelassets::ValidateHumanoidMdl(data, size, plain.out);
    traced.accepted = qelassets::ValidateHumanoidMdl(data, size, traced.out, &traced.why);

    EXPECT_EQ(plain.accepted, traced.accepted) << "overloads disagree; traced says " << Describe(traced.why);
    EXPECT_EQ(0, std::memcmp(&plain.out, &traced.out, sizeof plain.out)) << "overloads filled out differently";
    if (traced.accepted) {
        EXPECT_EQ(nullptr, traced.why.rule) << "accepted image still carries a reason";
    } else {
        EXPECT_TRUE(AllZero(plain.out)) << "out not zeroed on rejection";
        EXPECT_TRUE(AllZero(traced.out)) << "out not zeroed on rejection";
        EXPECT_NE(nullptr, traced.why.rule) << "rejection without a rule";
        EXPECT_NE(nullptr, traced.why.field) << "rejection without a field";
    }
    return traced;
}

inline MdlVerdict RunMdl(const qelkit::Image& image) {
    return RunMdl(image.data(), static_cast<std::uint32_t>(image.size()));
}

// The initial -1 lies outside the range 0 to 2 that RunTex accepts, so it cannot pass for a real
// result.
struct TexVerdict {
    std::int32_t result = -1;
    qelassets::Rejection why{};
};

inline TexVerdict RunTex(const std::uint8_t* data, std::uint32_t size) {
    TexVerdict traced;
    traced.why = qelassets::Rejection{"stale", "stale", 7};
    const std::int32_t plain = qelassets::ValidateTextureArchive(data, size);
    traced.result = qelassets::ValidateTextureArchive(data, size, &traced.why);
    EXPECT_EQ(plain, traced.result) << "overloads disagree; traced says " << Describe(traced.why);
    // Zero is the rejection; 1 and 2 both count as accepted, and which of them fits the archive is
    // left to the caller.
    EXPECT_TRUE(traced.result >= 0 && traced.result <= 2) << traced.result;
    if (traced.result != 0) {
        EXPECT_EQ(nullptr, traced.why.rule) << "accepted archive still carries a reason";
    } else {
        EXPECT_NE(nullptr, traced.why.rule) << "rejection without a rule";
        EXPECT_NE(nullptr, traced.why.field) << "rejection without a field";
    }
    return traced;
}

inline TexVerdict RunTex(const qelkit::Image& image) {
    return RunTex(image.data(), static_cast<std::uint32_t>(image.size()));
}

// Expects a rejection blamed on `field` at `offset`; a null field expects acceptance.
template <typename Verdict>
void ExpectBlame(const Verdict& verdict, bool accepted, const char* field, std::uint32_t offset) {
    if (field == nullptr) {
        EXPECT_TRUE(accepted) << "want accepted, have " << Describe(verdict.why);
        return;
    }
    EXPECT_FALSE(accepted) << "want rejected by " << field << " @" << offset;
    // Without a field there is nothing to compare; RunMdl and RunTex already report a rejection
    // that lacks one.
    if (verdict.why.field != nullptr) {
        EXPECT_STREQ(field, verdict.why.field) << Describe(verdict.why);
        EXPECT_EQ(offset, verdict.why.offset) << Describe(verdict.why);
    }
}

}  // namespace qeltest
