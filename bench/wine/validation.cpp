#include <windows.h>
#include <strsafe.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/wine/bare.h"
#include "bench/wine/figures.h"
#include "bench/wine/harness.h"
#include "bench/wine/pairs.h"
#include "bench/wine/session.h"
#include "bench/wine/trace.h"
#include "assets/qelassets.h"

namespace qbench {

// ---- Figures: validation as a share of reading the pair ---------------------------------------
// The least that any validator of the pair must do in memory: load every relocation entry and
// the word it lists, once. Plain 32-bit sums, nothing judged.
namespace {

[[gnu::noinline]] std::uint32_t TouchRelocations(const std::uint8_t* d, std::uint32_t table, std::uint32_t count) {
    std::uint32_t acc = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t e, v;
        std::memcpy(&e, d + table + 4 * i, 4);
        std::memcpy(&v, d + e, 4);
        acc += e + v;
    }
    return acc;
}

}  // namespace

void MeasureValidationShare(Pair& pair, const Placed& p) {
    const std::string figure = std::string("validation, ") + pair.label + ": share of reading the pair";
    const auto& mdl = pair.mdl.image.bytes;
    const auto& tex = pair.tex.image.bytes;
    const qelkit::MdlLayout& ml = pair.mdl.image.layout;
    const qelkit::TexLayout& tl = pair.tex.image.layout;
    qelassets::HumanoidModel model;
    bool accepted = true;
    std::vector<Probe> probes = {
        {"validators", [] {},
         [&](int reps) {
             for (int i = 0; i < reps; ++i) {
                 std::memset(&model, 0, sizeof model);
                 accepted =
                     qelassets::ValidateHumanoidMdl(mdl.data(), static_cast<std::uint32_t>(mdl.size()), model) &&
                     qelassets::ValidateTextureArchive(tex.data(), static_cast<std::uint32_t>(tex.size())) == 1 &&
                     accepted;
             }
         },
         0},
        {"two bare reads", [] { ForgetCalls(); },
         [&](int reps) {
             for (int i = 0; i < reps; ++i) gSink = gSink + BareRead(p.mdl) + BareRead(p.tex);
         },
         0},
        {"relocation touch", [] {},
         [&](int reps) {
             for (int i = 0; i < reps; ++i)
                 gSink = gSink + TouchRelocations(mdl.data(), ml.relocationTable, ml.relocationCount) +
                         TouchRelocations(tex.data(), tl.relocationTable, tl.relocationCount);
         },
         0},
    };
    constexpr int kBatches = 15;
    const auto t = qbench::Interleave(probes, kBatches, 0.02);
    if (!accepted) {
        NotMeasured(figure, "<= 1%", "the validators do not accept the pair");
        return;
    }
    const Spread share = SpreadOf(kBatches, [&](int i) { return t[0][i] / t[1][i]; });
    const Spread touchShare = SpreadOf(kBatches, [&](int i) { return t[2][i] / t[1][i]; });
    const double mv = qbench::Median(t[0]), mr = qbench::Median(t[1]), mt = qbench::Median(t[2]);
    pair.validation = mv;
    const std::string value = Format(
        "%s (validators %s / two bare reads %s; loading the %u + %u relocation entries and their words "
        "alone: %s, %s)",
        Show(share, 2, true).c_str(), Duration(mv).c_str(), Duration(mr).c_str(), ml.relocationCount,
        tl.relocationCount, Duration(mt).c_str(), Show(touchShare, 2, true).c_str());
    if (!pair.floorAboveGoal) {
        Emit({figure, value, "<= 1%", Met(share.median <= 0.01)});
        return;
    }
    // Here the least any validator must do is itself above 1% of reading the pair, so no
    // validator could meet that goal: the share is told, and the figure that can fail is the
    // validators over that least work, in the same batches.
    Emit({figure, value + "; that least work alone is above 1% of reading the pair, so no validator could meet 1%",
          "(information)", "-"});
    const Spread overFloor = SpreadOf(kBatches, [&](int i) { return t[0][i] / t[2][i]; });
    Emit({std::string("validation, ") + pair.label +
              ": validators / loading each relocation entry and the word it lists once",
          Format("%s (%s / %s)", Show(overFloor, 2, false).c_str(), Duration(mv).c_str(), Duration(mt).c_str()), "<= 2",
          Met(overFloor.median <= 2)});
}

}  // namespace qbench
