// quenmarl-check on large ModModels folders (not part of the test suite): the whole run of the
// checker on a folder of 100,000 files, written once per shape into a temporary folder. The
// goal is under 2 s for 100,000 files; each line of the output is written to a discarded stream.
//
//   check-bench [Google Benchmark flags]

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "check.h"
#include "qelkit.h"

namespace fs = std::filesystem;

namespace {

void WriteFile(const fs::path& path, const qelkit::Image& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A folder of `files` files, written once: all MDL files (the partner search finds nothing), or
// MDL and TEX pairs whose partners differ in case (the search must fold).
fs::path Folder(bool pairs, int files) {
    const fs::path dir = fs::temp_directory_path() / ("quenmarl-check-bench-" + std::to_string(getpid()) +
                                                      (pairs ? "-pairs-" : "-mdl-") + std::to_string(files));
    if (fs::exists(dir / "done")) return dir;
    fs::remove_all(dir);
    fs::create_directories(dir);
    const qelkit::Image mdl = qelkit::BuildMdl(qelkit::MdlSpec{}).bytes;
    const qelkit::Image tex = qelkit::BuildTex(qelkit::TexSpec{}).bytes;
    char name[64];
    for (int k = 0; k < (pairs ? files / 2 : files); ++k) {
        std::snprintf(name, sizeof name, "model%06d.mdl", k);
        WriteFile(dir / name, mdl);
        if (pairs) {
            std::snprintf(name, sizeof name, "MODEL%06d.TEX", k);
            WriteFile(dir / name, tex);
        }
    }
    std::ofstream(dir / "done") << "written\n";
    return dir;
}

void CheckFolder(benchmark::State& state, bool pairs) {
    const int files = static_cast<int>(state.range(0));
    const fs::path dir = Folder(pairs, files);
    for (auto _ : state) {
        std::ostringstream out, err;
        const int status = qelcheck::Run({dir.string()}, out, err);
        benchmark::DoNotOptimize(status);
    }
    state.counters["files"] = files;
    state.SetLabel(pairs ? "MDL and TEX pairs" : "MDL files only");
}

void BM_CheckFolderOfMdlFiles(benchmark::State& state) { CheckFolder(state, false); }
void BM_CheckFolderOfPairs(benchmark::State& state) { CheckFolder(state, true); }

BENCHMARK(BM_CheckFolderOfMdlFiles)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CheckFolderOfPairs)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The folders are left for a second run of the same process only; remove them now.
    for (const auto& e : fs::directory_iterator(fs::temp_directory_path()))
        if (e.path().filename().string().rfind("quenmarl-check-bench-" + std::to_string(getpid()), 0) == 0)
            fs::remove_all(e.path());
    return 0;
}
