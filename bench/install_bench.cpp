// quenmarl-check --install on a game folder of 100,000 files (not part of the test suite),
// written once per shape into a temporary folder: the files directly beside the game (every check
// looks through that listing) with no ModModels folder (so the whole tree is searched for one), or
// a ModModels folder of 100,000 files (50,000 pairs; the menu lists and judges the first 512).
//
//   install-bench [Google Benchmark flags]

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "kit/game_exe.h"
#include "tools/check/install/install.h"
#include "kit/plugin_dll.h"
#include "tools/check/check.h"
#include "kit/qelkit.h"

namespace fs = std::filesystem;

namespace {

void WriteFile(const fs::path& path, const qelkit::Image& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

fs::path Folder(bool inModModels, int files) {
    const fs::path dir = fs::temp_directory_path() / ("quenmarl-install-bench-" + std::to_string(getpid()) +
                                                      (inModModels ? "-models-" : "-beside-") + std::to_string(files));
    // The marker is written after all the other files, so finding it means the folder is complete.
    // A folder without it is wiped and rebuilt; one with it is reused when the same shape and size
    // are asked for again in this process.
    if (fs::exists(dir / "done")) return dir;
    fs::remove_all(dir);
    fs::create_directories(dir);
    qelkit::GameExeSpec spec;
    spec.imports = {"KERNEL32.dll", "DINPUT8.dll"};
    WriteFile(dir / "game.exe", qelkit::BuildGameExe(spec).bytes);
    WriteFile(dir / "dinput8.dll", qelkit::BuildPluginDll(qelkit::LoaderDllSpec()));
    WriteFile(dir / "Quenmarl.asi", qelkit::BuildPluginDll());
    char name[64];
    if (inModModels) {
        const fs::path models = dir / "ModModels";
        fs::create_directories(models);
        const qelkit::Image mdl = qelkit::BuildMdl(qelkit::MdlSpec{}).bytes;
        const qelkit::Image tex = qelkit::BuildTex(qelkit::TexSpec{}).bytes;
        // Each step writes two files, so 100,000 files make 50,000 pairs. The two names of a pair
        // are in opposite case, so partners match only when case is ignored.
        for (int k = 0; k < files / 2; ++k) {
            std::snprintf(name, sizeof name, "model%06d.mdl", k);
            WriteFile(models / name, mdl);
            std::snprintf(name, sizeof name, "MODEL%06d.TEX", k);
            WriteFile(models / name, tex);
        }
    } else {
        // Sixteen bytes are enough, as the load here is the number of entries in the listing; it
        // also keeps the writing short.
        const qelkit::Image small(16, 'x');
        for (int k = 0; k < files; ++k) {
            std::snprintf(name, sizeof name, "data%06d.bin", k);
            WriteFile(dir / name, small);
        }
    }
    std::ofstream(dir / "done") << "written\n";
    return dir;
}

void Install(benchmark::State& state, bool inModModels) {
    const int files = static_cast<int>(state.range(0));
    // Called before the timed loop, so writing the files does not count in the figure.
    const fs::path dir = Folder(inModModels, files);
    for (auto _ : state) {
        // New streams for each run keep one run's output from piling up in the next; building the
        // text is part of the measured time.
        std::ostringstream out, err;
        const int status = qelcheck::Run({"--install", dir.string()}, out, err);
        benchmark::DoNotOptimize(status);
    }
    state.counters["files"] = files;
    state.SetLabel(inModModels ? "in ModModels" : "beside the game, no ModModels");
}

void BM_InstallFilesBesideTheGame(benchmark::State& state) { Install(state, false); }
void BM_InstallFilesInModModels(benchmark::State& state) { Install(state, true); }

// The two sizes show how the time grows with the number of files. The count of three iterations is
// fixed, so the library does not search for one by repeating these long runs.
BENCHMARK(BM_InstallFilesBesideTheGame)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_InstallFilesInModModels)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize takes the flags it knows out of argv; anything left over ends the program with 2
    // before a folder is written.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& e : fs::directory_iterator(fs::temp_directory_path()))
        if (e.path().filename().string().rfind("quenmarl-install-bench-" + std::to_string(getpid()), 0) == 0)
            fs::remove_all(e.path());
    return 0;
}
