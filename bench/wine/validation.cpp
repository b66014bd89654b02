#include <windows.h>
#include <strsafe.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bare.h"
#include "figures.h"
#include "harness.h"
#include "pairs.h"
#include "session.h"
#include "trace.h"
#include "qelassets.h"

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
                 accepted = qelassets::ValidateHumanoidMdl(mdl.data(), static_cast<std::uint32_t>(mdl.size()), model) &&
                            qelassets::ValidateTextureArchive(tex.data(), static_cast<std::uint32_t>(tex.size())) == 1 &&
                            accepted;
             }
         }, 0},
        {"two bare reads", [] { ForgetCalls(); },
         [&](int reps) { for (int i = 0; i < reps; ++i) gSink = gSink + BareRead(p.mdl) + BareRead(p.tex); }, 0},
        {"relocation touch", [] {},
         [&](int reps) {
             for (int i = 0; i < reps; ++i)
                 gSink = gSink + TouchRelocations(mdl.data(), ml.relocationTable, ml.relocationCount) +
                         TouchRelocations(tex.data(), tl.relocationTable, tl.relocationCount);
         }, 0},
    };
    constexpr int batches = 15;
    const auto t = qbench::Interleave(probes, batches, 0.02);
    if (!accepted) {
        NotMeasured(figure, "<= 1%", "the validators do not accept the pair");
        return;
    }
    const Spread share = SpreadOf(batches, [&](int i) { return t[0][i] / t[1][i]; });
    const Spread touchShare = SpreadOf(batches, [&](int i) { return t[2][i] / t[1][i]; });
    const double mv = qbench::Median(t[0]), mr = qbench::Median(t[1]), mt = qbench::Median(t[2]);
    pair.validation = mv;
    const bool met = share.median <= 0.01;
    std::string metText = Met(met);
    if (!met && touchShare.median > 0.01)
        metText += ": loading each relocation entry and the word it lists once, which every validator of the pair "
                   "must do, is itself above 1% of reading the pair";
    Emit({figure,
          Format("%s (validators %s / two bare reads %s; loading the %u + %u relocation entries and their words "
                 "alone: %s, %s)",
                 Show(share, 2, true).c_str(), Duration(mv).c_str(), Duration(mr).c_str(), ml.relocationCount,
                 tl.relocationCount, Duration(mt).c_str(), Show(touchShare, 2, true).c_str()),
          "<= 1%", metText});
}

}  // namespace qbench
