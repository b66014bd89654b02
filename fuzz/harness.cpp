/*
 * Runs the asset validators and the inflater on arbitrary bytes and aborts the process when a
 * result contradicts what an accepted or rejected input must look like. Each harness function
 * returns 0 whether the input was accepted, rejected or skipped, so a broken rule shows only as an
 * abort. The model, texture and mesh functions call their validator with and without a rejection
 * record and compare the outcomes. The inflate function first asks the texture validator and goes
 * on only with archives it classes as 2. Nothing is kept between calls, so one input reproduces a
 * failure.
 */
#include "fuzz/harness.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/check/models/inflate.h"
#include "assets/qelassets.h"

namespace qelfuzz {
namespace {

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "broken invariant: %s\n", what);
    std::abort();
}

// Unlike assert, this still checks in builds that define NDEBUG.
void Require(bool holds, const char* what) {
    if (!holds) {
        Broken(what);
    }
}

// Assembles the value low byte first, whatever the host's byte order or the pointer's alignment:
// bytes 50 4D 4C 43 give 0x434C4D50. The caller must have made sure that four bytes are there.
std::uint32_t Read32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool AllZero(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    for (std::size_t i = 0; i < n; ++i) {
        if (b[i] != 0) {
            return false;
        }
    }
    return true;
}

// A rejection through the why overload must say which rule and field failed.
void RequireReason(const qelassets::Rejection& why) {
    Require(why.rule != nullptr && why.rule[0] != '\0', "a rejection names its rule");
    Require(why.field != nullptr && why.field[0] != '\0', "a rejection names its field");
}

}  // namespace

int FuzzMdl(const std::uint8_t* data, std::size_t size) {
    // The validators take 32-bit sizes and refuse every image above 64 MiB on its size alone.
    if (size > 0x4000000) {
        return 0;
    }
    const auto n = static_cast<std::uint32_t>(size);
    qelassets::HumanoidModel plain;
    // The two records start with different fills, 0xA5 and 0x5A, so any byte the validator leaves
    // unwritten, padding included, differs in the memcmp below. With equal fills it would go
    // unnoticed.
    std::memset(&plain, 0xA5, sizeof plain);
    const bool ok = qelassets::ValidateHumanoidMdl(data, n, plain);

    qelassets::HumanoidModel withWhy;
    std::memset(&withWhy, 0x5A, sizeof withWhy);
    qelassets::Rejection why;
    const bool okWhy = qelassets::ValidateHumanoidMdl(data, n, withWhy, &why);

    Require(ok == okWhy, "plain and why overloads agree on the verdict");
    Require(std::memcmp(&plain, &withWhy, sizeof plain) == 0, "plain and why overloads give the same record");
    if (!ok) {
        Require(AllZero(&plain, sizeof plain), "a rejected model leaves the record all zero");
        RequireReason(why);
        return 0;
    }
    Require(plain.meshCount >= 1 && plain.meshCount <= 64, "mesh count 1 to 64");
    Require(plain.name[0] != '\0', "the name is not empty");
    std::size_t len = 0;
    // The bound is tested before the byte is read, so a name without a terminator ends the loop at
    // len == sizeof plain.name and fails the check after it.
    while (len < sizeof plain.name && plain.name[len] != '\0') {
        const auto c = static_cast<unsigned char>(plain.name[len]);
        Require(c >= 32 && c <= 126, "the name is printable ASCII");
        ++len;
    }
    Require(len < sizeof plain.name, "the name is terminated within its 40 bytes");
    Require(size >= 48 && Read32(data) == 0x434C4D50, "an accepted model starts with its magic");
    return 0;
}

int FuzzTex(const std::uint8_t* data, std::size_t size) {
    if (size > 0x4000000) {
        return 0;
    }
    const auto n = static_cast<std::uint32_t>(size);
    const std::int32_t result = qelassets::ValidateTextureArchive(data, n);
    qelassets::Rejection why;
    const std::int32_t resultWhy = qelassets::ValidateTextureArchive(data, n, &why);

    Require(result >= 0 && result <= 2, "result 0, 1 or 2");
    Require(result == resultWhy, "plain and why overloads agree");
    if (result == 0) {
        RequireReason(why);
    } else if (result == 1) {
        Require(size >= 44 && Read32(data) == 0x54444354, "a plain archive starts with its magic");
    } else {
        // Only 2 is left here, since the range check above has aborted on anything else. The size
        // is tested first so that memcmp never reads past a short input.
        Require(size >= 14 && std::memcmp(data, "ZLEQ", 4) == 0, "a compressed archive starts with its magic");
    }
    return 0;
}

int FuzzInflate(const std::uint8_t* data, std::size_t size) {
    // The reader's limit: the checker never holds a larger file.
    if (size > 0x2000000 || qelassets::ValidateTextureArchive(data, static_cast<std::uint32_t>(size)) != 2) {
        return 0;
    }
    // An exact-size copy, so the sanitizer sees any read at or past the end of the file.
    const std::vector<std::uint8_t> copy(data, data + size);
    const qelcheck::InflateReport r = qelcheck::InflateArchive(copy.data(), copy.size());
    Require(r.sizeField == Read32(data + 4), "the size field is the one at offset 4");
    // Widened before adding: in 32 bits, a size field of 0xFFFFFFFF plus one would wrap to 0.
    Require(r.inflated <= static_cast<std::uint64_t>(r.sizeField) + 1, "never more than the size field plus one byte");
    Require(r.trailing < size - 8, "trailing bytes lie after some of the stream");
    const std::string text = qelcheck::InflateFailureText(r);
    Require(qelcheck::InflateFailed(r) == !text.empty(), "a failure, and only a failure, has words");
    // The length separates the outcomes. For a size field of 100, Ok and Breaks need exactly 100
    // bytes, WrongSize at most 99 and TooLong exactly 101.
    switch (r.outcome) {
        case qelcheck::InflateReport::Ok:
        case qelcheck::InflateReport::Breaks:
            Require(r.inflated == r.sizeField, "a judged content has the size field's length");
            break;
        case qelcheck::InflateReport::WrongSize:
            Require(r.inflated < r.sizeField, "a short content is shorter than the size field");
            break;
        case qelcheck::InflateReport::TooLong:
            Require(r.inflated == static_cast<std::uint64_t>(r.sizeField) + 1, "a long stream stops at the bound");
            break;
        case qelcheck::InflateReport::Damaged:
            // The damage position counts from the start of the file, and the stream begins at
            // offset 8.
            Require(r.damagedAt >= 8 && r.damagedAt < size, "the damage lies in the stream");
            Require(r.trailing == 0, "a damaged stream has no end");
            break;
        case qelcheck::InflateReport::NoMemory:
            Require(r.inflated == 0, "nothing is inflated without memory");
            break;
        case qelcheck::InflateReport::EndsEarly:
            // Equality is allowed because a stream can be cut after its last content byte but
            // before its own end.
            Require(r.inflated <= r.sizeField && r.trailing == 0, "a cut stream is within the bound and has no end");
            break;
    }
    if (r.outcome == qelcheck::InflateReport::Breaks) RequireReason(r.why);
    return 0;
}

int FuzzMesh(const std::uint8_t* data, std::size_t size) {
    // The first four bytes of the input are the mesh offset and the rest is the archive. Testing
    // size < 4 first keeps size - 4 from wrapping.
    if (size < 4 || size - 4 > 0x4000000) {
        return 0;
    }
    const std::uint32_t meshOffset = Read32(data);
    // An exact-size copy, so the sanitizer sees any read at or past the bound.
    const std::size_t archiveSize = size - 4;
    std::vector<std::uint8_t> copy(data + 4, data + size);
    // The archive view uses the copy's storage, so the copy must outlive every Mesh call.
    const qelassets::detail::Archive archive{copy.data(), static_cast<std::uint32_t>(archiveSize)};

    bool skinned = false;
    const bool ok = qelassets::detail::Mesh(archive, meshOffset, skinned);
    bool skinnedWhy = false;
    qelassets::Rejection why;
    const bool okWhy = qelassets::detail::Mesh(archive, meshOffset, skinnedWhy, &why);
    // Starting from true tells a flag that was cleared from one left alone, which the two calls
    // starting from false cannot show.
    bool stays = true;
    const bool okAgain = qelassets::detail::Mesh(archive, meshOffset, stays);

    Require(ok == okWhy && ok == okAgain, "plain and why overloads agree on the verdict");
    Require(skinned == skinnedWhy, "plain and why overloads agree on the skinned flag");
    Require(stays, "the skinned flag is never cleared");
    if (!ok) {
        Require(!skinned, "a rejected mesh leaves the flag untouched");
        RequireReason(why);
        return 0;
    }
    // The offset is compared with the size before the subtraction, which would otherwise wrap. In
    // a 200-byte archive the last offset that passes is 20. The 180 bytes also cover the format
    // code read at offset 144 below.
    Require(meshOffset != 0 && meshOffset <= archiveSize && archiveSize - meshOffset >= 180,
            "an accepted mesh record's header lies within the bound");
    const std::uint32_t code = Read32(copy.data() + meshOffset + 144);
    Require(skinned == (code == 4446 || code == 4702), "the flag is set exactly for the skinned formats");
    return 0;
}

}  // namespace qelfuzz
