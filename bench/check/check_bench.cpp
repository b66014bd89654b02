// check-bench: quenmarl-check at the speed of reading its files (not part of the test suite).
// The real program runs as a process on a folder, beside `minimal-reader` on the same folder
// (list, then open, size, one read into a reused buffer, close per file), one run of each in
// turn with the order turning from batch to batch, warm cache; a figure is the median of the
// per-batch ratios with the quartiles. The same runs of the checker with its output sent to
// the null device and to a pipe are set beside its output to a file.
//
//   check-bench --checker=EXE --reader=EXE [--batches=N] [--scaling] [--folders=DIR]
//
// prints "@row" lines (figure, value, goal, met) and "@note" lines, as double-bench does.
// Builds natively and for Windows (run under Wine). The model folders are written into the
// temporary folder and removed at the end; with --folders they are kept in DIR and written only
// once (files are written much faster natively than under Wine, so the native run writes them
// for the run under Wine). The output file "written" marks a finished folder.

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "assets/qelassets.h"
#include "kit/qelkit.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <time.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr const char* kPlatform = ".exe under Wine";
#else
constexpr const char* kPlatform = "native";
#endif

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

void Emit(const std::string& figure, const std::string& value, const std::string& goal, const std::string& met) {
    std::printf("@row\t%s\t%s\t%s\t%s\n", figure.c_str(), value.c_str(), goal.c_str(), met.c_str());
    std::fflush(stdout);
}

void Note(const std::string& line) {
    std::printf("@note\t%s\n", line.c_str());
    std::fflush(stdout);
}

#ifdef _WIN32
constexpr double kFolderGoal = 1.5;
#else
constexpr double kFolderGoal = 1.2;
#endif

std::string Seconds(double s) { return s < 1 ? Format("%.1f ms", s * 1e3) : Format("%.2f s", s); }

struct Spread {
    double median = 0, low = 0, high = 0;
};

double Quantile(const std::vector<double>& sorted, double q) {
    const double at = q * static_cast<double>(sorted.size() - 1);
    const auto lo = static_cast<std::size_t>(at);
    const std::size_t hi = std::min(lo + 1, sorted.size() - 1);
    return sorted[lo] + (sorted[hi] - sorted[lo]) * (at - static_cast<double>(lo));
}

Spread SpreadOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {Quantile(v, 0.5), Quantile(v, 0.25), Quantile(v, 0.75)};
}

std::string Show(const Spread& s) { return Format("%.3f [%.3f-%.3f]", s.median, s.low, s.high); }

// ---- Folders ------------------------------------------------------------------------------

void WriteBytes(const fs::path& path, const qelkit::Image& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

fs::path gRoot;     // this run's own folder: the output file
fs::path gFolders;  // the model folders

// `pairs` pairs of the kit's default model and archive, partners differing in case (the
// partner search must fold).
// A folder is written once: a finished one holds the file "written" beside its models.
bool Written(const fs::path& dir) {
    if (fs::exists(dir / "written")) return true;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return false;
}

void MarkWritten(const fs::path& dir) { std::ofstream(dir / "written") << "written\n"; }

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

// ---- Runs of a program --------------------------------------------------------------------

enum class Sink { File, Null, Pipe };

#ifdef _WIN32
double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

std::wstring Wide(const std::string& s) {
    std::wstring w(s.size(), L'\0');
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), static_cast<int>(w.size()));
    w.resize(static_cast<std::size_t>(n > 0 ? n : 0));
    for (wchar_t& c : w)
        if (c == L'/') c = L'\\';
    return w;
}

// Seconds from the start of `exe folder` to its end, its output sent to `sink`.
double Run(const std::string& exe, const fs::path& folder, Sink sink, int& status) {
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
    std::wstring line = L"\"" + Wide(exe) + L"\" \"" + folder.wstring() + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = null;
    si.hStdOutput = out;
    si.hStdError = null;
    PROCESS_INFORMATION pi{};
    const double start = Now();
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        std::fprintf(stderr, "check-bench: cannot start %s\n", exe.c_str());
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
    const double end = Now();
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    status = static_cast<int>(code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    if (drain != INVALID_HANDLE_VALUE) CloseHandle(drain);
    CloseHandle(null);
    return end - start;
}
#else
// The processor time of `exe folder`, its output sent to `sink`.
double Run(const std::string& exe, const fs::path& folder, Sink sink, int& status) {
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
    const std::string dir = folder.string();
    char* argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>(dir.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ) != 0) {
        std::fprintf(stderr, "check-bench: cannot start %s\n", exe.c_str());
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
    status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128;
    posix_spawn_file_actions_destroy(&actions);
    if (out >= 0) close(out);
    if (drain >= 0) close(drain);
    close(null);
    // The process's own processor time (user and system), not the time on the wall: on a shared
    // machine the wall also holds the waits for other users' work, which moved the ratios by
    // more than the goal's margin from one run to the next.
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return seconds(used.ru_utime) + seconds(used.ru_stime);
}
#endif

// ---- The validators on the same files in memory ------------------------------------------

// Every model and archive of a folder, read once: what the checker must judge beyond reading.
struct InMemory {
    std::vector<std::vector<std::uint8_t>> mdl, tex;
};

bool EndsWith(std::string name, const char* ext) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string e = ext;
    return name.size() > e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0;
}

InMemory Load(const fs::path& folder) {
    InMemory m;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        const bool mdl = EndsWith(name, ".mdl");
        if (!mdl && !EndsWith(name, ".tex")) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        (mdl ? m.mdl : m.tex).push_back(std::move(bytes));
    }
    return m;
}

volatile std::uint32_t gSink = 0;

// The time the two validators take on every file in memory, timed as the runs are.
double Validate(const InMemory& m) {
#ifdef _WIN32
    const double start = Now();
#else
    timespec t0{}, t1{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t0);
#endif
    std::uint32_t accepted = 0;
    for (const auto& bytes : m.mdl) {
        qelassets::HumanoidModel model{};
        accepted += qelassets::ValidateHumanoidMdl(bytes.data(), static_cast<std::uint32_t>(bytes.size()), model);
    }
    for (const auto& bytes : m.tex)
        accepted += qelassets::ValidateTextureArchive(bytes.data(), static_cast<std::uint32_t>(bytes.size())) != 0;
    gSink = gSink + accepted;
#ifdef _WIN32
    return Now() - start;
#else
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t1);
    return static_cast<double>(t1.tv_sec - t0.tv_sec) + static_cast<double>(t1.tv_nsec - t0.tv_nsec) * 1e-9;
#endif
}

// ---- Figures ------------------------------------------------------------------------------

std::string gChecker, gReader;
int gBatches = 11;

struct Side {
    std::string exe;
    Sink sink;
    int expectStatus;  // the exit status a correct run gives on the folder
};

// Seconds of every side in every batch: result[side][batch], one run of each side per batch
// in an order that turns from batch to batch; one untimed run of each first warms the cache.
// With `memory`, the validators on those files take a turn of their own as the last series.
std::vector<std::vector<double>> Interleaved(const fs::path& folder, const std::vector<Side>& sides, int batches,
                                             const InMemory* memory = nullptr) {
    std::vector<std::vector<double>> t(sides.size() + (memory != nullptr ? 1 : 0));
    int status = 0;
    for (const Side& s : sides) {
        Run(s.exe, folder, s.sink, status);
        if (status != s.expectStatus) {
            std::fprintf(stderr, "check-bench: %s exited with %d on %s, not %d\n", s.exe.c_str(), status,
                         folder.string().c_str(), s.expectStatus);
            std::exit(2);
        }
    }
    if (memory != nullptr) Validate(*memory);
    for (int b = 0; b < batches; ++b)
        for (std::size_t k = 0; k < t.size(); ++k) {
            const std::size_t i = (k + static_cast<std::size_t>(b)) % t.size();
            t[i].push_back(i == sides.size() ? Validate(*memory) : Run(sides[i].exe, folder, sides[i].sink, status));
        }
    return t;
}

Spread Ratios(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> r;
    for (std::size_t i = 0; i < a.size(); ++i) r.push_back(a[i] / b[i]);
    return SpreadOf(r);
}

double Median(std::vector<double> v) { return SpreadOf(std::move(v)).median; }

// The checker over the reader on `folder` (goal 0: a figure for information), and with `sinks`
// its output to the null device and to a pipe over its output to a file.
void CheckerOverReader(const std::string& what, const fs::path& folder, double goal, bool sinks) {
    std::vector<Side> sides = {{gChecker, Sink::File, 0}, {gReader, Sink::File, 0}};
    if (sinks) {
        sides.push_back({gChecker, Sink::Null, 0});
        sides.push_back({gChecker, Sink::Pipe, 0});
    }
    const InMemory memory = Load(folder);
    const auto t = Interleaved(folder, sides, gBatches, &memory);
    const std::vector<double>& validate = t.back();
    std::vector<double> baseline;
    for (std::size_t b = 0; b < t[1].size(); ++b) baseline.push_back(t[1][b] + validate[b]);
    const Spread r = Ratios(t[0], baseline);
    Emit(Format("quenmarl-check (%s), %s: checker / minimal reader and the validators on the same files in memory",
                kPlatform, what.c_str()),
         Format("%s (%s / %s, of which the validators %s; over the reader alone %.3f)", Show(r).c_str(),
                Seconds(Median(t[0])).c_str(), Seconds(Median(baseline)).c_str(), Seconds(Median(validate)).c_str(),
                Ratios(t[0], t[1]).median),
         goal > 0 ? Format("<= %.1f", goal) : "(information)", goal > 0 ? (r.median <= goal ? "met" : "NOT MET") : "-");
    if (!sinks) return;
    const char* names[] = {"the null device", "a pipe"};
    for (int k = 0; k < 2; ++k) {
        const Spread s = Ratios(t[2 + static_cast<std::size_t>(k)], t[0]);
        Emit(Format("quenmarl-check (%s), %s: output to %s / output to a file", kPlatform, what.c_str(), names[k]),
             Format("%s (%s / %s)", Show(s).c_str(), Seconds(Median(t[2 + static_cast<std::size_t>(k)])).c_str(),
                    Seconds(Median(t[0])).c_str()),
             "<= 1.2", s.median <= 1.2 ? "met" : "NOT MET");
    }
}

// The checker's time and its ratio to the reader on folders of growing size: the growth is
// linear when the time per file stays within a factor of two from the smallest to the largest.
void Scaling() {
    const int sizes[] = {1000, 10000, 100000};
    std::vector<double> perFile;
    std::string value;
    for (int files : sizes) {
        const fs::path dir = PairsFolder(files / 2);
        const auto t = Interleaved(dir, {{gChecker, Sink::File, 0}, {gReader, Sink::File, 0}}, 5);
        const double c = Median(t[0]);
        perFile.push_back(c / files);
        value += Format("%s%d files %s (%.2f us per file; %.3f of the reader)", value.empty() ? "" : ", ", files,
                        Seconds(c).c_str(), c / files * 1e6, Ratios(t[0], t[1]).median);
        if (dir.parent_path() == gRoot) fs::remove_all(dir);
    }
    const double growth = perFile.back() / perFile.front();
    Emit(Format("quenmarl-check (%s), folder of 1,000 / 10,000 / 100,000 files: growth", kPlatform),
         value + Format("; per file, 100,000 over 1,000: %.2f", growth), "linear (per-file time within 2x)",
         growth <= 2 && growth >= 0.5 ? "met: linear" : "NOT MET");
}

}  // namespace

int main(int argc, char** argv) {
    bool scaling = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--checker=", 0) == 0)
            gChecker = a.substr(10);
        else if (a.rfind("--reader=", 0) == 0)
            gReader = a.substr(9);
        else if (a.rfind("--batches=", 0) == 0)
            gBatches = std::max(3, std::atoi(a.c_str() + 10));
        else if (a == "--scaling")
            scaling = true;
        else if (a.rfind("--folders=", 0) == 0)
            gFolders = fs::u8path(a.substr(10));
        else {
            std::fprintf(stderr,
                         "usage: check-bench --checker=EXE --reader=EXE [--batches=N] [--scaling] [--folders=DIR]\n");
            return 2;
        }
    }
    if (gChecker.empty() || gReader.empty()) {
        std::fprintf(stderr,
                     "usage: check-bench --checker=EXE --reader=EXE [--batches=N] [--scaling] [--folders=DIR]\n");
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
    CheckerOverReader("folder of 20,000 small pairs", PairsFolder(20000), kFolderGoal, true);
#ifdef _WIN32
    CheckerOverReader("worst-case pair (32 + 32 MiB)", WorstCaseFolder(), 0, false);  // no goal under Wine
#else
    CheckerOverReader("worst-case pair (32 + 32 MiB)", WorstCaseFolder(), 1.2, false);
#endif
    if (scaling) Scaling();
#ifdef _WIN32
    const char* timed = "the time from the start to the end of each run";
#else
    const char* timed = "each run's processor time (user and system)";
#endif
    Note(
        Format("quenmarl-check (%s): %d interleaved batches of one run per side, %s, warm cache; the minimal reader "
               "lists the folder, then opens, sizes, reads whole into one reused buffer and closes each file",
               kPlatform, gBatches, timed));
    fs::remove_all(gRoot);
    return 0;
}
