// quenmarl-check's main: the arguments as UTF-8, the output in large blocks, then Run.
#include <iostream>
#include <string>
#include <vector>

#include "tools/check/block_output.h"
#include "tools/check/check.h"
#include "tools/check/install/install.h"

namespace {

#ifdef QUENMARL_BENCH_SLOWDOWN
// The benchmarks' slowdown build: a stream that takes every character and keeps none.
class Drop : public std::streambuf {
    int overflow(int c) override { return c == traits_type::eof() ? 0 : c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};
#endif

// The output goes out in large blocks; an error line first sends out the lines before it, so
// that the two streams keep their order when they go to the same place.
template <typename Job>
int WithBlockOutput(const Job& job) {
    qelcheck::BlockOutput block;
    std::ostream out(&block);
    std::cerr.tie(&out);
    const int status = job(out);
    std::cerr.tie(nullptr);
    return status;
}

int RunWithBlockOutput(const std::vector<std::string>& args) {
#ifdef QUENMARL_BENCH_SLOWDOWN
    // The whole check once more first, its lines formatted and dropped: every figure of the
    // checker must be seen to fail on a program doing twice its work.
    Drop drop;
    std::ostream none(&drop);
    (void)qelcheck::Run(args, none, none);
#endif
    return WithBlockOutput([&](std::ostream& out) { return qelcheck::Run(args, out, std::cerr); });
}

}  // namespace

#ifdef _WIN32
#include <windows.h>

#include <cstdio>

#include "tools/check/start.h"

namespace {

std::string Utf8(const wchar_t* wide) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 1, '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), n, nullptr, nullptr);
    text.resize(text.size() - 1);
    return text;
}

// Wine's ntdll exports its version; Windows' does not.
bool UnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The folder of this program's own file, without its trailing backslash ("" when unknown).
std::string OwnFolder() {
    std::wstring path(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0 || n >= path.size()) return std::string();
    path.resize(n);
    const std::size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::string() : Utf8(path.substr(0, slash).c_str());
}

}  // namespace

// Windows hands narrow arguments over in the ANSI code page, which loses names outside it; the
// checker takes every path as UTF-8, so it starts from the wide arguments.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(Utf8(argv[i]));
    // Started from Explorer (a double-click, or something dropped on it), the program owns its
    // console alone, and the window closes when it ends.
    DWORD processes[2] = {};
    const DWORD owners = GetConsoleProcessList(processes, 2);
    const DWORD attributes = argc == 2 ? GetFileAttributesW(argv[1]) : INVALID_FILE_ATTRIBUTES;
    const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const qelcheck::StartPlan plan = qelcheck::PlanStart(owners, UnderWine(), args, folder);
    int status = 0;
    if (plan.mode == qelcheck::StartMode::CheckHere) {
        const std::string here = OwnFolder();
        status = WithBlockOutput([&](std::ostream& out) { return qelcheck::RunInstallHere(here, out, std::cerr); });
    } else {
        status = RunWithBlockOutput(plan.args);
    }
    if (plan.wait) {
        std::fflush(stdout);
        std::printf("\n%s\n", qelcheck::kPressEnter);
        std::fflush(stdout);
        for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
        }
    }
    return status;
}
#else
int main(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    return RunWithBlockOutput(args);
}
#endif
