// Validator benchmarks on kit-made images, each beside a baseline that only streams the bytes the
// validator must touch: the relocation table and the words it lists, the records' fields, the names
// (bench/baselines.h).
//
//   validator-bench [benchmark flags]   the usual Google Benchmark run
//   validator-bench --ratios            also prints each validator's time per file beside its baseline's
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "baselines.h"
#include "qelassets.h"
#include "qelkit.h"

namespace {

using qbench::BaselineCompressed;
using qbench::BaselineMdl;
using qbench::BaselineTex;
using qbench::MakeMdlCase;
using qbench::MdlCase;
using qbench::TexCase;

// Below this a baseline is too short for a ratio to mean anything: only the times are shown.
constexpr double kShortestBaselineNs = 1000;

// The image is built on the first call and kept for the whole process. The library enters a
// benchmark function several times, to settle the iteration count and for each repetition, and the
// validator and its baseline must read the same bytes.
const MdlCase& TypicalMdl() {
    static const MdlCase c = MakeMdlCase(qelkit::TypicalMdlSpec());
    return c;
}

const MdlCase& WorstMdl() {
    static const MdlCase c = MakeMdlCase(qelkit::WorstCaseMdlSpec());
    return c;
}

const TexCase& PlainTex() {
    static const TexCase c = [] {
        qelkit::TexSpec spec;
        spec.textures = qelkit::MakeTextures(4096);
        return TexCase{qelkit::BuildTex(spec)};
    }();
    return c;
}

// Made from the bytes of PlainTex(), so the first call also builds the plain archive when no
// earlier benchmark did.
const qelkit::Image& CompressedTex() {
    static const qelkit::Image image = qelkit::BuildCompressedTex(PlainTex().image.bytes);
    return image;
}

// Judges the image once before the loop, since a validator that rejects may stop early and show a
// flattering time. After SkipWithError, RatioReporter stores no median for the run and the table
// shows the figure as not measured.
void ValidateMdl(benchmark::State& state, const MdlCase& c) {
    const auto size = static_cast<std::uint32_t>(c.image.bytes.size());
    qelassets::HumanoidModel model;
    if (!qelassets::ValidateHumanoidMdl(c.image.bytes.data(), size, model)) {
        state.SkipWithError("the kit image is rejected; the figure would mean nothing");
        return;
    }
    for (auto _ : state) {
        // DoNotOptimize and ClobberMemory keep the compiler from treating the result, or the
        // writes to model, as unused.
        bool ok = qelassets::ValidateHumanoidMdl(c.image.bytes.data(), size, model);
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

// `want` is the verdict the image must get: Register() passes 1 for the plain archive and 2 for
// the compressed one. Any other result skips the run, so no time is shown for the wrong path.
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

// Both names are keys into RatioReporter's medians and must equal the names in Register() letter
// for letter. A mismatch still compiles, but under --ratios its row reads "not measured" and the
// program returns 1.
struct Figure {
    const char* label;
    const char* validator;
    const char* baseline;
};

// Each validator's run beside the baseline of the same image.
const Figure kFigures[] = {
    {"MDL typical", "Validate/MdlTypical", "Baseline/MdlTypical"},
    {"MDL worst case (32 MiB)", "Validate/MdlWorstCase", "Baseline/MdlWorstCase"},
    {"TEX plain, 4096 records", "Validate/TexPlain4096", "Baseline/TexPlain4096"},
    {"TEX compressed", "Validate/TexCompressed", "Baseline/TexCompressed"},
};

// The lambdas call the case functions only when a benchmark runs, so registering builds no image
// and a filtered-out case costs nothing. As arguments, the images are complete before the timed
// loop starts.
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

// Keeps the median of each benchmark's repetitions.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // The base class still prints its usual console lines; this override only picks out the
    // median. The library makes aggregates from two repetitions up, so a single one stores nothing
    // here.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred) {
                // Register() sets no time unit, so this is in nanoseconds, the library's default,
                // as kShortestBaselineNs and the printed "ns" expect.
                median_[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
    }

    // Returns false when a figure is missing (a skipped or filtered benchmark).
    bool PrintTable() const {
        bool complete = true;
        std::printf("\n%-26s %12s %12s %8s\n", "figure", "validator", "baseline", "ratio");
        for (const Figure& f : kFigures) {
            const auto v = median_.find(f.validator);
            const auto b = median_.find(f.baseline);
            // A missing entry or a zero baseline leaves nothing to divide by. The loop goes on so
            // that the other figures still appear.
            if (v == median_.end() || b == median_.end() || b->second <= 0) {
                std::printf("%-26s %12s %12s %8s\n", f.label, "-", "-", "not measured");
                complete = false;
                continue;
            }
            // A short baseline hides only the ratio and leaves `complete` true. With 3000 ns
            // against 2000 ns the row ends in 1.50x; with 1200 ns against 800 ns it ends in a
            // dash.
            if (b->second < kShortestBaselineNs)
                std::printf("%-26s %9.1f ns %9.1f ns %8s\n", f.label, v->second, b->second, "-");
            else
                std::printf("%-26s %9.1f ns %9.1f ns %7.2fx\n", f.label, v->second, b->second, v->second / b->second);
        }
        return complete;
    }

private:
    std::map<std::string, double> median_;
};

}  // namespace

int main(int argc, char** argv) {
    bool ratios = false;
    bool repetitionsGiven = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        // Taken out here because ReportUnrecognizedArguments() would refuse it. For example,
        // `--ratios --benchmark_filter=Mdl` reaches the library as four arguments: the program
        // name, the filter and the two flags added below.
        if (std::strcmp(argv[i], "--ratios") == 0) {
            ratios = true;
            continue;
        }
        if (std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0) {
            repetitionsGiven = true;
        }
        args.push_back(argv[i]);
    }
    static char repetitions[] = "--benchmark_repetitions=5";
    static char aggregates[] = "--benchmark_display_aggregates_only=true";
    // A repetition count given by the user wins; five is only the default that makes a median
    // possible.
    if (ratios && !repetitionsGiven) {
        args.push_back(repetitions);
    }
    if (ratios) {
        args.push_back(aggregates);
    }
    int count = static_cast<int>(args.size());
    // The count is taken first, so the closing null pointer is not part of it, just as argv[argc]
    // is null in main.
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 2;
    }
    Register();
    if (!ratios) {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const bool complete = reporter.PrintTable();
    benchmark::Shutdown();
    // 1 tells a script that some figure was not measured, which a filter can also cause; a high
    // ratio does not change the exit code.
    return complete ? 0 : 1;
}
