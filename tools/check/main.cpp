// quenmarl-check's main: the arguments as UTF-8, the output in large blocks, then Run.
#include <iostream>
#include <string>
#include <vector>

#include "tools/check/block_output.h"
#include "tools/check/check.h"

namespace {

// The output goes out in large blocks; an error line first sends out the lines before it, so
// that the two streams keep their order when they go to the same place.
int RunWithBlockOutput(const std::vector<std::string>& args) {
    qelcheck::BlockOutput block;
    std::ostream out(&block);
    std::cerr.tie(&out);
    const int status = qelcheck::Run(args, out, std::cerr);
    std::cerr.tie(nullptr);
    return status;
}

}  // namespace

#ifdef _WIN32
#include <windows.h>

// Windows hands narrow arguments over in the ANSI code page, which loses names outside it; the
// checker takes every path as UTF-8, so it starts from the wide arguments.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string arg(n > 0 ? static_cast<std::size_t>(n) : 1, '\0');
        if (n > 0) {
            WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, arg.data(), n, nullptr, nullptr);
        }
        arg.resize(arg.size() - 1);
        args.push_back(arg);
    }
    return RunWithBlockOutput(args);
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
