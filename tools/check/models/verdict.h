// A file's verdict: the validators run on its bytes as the plug-in runs them (an archive also
// inflated), and the short phrases that every line and sentence about a verdict shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/check/models/inflate.h"
#include "assets/qelassets.h"
#include "tools/check/core/read_status.h"

namespace qelcheck {

struct MdlVerdict {
    ReadStatus read = ReadStatus::Missing;
    bool ok = false;
    qelassets::HumanoidModel model{};
    qelassets::Rejection why{};
    bool haveWhy = false;  // the validator ran through its why overload and rejected
};

struct TexVerdict {
    ReadStatus read = ReadStatus::Missing;
    std::int32_t result = 0;
    qelassets::Rejection why{};
    bool haveWhy = false;
    // A compressed archive (result 2) is also inflated and its content judged: what the game's
    // engine will find, beside the plug-in's verdict.
    bool inflateRan = false;
    InflateReport inflate{};
};

// With `wantWhy` the verdict comes from the why overload alone, so the reason and the verdict
// cannot disagree; without it the plain overload that the plug-in calls decides.
[[nodiscard]] MdlVerdict JudgeMdl(const std::uint8_t* data, std::size_t size, bool wantWhy);
[[nodiscard]] TexVerdict JudgeTex(const std::uint8_t* data, std::size_t size, bool wantWhy);

// A file given by itself, judged as an MDL or a TEX file (the verdict's `read` is the file's).
[[nodiscard]] MdlVerdict JudgeMdlFile(const FileBytes& file, bool wantWhy);
[[nodiscard]] TexVerdict JudgeTexFile(const FileBytes& file, bool wantWhy);

// What the text output says of a refused file when the reason was not asked for.
inline constexpr char kWhyHint[] = "--why tells why";

// The rule, the field where the rule does not already name it, and the offset:
// "version is not 1, at offset 4"; "mesh list empty (field mesh list first entry), at offset 48".
[[nodiscard]] std::string WhyText(const qelassets::Rejection& why);

// An accepted model: its internal name and mesh count ("model \"x\", 2 meshes").
[[nodiscard]] std::string ModelText(const qelassets::HumanoidModel& model);
// The same text put after what `out` holds.
void AppendModelText(std::string& out, const qelassets::HumanoidModel& model);

// An accepted archive's form: "compressed archive" or "plain archive".
[[nodiscard]] const char* FormText(std::int32_t result);

}  // namespace qelcheck
