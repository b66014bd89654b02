// Validator benchmarks on kit-made images, each beside a baseline that only streams the bytes the
// validator must touch: the relocation table and the words it lists, the records' fields, the names.
//
//   validator-bench [benchmark flags]   the usual Google Benchmark run
//   validator-bench --ratios            also prints validator / baseline against the 1.5x goal
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "qelassets.h"
#include "qelkit.h"

namespace {

constexpr double kGoal = 1.5;

// The baselines stay out-of-line calls, as the validators are, so both pay one call per iteration.

std::uint32_t Word(const std::uint8_t* d, std::uint32_t offset) {
    std::uint32_t v;
    std::memcpy(&v, d + offset, sizeof v);
    return v;
}

// Reads a name's bytes up to its NUL, at most `limit`, the way every name rule has to.
std::uint32_t ScanName(const std::uint8_t* d, std::uint32_t offset, std::uint32_t limit) {
    std::uint32_t acc = 0;
    for (std::uint32_t i = 0; i < limit; ++i) {
        const std::uint8_t b = d[offset + i];
        if (b == 0) {
            break;
        }
        acc += b;
    }
    return acc;
}

// The relocation pass with the same three comparisons per entry as the validator, so the baseline
// does the same loads and the same dependent work on them.
std::uint32_t StreamRelocations(const std::uint8_t* d, std::uint32_t t, std::uint32_t count, bool& ok) {
    std::uint32_t prev = 0;
    std::uint32_t acc = 0;
    bool good = true;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t e = Word(d, t + 4 * i);
        const std::uint32_t v = Word(d, e);
        good &= (e > prev) & (e <= t - 4) & (v < t);
        acc += v;
        prev = e;
    }
    ok = good;
    return acc;
}

struct MdlCase {
    qelkit::MdlImage image;
    std::vector<std::uint32_t> nameCounts;
};

[[gnu::noinline]] std::uint64_t BaselineMdl(const MdlCase& c) {
    const std::uint8_t* d = c.image.bytes.data();
    const qelkit::MdlLayout& l = c.image.layout;
    std::uint64_t acc = 0;
    for (std::uint32_t o = 0; o < 48; o += 4) {
        acc += Word(d, o);
    }
    bool ok = true;
    acc += StreamRelocations(d, l.relocationTable, l.relocationCount, ok);
    acc += Word(d, l.modelEntry) + Word(d, l.modelEntry + 4) + Word(d, l.modelEntry + 8);
    acc += Word(d, l.modelRecord) + Word(d, l.modelRecord + 20) + Word(d, l.modelRecord + 24);
    for (std::size_t i = 0; i < l.frames.size(); ++i) {
        const std::uint32_t x = l.frames[i];
        acc += Word(d, x + 4) + Word(d, x + 16) + Word(d, x + 20) + ScanName(d, x + 24, 40);
        if (l.extensions[i] != 0) {
            const std::uint32_t g = l.extensions[i];
            acc += Word(d, g) + Word(d, g + 12) + Word(d, g + 16);
        }
    }
    for (std::size_t i = 0; i < l.meshEntries.size(); ++i) {
        const std::uint32_t a = l.meshEntries[i];
        acc += Word(d, a) + Word(d, a + 4) + Word(d, a + 8) + Word(d, a + 12) + Word(d, a + 16);
        const std::uint32_t m = l.meshRecords[i];
        for (const std::uint32_t f : {0u, 4u, 8u, 44u, 48u, 80u, 96u, 144u}) {
            acc += Word(d, m + f);
        }
        // The name table is followed through the file, as the validator must.
        const std::uint32_t table = Word(d, m);
        for (std::uint32_t k = 0; k < c.nameCounts[i]; ++k) {
            acc += ScanName(d, Word(d, table + 12 * k), 64);
        }
        if (l.skinBlocks[i] != 0) {
            acc += Word(d, l.skinBlocks[i]) + Word(d, l.skinBlocks[i] + 4);
        }
    }
    return acc + (ok ? 1 : 0);
}

struct TexCase {
    qelkit::TexImage image;
};

[[gnu::noinline]] std::uint64_t BaselineTex(const TexCase& c) {
    const std::uint8_t* d = c.image.bytes.data();
    const qelkit::TexLayout& l = c.image.layout;
    std::uint64_t acc = 0;
    for (std::uint32_t o = 0; o < 44; o += 4) {
        acc += Word(d, o);
    }
    bool ok = true;
    acc += StreamRelocations(d, l.relocationTable, l.relocationCount, ok);
    for (const std::uint32_t x : l.records) {
        acc += Word(d, x) + Word(d, x + 4) + Word(d, x + 72) + Word(d, x + 76) + Word(d, x + 104);
        acc += ScanName(d, x + 8, 32);
        acc += Word(d, Word(d, x + 96));
    }
    return acc + (ok ? 1 : 0);
}

[[gnu::noinline]] std::uint64_t BaselineCompressed(const qelkit::Image& image) {
    const std::uint8_t* d = image.data();
    return static_cast<std::uint64_t>(Word(d, 0)) + Word(d, 4) + d[8] + d[9];
}

MdlCase MakeMdlCase(const qelkit::MdlSpec& spec) {
    MdlCase c{qelkit::BuildMdl(spec), {}};
    for (const qelkit::MeshSpec& mesh : spec.meshes) {
        c.nameCounts.push_back(mesh.nameCount);
    }
    return c;
}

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

const qelkit::Image& CompressedTex() {
    static const qelkit::Image image = qelkit::BuildCompressedTex(PlainTex().image.bytes);
    return image;
}

void ValidateMdl(benchmark::State& state, const MdlCase& c) {
    const auto size = static_cast<std::uint32_t>(c.image.bytes.size());
    qelassets::HumanoidModel model;
    if (!qelassets::ValidateHumanoidMdl(c.image.bytes.data(), size, model)) {
        state.SkipWithError("the kit image is rejected; the figure would mean nothing");
        return;
    }
    for (auto _ : state) {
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
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred) {
                median_[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
    }

    // Returns false when a figure is missing (a skipped or filtered benchmark).
    bool PrintTable() const {
        bool complete = true;
        std::printf("\n%-26s %12s %12s %8s %6s %s\n", "figure", "validator", "baseline", "value", "goal", "met");
        for (const Figure& f : kFigures) {
            const auto v = median_.find(f.validator);
            const auto b = median_.find(f.baseline);
            if (v == median_.end() || b == median_.end() || b->second <= 0) {
                std::printf("%-26s %12s %12s %8s %6.2f %s\n", f.label, "-", "-", "-", kGoal, "not measured");
                complete = false;
                continue;
            }
            const double ratio = v->second / b->second;
            std::printf("%-26s %9.1f ns %9.1f ns %7.2fx %5.2fx %s\n", f.label, v->second, b->second, ratio, kGoal,
                        ratio <= kGoal ? "met" : "not met");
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
    if (ratios && !repetitionsGiven) {
        args.push_back(repetitions);
    }
    if (ratios) {
        args.push_back(aggregates);
    }
    int count = static_cast<int>(args.size());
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
    return complete ? 0 : 1;
}
