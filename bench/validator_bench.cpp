// Validator benchmarks on kit-made images, each beside a baseline that only streams the bytes the
// validator must touch: the relocation table and the words it lists, the records' fields, the names
// (bench/baselines.h).
//
//   validator-bench [benchmark flags]   the usual Google Benchmark run
//   validator-bench --ratios            each validator's time per file beside its baseline's, the two
//                                       timed in interleaved batches, and the MDL validator's time
//                                       against file size: "@row" and "@note" lines for scripts/bench.sh
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/baselines.h"
#include "bench/common/measure.h"
#include "assets/qelassets.h"
#include "kit/qelkit.h"

namespace {

using qbench::BaselineCompressed;
using qbench::BaselineMdl;
using qbench::BaselineTex;
using qbench::MakeMdlCase;
using qbench::MdlCase;
using qbench::TexCase;

// Below this a baseline is too short for a ratio to mean anything: only the times are shown.
constexpr double kShortestBaselineNs = 1000;

// Built on the first call and kept until the program ends, so the validator and its baseline read
// the very same image, and later calls cost next to nothing inside a timed loop.
const MdlCase& TypicalMdl() {
    static const MdlCase c = MakeMdlCase(qelkit::TypicalMdlSpec());
    return c;
}

const MdlCase& WorstMdl() {
    static const MdlCase c = MakeMdlCase(qelkit::WorstCaseMdlSpec());
    return c;
}

// Also the source of CompressedTex, so the plain and the compressed benchmarks cover the same 4096
// textures.
const TexCase& PlainTex() {
    static const TexCase c = [] {
        qelkit::TexSpec spec;
        spec.textures = qelkit::MakeTextures(4096);
        return TexCase{qelkit::BuildTex(spec)};
    }();
    return c;
}

const qelkit::Image& CompressedTex() {
    static const qelkit::Image image = qelkit::BuildCompressedTex(PlainTex().image.bytes);
    return image;
}

void ValidateMdl(benchmark::State& state, const MdlCase& c) {
    const auto size = static_cast<std::uint32_t>(c.image.bytes.size());
    qelassets::HumanoidModel model;
    // Tried once before timing: a rejected image could leave the validator early and give a short
    // time that says nothing about a full pass.
    if (!qelassets::ValidateHumanoidMdl(c.image.bytes.data(), size, model)) {
        state.SkipWithError("the kit image is rejected; the figure would mean nothing");
        return;
    }
    for (auto _ : state) {
        bool ok = qelassets::ValidateHumanoidMdl(c.image.bytes.data(), size, model);
        // Keeps the compiler from dropping the call as unused; ClobberMemory makes it treat memory
        // as changed, so that a pass is not carried over from one iteration to the next.
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
}

void StreamMdl(benchmark::State& state, const MdlCase& c) {
    for (auto _ : state) {
        std::uint64_t acc = BaselineMdl(c);
        benchmark::DoNotOptimize(acc);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * c.image.bytes.size());
}

// `want` is the exact result the image must give, not just success: Register passes 1 for the
// plain archive and 2 for the compressed one.
void ValidateTex(benchmark::State& state, const qelkit::Image& image, std::int32_t want) {
    const auto size = static_cast<std::uint32_t>(image.size());
    if (qelassets::ValidateTextureArchive(image.data(), size) != want) {
        state.SkipWithError("the kit archive is not judged as expected; the figure would mean nothing");
        return;
    }
    for (auto _ : state) {
        std::int32_t result = qelassets::ValidateTextureArchive(image.data(), size);
        benchmark::DoNotOptimize(result);
        benchmark::ClobberMemory();
    }
}

void StreamTex(benchmark::State& state, const TexCase& c) {
    for (auto _ : state) {
        std::uint64_t acc = BaselineTex(c);
        benchmark::DoNotOptimize(acc);
        benchmark::ClobberMemory();
    }
}

void StreamCompressed(benchmark::State& state, const qelkit::Image& image) {
    for (auto _ : state) {
        std::uint64_t acc = BaselineCompressed(image);
        benchmark::DoNotOptimize(acc);
        benchmark::ClobberMemory();
    }
}

// Must run before RunSpecifiedBenchmarks. The lambdas put off building the images until their
// benchmark is run, so a filtered run makes only the ones it needs; an image is built while the
// arguments are evaluated, before the timed loop starts.
void Register() {
    benchmark::RegisterBenchmark("Validate/MdlTypical", [](benchmark::State& s) { ValidateMdl(s, TypicalMdl()); });
    benchmark::RegisterBenchmark("Baseline/MdlTypical", [](benchmark::State& s) { StreamMdl(s, TypicalMdl()); });
    benchmark::RegisterBenchmark("Validate/MdlWorstCase", [](benchmark::State& s) { ValidateMdl(s, WorstMdl()); });
    benchmark::RegisterBenchmark("Baseline/MdlWorstCase", [](benchmark::State& s) { StreamMdl(s, WorstMdl()); });
    benchmark::RegisterBenchmark("Validate/TexPlain4096",
                                 [](benchmark::State& s) { ValidateTex(s, PlainTex().image.bytes, 1); });
    benchmark::RegisterBenchmark("Baseline/TexPlain4096", [](benchmark::State& s) { StreamTex(s, PlainTex()); });
    benchmark::RegisterBenchmark("Validate/TexCompressed",
                                 [](benchmark::State& s) { ValidateTex(s, CompressedTex(), 2); });
    benchmark::RegisterBenchmark("Baseline/TexCompressed",
                                 [](benchmark::State& s) { StreamCompressed(s, CompressedTex()); });
}

// ---- Interleaved figures ------------------------------------------------------------------
// The thread's processor time: a competing process on the same core does not add to it.
double Now() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    // Seconds and nanoseconds are joined into one number: 2 s and 500,000,000 ns give 2.5. Only
    // differences between two calls on the same thread are meaningful.
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::string Ns(double ns) { return qbench::Duration(ns * 1e-9); }

// An odd count makes the median the time of a real batch, the 16th of the 31 sorted values, not
// the mean of two.
constexpr int kBatches = 31;
constexpr double kBatchSeconds = 0.004;

// Nanoseconds per call of each side in each batch: result[side][batch]. One batch of each side
// in turn, the order turning from batch to batch; the repetitions of a batch are calibrated once.
std::vector<std::vector<double>> Interleave(const std::vector<std::function<void()>>& sides) {
    std::vector<int> reps;
    for (const auto& f : sides) {
        int n = 1;
        // Doubles the repetitions until one batch lasts at least 4 ms. A call of 3 us fails at
        // 1024 (about 3.1 ms) and settles at 2048 (about 6.1 ms); a call longer than 4 ms stays at
        // 1. The cap of 2^28 ends the search for a side that takes almost no time and keeps n well
        // within an int.
        for (;;) {
            const double t0 = Now();
            for (int i = 0; i < n; ++i) f();
            if (Now() - t0 >= kBatchSeconds || n >= (1 << 28)) break;
            n *= 2;
        }
        reps.push_back(n);
    }
    std::vector<std::vector<double>> t(sides.size());
    // With two sides, even rounds run 0 then 1 and odd rounds 1 then 0. Each round adds one value
    // to each side, so t[0][b] and t[1][b] come from the same round, which RatioSpread relies on.
    qbench::InTurn(sides.size(), kBatches, [&](std::size_t i, int) {
        const double t0 = Now();
        for (int r = 0; r < reps[i]; ++r) sides[i]();
        // The batch's seconds divided by its repetitions, in nanoseconds: 6.144 ms over 2048 calls
        // is 3000 ns.
        t[i].push_back((Now() - t0) / reps[i] * 1e9);
    });
    return t;
}

void Row(const std::string& figure, const std::string& value, const std::string& goal, const std::string& met) {
    qbench::Emit({figure, value, goal, met});
}

// Volatile, so each addition has to be carried out and the results of the timed calls count as
// used.
volatile std::uint64_t gSink = 0;

// A validator beside its bare pass over the same image.
bool Beside(const char* label, const std::function<bool()>& validate, const std::function<std::uint64_t()>& bare) {
    const std::string figure = std::string("validator time per file, ") + label + " (native x86-64)";
    // This call also builds the image on first use, which keeps that work out of the calibration
    // and the batches that follow.
    if (!validate()) {
        Row(figure, "not measured: the kit image is not judged as expected", "(information)", "-");
        return false;
    }
    const auto t = Interleave({[&] { gSink = gSink + validate(); }, [&] { gSink = gSink + bare(); }});
    // The ratio is taken batch by batch and only then reduced to a median, so it can differ
    // slightly from v / base. A slow spell that covers both sides of a round largely cancels out.
    const qbench::Spread ratio = qbench::RatioSpread(t[0], t[1]);
    const double v = qbench::Median(t[0]), base = qbench::Median(t[1]);
    char value[256];
    // The bound is in nanoseconds, like the medians from Interleave: a baseline of 800 ns prints
    // times only, one of 2000 ns also prints the ratio and its quartiles.
    if (base < kShortestBaselineNs)
        std::snprintf(value, sizeof value, "%s (its bare pass %s; no ratio: under 1 us)", Ns(v).c_str(),
                      Ns(base).c_str());
    else
        std::snprintf(value, sizeof value, "%s (its bare pass %s: %.2fx [%.2f-%.2f])", Ns(v).c_str(), Ns(base).c_str(),
                      ratio.median, ratio.low, ratio.high);
    Row(figure, value, "(information)", "-");
    return true;
}

// The MDL validator on models of 1, 4, 16 and 32 MiB (the typical shape topped up with
// relocation entries): linear when the time per MiB stays within a factor of two.
bool MdlScaling() {
    std::string value;
    std::vector<double> perMiB;
    // The order matters: perMiB[1] below must be the 4 MiB entry and the last one the 32 MiB
    // entry.
    for (std::uint32_t mib : {1u, 4u, 16u, 32u}) {
        qelkit::MdlSpec spec = qelkit::TypicalMdlSpec();
        // Shifting by 20 turns MiB into bytes: 4 << 20 is 4,194,304.
        spec.fillToSize = mib << 20;
        const MdlCase c = MakeMdlCase(spec);
        const auto size = static_cast<std::uint32_t>(c.image.bytes.size());
        qelassets::HumanoidModel model;
        // One rejected size gives up the whole figure, as growth cannot be judged with a point
        // absent; the row says so under the same title and goal.
        if (!qelassets::ValidateHumanoidMdl(c.image.bytes.data(), size, model)) {
            Row("validator time against file size, MDL 1 / 4 / 16 / 32 MiB (native x86-64)",
                "not measured: a kit image is rejected", "linear (time per MiB from 4 to 32 MiB within 2x)", "-");
            return false;
        }
        const auto t =
            Interleave({[&] { gSink = gSink + qelassets::ValidateHumanoidMdl(c.image.bytes.data(), size, model); }});
        const double ns = qbench::Median(t[0]);
        // Divides by the image's real size, not the size asked for, so a difference between the
        // two does not bend the figure.
        perMiB.push_back(ns / (size / 1048576.0));
        char part[128];
        std::snprintf(part, sizeof part, "%s%u MiB %s (%s per MiB)", value.empty() ? "" : ", ", mib, Ns(ns).c_str(),
                      Ns(perMiB.back()).c_str());
        value += part;
    }
    // A model of 1 MiB stays in the processor's caches between calls; the growth is read from
    // 4 MiB on.
    const double growth = perMiB.back() / perMiB[1];
    char tail[96];
    std::snprintf(tail, sizeof tail, "; per MiB, 32 over 4: %.2f", growth);
    // Perfectly linear time gives a growth of 1. With 50 us per MiB at 4 MiB and 60 us at 32 MiB
    // it is 1.20 and the goal is met; below 0.5 fails just as above 2 does.
    Row("validator time against file size, MDL 1 / 4 / 16 / 32 MiB (native x86-64)", value + tail,
        "linear (time per MiB from 4 to 32 MiB within 2x)", growth >= 0.5 && growth <= 2 ? "met: linear" : "NOT MET");
    // True means that the figure was taken, even when the row reads NOT MET.
    return true;
}

bool InterleavedFigures() {
    bool complete = true;
    // `&=` evaluates its right side even when `complete` is already false, so one figure that
    // cannot be taken does not stop the ones after it.
    complete &= Beside(
        "MDL typical",
        [] {
            // A new model for each call, so making it counts in the validator's time here, unlike
            // in ValidateMdl, which reuses one.
            qelassets::HumanoidModel m;
            return qelassets::ValidateHumanoidMdl(TypicalMdl().image.bytes.data(),
                                                  static_cast<std::uint32_t>(TypicalMdl().image.bytes.size()), m);
        },
        [] { return BaselineMdl(TypicalMdl()); });
    complete &= Beside(
        "MDL worst case (32 MiB)",
        [] {
            qelassets::HumanoidModel m;
            return qelassets::ValidateHumanoidMdl(WorstMdl().image.bytes.data(),
                                                  static_cast<std::uint32_t>(WorstMdl().image.bytes.size()), m);
        },
        [] { return BaselineMdl(WorstMdl()); });
    complete &= Beside(
        "TEX plain, 4096 records",
        [] {
            // Beside wants a bool, so the result is compared with the one code expected for this
            // archive; any other code counts as not judged as expected.
            return qelassets::ValidateTextureArchive(PlainTex().image.bytes.data(),
                                                     static_cast<std::uint32_t>(PlainTex().image.bytes.size())) == 1;
        },
        [] { return BaselineTex(PlainTex()); });
    complete &= Beside(
        "TEX compressed",
        [] {
            return qelassets::ValidateTextureArchive(CompressedTex().data(),
                                                     static_cast<std::uint32_t>(CompressedTex().size())) == 2;
        },
        [] { return BaselineCompressed(CompressedTex()); });
    complete &= MdlScaling();
    qbench::Note(qbench::Format(
        "validator times per file (native x86-64): %d interleaved batches of about %.0f ms of processor time per "
        "side, the order turning from batch to batch; a ratio is the median of the per-batch ratios with the "
        "quartiles",
        kBatches, kBatchSeconds * 1e3));
    return complete;
}

}  // namespace

int main(int argc, char** argv) {
    // Handled before Initialize, because Google Benchmark does not know this flag and would report
    // it. It must be the only argument. The exit status is 1 when a figure could not be taken; a
    // missed goal alone still gives 0.
    if (argc == 2 && std::strcmp(argv[1], "--ratios") == 0) {
        return InterleavedFigures() ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    Register();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
