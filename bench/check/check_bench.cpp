// check-bench: quenmarl-check beside the least work of each of its jobs (not part of the test
// suite). The real program runs as a process beside a floor program on the same input, one run
// of each in turn with the order turning from batch to batch, warm cache; a figure is the median
// of the per-batch ratios with the quartiles. No code of the project runs in a floor but the
// validators in the worst-case pair's (held to their own floor by their own figure):
//   minimal-reader    folders of pairs: list, then open, size, one read into a reused buffer, close
//   minimal-mapper    the worst-case pair: map both files, touch every page, the two validators
//   minimal-inflater  a compressed archive: read it, zlib's own `uncompress` of its stream
//   minimal-lister    --install on a game folder: `opendir` / `readdir`, nothing else
//
//   check-bench --checker=EXE --floors=DIR [--batches=N] [--folders=DIR] [--rows=NAME,...]
//
// prints "@row" lines (figure, value, goal, met), "@note" lines and "@wall" lines (the median wall
// time of each side, for the table's comparison of a quiet and a loaded run). Natively a run's
// time is its processor time (user and system, from `wait4`); as .exe files under Wine (only
// minimal-reader has a Win32 form) it is the time from its start to its end, since the Wine
// server's work for the process is not the process's own. The folders are written into the
// temporary folder and removed at the end; with --folders they are kept in DIR and written only
// once (files are written much faster natively than under Wine, so the native run writes them
// for the run under Wine). The file "written" marks a finished folder. --rows runs only the named
// groups of rows (small-pairs, many-pairs, worst-case, compressed, install), for a partial run.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/measure.h"
#include "kit/game_exe.h"
#include "kit/plugin_dll.h"
#include "kit/qelkit.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>
extern char** environ;
#endif

namespace fs = std::filesystem;
using namespace qbench;

namespace {

#ifdef _WIN32
constexpr const char* kPlatform = ".exe under Wine";
constexpr const char* kExe = ".exe";
#else
constexpr const char* kPlatform = "native";
constexpr const char* kExe = "";
#endif

// ---- Folders ------------------------------------------------------------------------------

void WriteBytes(const fs::path& path, const qelkit::Image& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

fs::path gRoot;     // this run's own folder: the output file
fs::path gFolders;  // the input folders

// A folder is written once: a finished one holds the file "written" beside its files.
bool Written(const fs::path& dir) {
    if (fs::exists(dir / "written")) return true;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return false;
}

void MarkWritten(const fs::path& dir) { std::ofstream(dir / "written") << "written\n"; }

// `pairs` pairs of the kit's default model and archive, partners differing in case (the
// partner search must fold).
fs::path PairsFolder(int pairs) {
    const fs::path dir = gFolders / ("pairs-" + std::to_string(pairs));
    if (Written(dir)) return dir;
    const qelkit::Image mdl = qelkit::BuildMdl(qelkit::MdlSpec{}).bytes;
    const qelkit::Image tex = qelkit::BuildTex(qelkit::TexSpec{}).bytes;
    char name[64];
    for (int k = 0; k < pairs; ++k) {
        std::snprintf(name, sizeof name, "model%06d.mdl", k);
        WriteBytes(dir / name, mdl);
        std::snprintf(name, sizeof name, "MODEL%06d.TEX", k);
        WriteBytes(dir / name, tex);
    }
    MarkWritten(dir);
    return dir;
}

// The worst-case pair: the kit's 32 MiB model and a plain archive of 32 MiB (4096 textures,
// the rest relocation entries).
fs::path WorstCaseFolder() {
    const fs::path dir = gFolders / "worst";
    if (Written(dir)) return dir;
    WriteBytes(dir / "Worst.mdl", qelkit::BuildMdl(qelkit::WorstCaseMdlSpec()).bytes);
    qelkit::TexSpec spec;
    spec.textures = qelkit::MakeTextures(4096);
    const qelkit::TexImage base = qelkit::BuildTex(spec);
    const std::uint32_t extra = (32u << 20) - static_cast<std::uint32_t>(base.bytes.size());
    spec.relocationEntries = base.layout.relocationCount + extra / 8;
    spec.trailingBytes = extra % 8;
    WriteBytes(dir / "Worst.tex", qelkit::BuildTex(spec).bytes);
    MarkWritten(dir);
    return dir;
}

#ifndef _WIN32
// A compressed archive of 64 MiB, the size field's limit, whose one texture payload alternates
// 62 KiB of pseudo-random bytes and about 66 KiB of zeros, deflated at zlib's default level: the
// file stays within the reader's 32 MiB.
fs::path CompressedArchive() {
    const fs::path dir = gFolders / "compressed";
    const fs::path file = dir / "Big.tex";
    if (Written(dir)) return file;
    qelkit::TexSpec spec;
    spec.textures = qelkit::MakeTextures(1);
    spec.textures[0].payloadSize = 0;
    const auto header = static_cast<std::uint32_t>(qelkit::BuildTex(spec).bytes.size());
    spec.textures[0].payloadSize = 67108864u - header;
    qelkit::TexImage tex = qelkit::BuildTex(spec);
    std::uint32_t x = 2463534242u;
    const std::uint32_t start = tex.layout.payloads[0] + 128;
    for (std::uint32_t i = start; i + 4 <= tex.layout.relocationTable; i += 4) {
        if (((i - start) >> 16) % 2 != 0 || ((i - start) & 0xFFFF) >= 0xF800) continue;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        qelkit::Put32(tex.bytes, i, x);
    }
    uLongf n = compressBound(static_cast<uLong>(tex.bytes.size()));
    qelkit::Image z(n);
    compress2(z.data(), &n, tex.bytes.data(), static_cast<uLong>(tex.bytes.size()), Z_DEFAULT_COMPRESSION);
    z.resize(n);
    qelkit::Image archive = {'Z', 'L', 'E', 'Q', 0, 0, 0, 0};
    qelkit::Put32(archive, 4, static_cast<std::uint32_t>(tex.bytes.size()));
    archive.insert(archive.end(), z.begin(), z.end());
    WriteBytes(file, archive);
    MarkWritten(dir);
    return file;
}

// A game folder of 100,000 files: the game, a loader DLL and the plug-in beside 100,000 small files
// that no check of the installation opens, and no ModModels folder.
fs::path GameFolder(int files) {
    const fs::path dir = gFolders / ("install-" + std::to_string(files));
    if (Written(dir)) return dir;
    qelkit::GameExeSpec spec;
    spec.imports = {"KERNEL32.dll", "DINPUT8.dll"};
    WriteBytes(dir / "game.exe", qelkit::BuildGameExe(spec).bytes);
    WriteBytes(dir / "dinput8.dll", qelkit::BuildPluginDll(qelkit::LoaderDllSpec()));
    WriteBytes(dir / "Quenmarl.asi", qelkit::BuildPluginDll());
    const qelkit::Image small(16, 'x');
    char name[64];
    for (int k = 0; k < files; ++k) {
        std::snprintf(name, sizeof name, "data%06d.bin", k);
        WriteBytes(dir / name, small);
    }
    MarkWritten(dir);
    return dir;
}
#endif

// ---- Runs of a program --------------------------------------------------------------------

enum class Sink { File, Null, Pipe };

struct Times {
    double cpu = 0;   // user and system time of the process (0 under Wine)
    double wall = 0;  // from its start to its end
};

double WallNow() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

#ifdef _WIN32
std::wstring Wide(const std::string& s) {
    std::wstring w(s.size(), L'\0');
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), static_cast<int>(w.size()));
    w.resize(static_cast<std::size_t>(n > 0 ? n : 0));
    for (wchar_t& c : w)
        if (c == L'/') c = L'\\';
    return w;
}

Times Run(const std::vector<std::string>& argv, Sink sink, int& status) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out = INVALID_HANDLE_VALUE, drain = INVALID_HANDLE_VALUE;
    if (sink == Sink::Pipe) {
        CreatePipe(&drain, &out, &inherit, 0);
        SetHandleInformation(drain, HANDLE_FLAG_INHERIT, 0);
    } else {
        const std::wstring target = sink == Sink::Null ? L"NUL" : (gRoot / "output.txt").wstring();
        out = CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    HANDLE null =
        CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    std::wstring line;
    for (const std::string& a : argv) line += (line.empty() ? L"\"" : L" \"") + Wide(a) + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = null;
    si.hStdOutput = out;
    si.hStdError = null;
    PROCESS_INFORMATION pi{};
    const double start = WallNow();
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        std::fprintf(stderr, "check-bench: cannot start %s\n", argv[0].c_str());
        std::exit(2);
    }
    std::thread reader;
    if (sink == Sink::Pipe) {
        CloseHandle(out);
        out = INVALID_HANDLE_VALUE;
        reader = std::thread([drain] {
            static char bytes[1 << 16];
            DWORD got = 0;
            while (ReadFile(drain, bytes, sizeof bytes, &got, nullptr) && got > 0) {
            }
        });
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    if (reader.joinable()) reader.join();
    const double end = WallNow();
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    status = static_cast<int>(code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    if (drain != INVALID_HANDLE_VALUE) CloseHandle(drain);
    CloseHandle(null);
    return {0, end - start};
}
#else
Times Run(const std::vector<std::string>& args, Sink sink, int& status) {
    int out = -1, drain = -1;
    if (sink == Sink::Pipe) {
        int fds[2];
        if (pipe(fds) != 0) std::exit(2);
        drain = fds[0];
        out = fds[1];
    } else {
        const std::string target = sink == Sink::Null ? "/dev/null" : (gRoot / "output.txt").string();
        out = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, null, 0);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, null, 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const double start = WallNow();
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "check-bench: cannot start %s\n", argv[0]);
        std::exit(2);
    }
    std::thread reader;
    if (sink == Sink::Pipe) {
        close(out);
        out = -1;
        reader = std::thread([drain] {
            static char bytes[1 << 16];
            while (read(drain, bytes, sizeof bytes) > 0) {
            }
        });
    }
    int wstatus = 0;
    struct rusage used {};
    wait4(pid, &wstatus, 0, &used);
    if (reader.joinable()) reader.join();
    const double end = WallNow();
    status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128;
    posix_spawn_file_actions_destroy(&actions);
    if (out >= 0) close(out);
    if (drain >= 0) close(drain);
    close(null);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return {seconds(used.ru_utime) + seconds(used.ru_stime), end - start};
}
#endif

// The time a figure is taken by: natively the process's own processor time, as the wall of a
// shared machine also holds the waits for other users' work; under Wine the wall.
double Taken(const Times& t) {
#ifdef _WIN32
    return t.wall;
#else
    return t.cpu;
#endif
}

// ---- Figures ------------------------------------------------------------------------------

std::string gChecker, gFloors;
int gBatches = 11;

struct Side {
    std::string label;  // "checker", "minimal reader", ...
    std::vector<std::string> argv;
    Sink sink = Sink::File;
};

std::string Floor(const char* name) { return (fs::u8path(gFloors) / (std::string(name) + kExe)).u8string(); }

// The times of every side in every batch: result[side][batch]. One untimed run of each first
// warms the cache and gives the exit status every timed run must give again.
std::vector<std::vector<Times>> Interleaved(const std::vector<Side>& sides, int batches) {
    std::vector<int> expected(sides.size());
    for (std::size_t i = 0; i < sides.size(); ++i) Run(sides[i].argv, sides[i].sink, expected[i]);
    std::vector<std::vector<Times>> t(sides.size());
    InTurn(sides.size(), batches, [&](std::size_t i, int) {
        int status = 0;
        t[i].push_back(Run(sides[i].argv, sides[i].sink, status));
        if (status != expected[i]) {
            std::fprintf(stderr, "check-bench: %s exited with %d, not %d as before\n", sides[i].argv[0].c_str(), status,
                         expected[i]);
            std::exit(2);
        }
    });
    for (std::size_t i = 0; i < sides.size(); ++i)
        if (sides[i].label != "checker" && expected[i] != 0) {
            std::fprintf(stderr, "check-bench: the floor %s exited with %d\n", sides[i].argv[0].c_str(), expected[i]);
            std::exit(2);
        }
    return t;
}

std::vector<double> Series(const std::vector<Times>& t, bool wall = false) {
    std::vector<double> v;
    for (const Times& x : t) v.push_back(wall ? x.wall : Taken(x));
    return v;
}

std::string Figure(const std::string& what, const std::string& against) {
    return Format("quenmarl-check (%s), %s: checker / %s", kPlatform, what.c_str(), against.c_str());
}

// The median wall time of each side, for the comparison of a quiet run and a loaded one.
void Walls(const std::string& what, const std::vector<Side>& sides, const std::vector<std::vector<Times>>& t) {
    for (std::size_t i = 0; i < sides.size(); ++i) {
        std::string label = sides[i].label;
        if (sides[i].sink == Sink::Null) label += " (output to the null device)";
        if (sides[i].sink == Sink::Pipe) label += " (output to a pipe)";
        std::printf("@wall\tquenmarl-check (%s), %s: %s\t%.6f\n", kPlatform, what.c_str(), label.c_str(),
                    Median(Series(t[i], true)));
    }
    std::fflush(stdout);
}

// The checker (side 0) over its floor (side 1) with a goal: the value names the two medians and
// how much slower the checker could be before the figure flips, so that the table says what
// slowdown flips each row.
void Versus(const std::string& what, const std::vector<Side>& sides, const std::vector<std::vector<Times>>& t,
            double goal) {
    const std::vector<double> checker = Series(t[0]), floor = Series(t[1]);
    const Spread r = RatioSpread(checker, floor);
    const double c = Median(checker), f = Median(floor);
    // The per-batch ratios' median moves with the checker's time: a run slower by the share
    // goal / median - 1 would bring it to the goal.
    const double share = goal / r.median - 1;
    const std::string flips =
        share > 0 ? Format("flips when the checker takes %s (%.1f%%) more", Duration(share * c).c_str(), share * 100)
                  : "above the goal";
    Emit({Figure(what, sides[1].label), Format("%s; %s", RatioValue(r, c, f).c_str(), flips.c_str()),
          Format("<= %g", goal), Met(r.median <= goal)});
    Walls(what, sides, t);
}

// The folder of 20,000 small pairs against the reader; natively also the checker's output to the
// null device and to a pipe over its output to a file (information: both sides are the checker,
// so a slowdown of the checker moves both alike; left out under Wine, where a run takes seconds).
void SmallPairs(double goal, bool sinks) {
    const std::string what = "folder of 20,000 small pairs";
    const std::string dir = PairsFolder(20000).u8string();
    std::vector<Side> sides = {{"checker", {gChecker, dir}, Sink::File},
                               {"minimal reader", {Floor("minimal-reader"), dir}, Sink::File}};
    if (sinks) {
        sides.push_back({"checker", {gChecker, dir}, Sink::Null});
        sides.push_back({"checker", {gChecker, dir}, Sink::Pipe});
    }
    const auto t = Interleaved(sides, gBatches);
    Versus(what, sides, t, goal);
    const char* names[] = {"the null device", "a pipe"};
    for (std::size_t k = 0; sinks && k < 2; ++k) {
        const std::vector<double> to = Series(t[2 + k]), file = Series(t[0]);
        Emit({Format("quenmarl-check (%s), %s: output to %s / output to a file", kPlatform, what.c_str(), names[k]),
              RatioValue(RatioSpread(to, file), Median(to), Median(file)) +
                  "; both sides are the checker, so no slowdown of it moves this ratio",
              "(information)", "-"});
    }
}

#ifdef _WIN32
void WorstCaseUnderWine() {
    const std::string dir = WorstCaseFolder().u8string();
    const std::vector<Side> sides = {{"checker", {gChecker, dir}, Sink::File},
                                     {"minimal reader", {Floor("minimal-reader"), dir}, Sink::File}};
    const auto t = Interleaved(sides, gBatches);
    const std::vector<double> checker = Series(t[0]), floor = Series(t[1]);
    Emit({Figure("worst-case pair (32 + 32 MiB)", "minimal reader"),
          RatioValue(RatioSpread(checker, floor), Median(checker), Median(floor)) +
              "; the reader runs no validator, so this ratio holds their time",
          "(information)", "-"});
    Walls("worst-case pair (32 + 32 MiB)", sides, t);
}
#else
void ManyPairs() {
    std::string perPair;
    for (int pairs : {1000, 10000, 100000}) {
        const std::string what = "folder of " + Format("%d,000", pairs / 1000) + " pairs";
        const std::string dir = PairsFolder(pairs).u8string();
        const std::vector<Side> sides = {{"checker", {gChecker, dir}, Sink::File},
                                         {"minimal reader", {Floor("minimal-reader"), dir}, Sink::File}};
        const auto t = Interleaved(sides, gBatches);
        Versus(what, sides, t, 1.1);
        perPair +=
            Format("%s%d pairs %s", perPair.empty() ? "" : ", ", pairs, Duration(Median(Series(t[0])) / pairs).c_str());
    }
    Note("quenmarl-check (native), the checker's time per pair: " + perPair);
}

void WorstCase() {
    const std::string what = "worst-case pair (32 + 32 MiB)";
    const std::string dir = WorstCaseFolder().u8string();
    const std::vector<Side> sides = {
        {"checker", {gChecker, dir}, Sink::File},
        {"minimal mapper (map both files, touch every page, the validators on the mapped bytes)",
         {Floor("minimal-mapper"), dir},
         Sink::File}};
    Versus(what, sides, Interleaved(sides, gBatches), 1.2);
}

void Compressed() {
    const std::string what = "a 64 MiB compressed archive";
    const std::string file = CompressedArchive().u8string();
    const std::vector<Side> sides = {{"checker", {gChecker, file}, Sink::File},
                                     {"minimal inflater (read the file, zlib's uncompress of its stream)",
                                      {Floor("minimal-inflater"), file},
                                      Sink::File}};
    Versus(what, sides, Interleaved(sides, gBatches), 1.05);
}

void Install() {
    const std::string what = "--install, game folder of 100,000 files";
    const std::string dir = GameFolder(100000).u8string();
    const std::vector<Side> sides = {
        {"checker", {gChecker, "--install", dir}, Sink::File},
        {"minimal lister (opendir / readdir)", {Floor("minimal-lister"), dir}, Sink::File}};
    Versus(what, sides, Interleaved(sides, gBatches), 1.5);
}
#endif

const char* const kUsage =
    "usage: check-bench --checker=EXE --floors=DIR [--batches=N] [--folders=DIR] [--rows=NAME,...]\n";

std::string gRows;  // the groups of rows to run, comma-separated; empty for all

bool Runs(const char* group) {
    if (gRows.empty()) return true;
    return ("," + gRows + ",").find("," + std::string(group) + ",") != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--checker=", 0) == 0)
            gChecker = a.substr(10);
        else if (a.rfind("--floors=", 0) == 0)
            gFloors = a.substr(9);
        else if (a.rfind("--batches=", 0) == 0)
            gBatches = std::max(3, std::atoi(a.c_str() + 10));
        else if (a.rfind("--folders=", 0) == 0)
            gFolders = fs::u8path(a.substr(10));
        else if (a.rfind("--rows=", 0) == 0)
            gRows = a.substr(7);
        else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (gChecker.empty() || gFloors.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    gRoot = fs::temp_directory_path() / ("quenmarl-check-bench-" + std::to_string(
#ifdef _WIN32
                                                                       GetCurrentProcessId()
#else
                                                                       getpid()
#endif
                                                                           ));
    fs::remove_all(gRoot);
    fs::create_directories(gRoot);
    if (gFolders.empty()) gFolders = gRoot;
    fs::create_directories(gFolders);
#ifdef _WIN32
    if (Runs("small-pairs")) SmallPairs(1.2, false);
    if (Runs("worst-case")) WorstCaseUnderWine();
    const char* timed = "the time from the start to the end of each run";
#else
    if (Runs("small-pairs")) SmallPairs(1.1, true);
    if (Runs("many-pairs")) ManyPairs();
    if (Runs("worst-case")) WorstCase();
    if (Runs("compressed")) Compressed();
    if (Runs("install")) Install();
    const char* timed = "each run's processor time (user and system)";
#endif
    Note(Format("quenmarl-check (%s): %d interleaved batches of one run per side, %s, warm cache, output to a file",
                kPlatform, gBatches, timed));
    fs::remove_all(gRoot);
    return 0;
}
