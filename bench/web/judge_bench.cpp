// The native side of the web page's benchmark: the same core calls that the page's WebAssembly
// module makes for a model file given by itself (judge, then the JSON and text lines, the status
// line and the explanation), timed in-process on one file. Prints the median of the runs in
// milliseconds.
//
//   web-judge-bench FILE [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/check/core/core.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: web-judge-bench FILE [RUNS]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::atoi(argv[2]) : 21;
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && !in) {
        std::fprintf(stderr, "web-judge-bench: cannot read %s\n", argv[1]);
        return 2;
    }
    qelcheck::FileBytes file;
    file.read = qelcheck::SizeStatus(bytes.size());
    file.data = bytes.data();
    file.size = bytes.size();
    std::vector<double> ms;
    std::size_t sink = 0;
    for (int i = 0; i < std::max(1, runs); ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        const qelcheck::MdlVerdict v = qelcheck::JudgeMdlFile(file, true);
        std::string out;
        std::string err;
        std::string text;
        (void)qelcheck::FormatMdlFile("model.mdl", v, qelcheck::Options{true, true}, out, err);
        (void)qelcheck::FormatMdlFile("model.mdl", v, qelcheck::Options{false, true}, text, err);
        sink += out.size() + text.size() + qelcheck::FileStatusLine(v).size() +
                qelcheck::ExplainFile("model.mdl", v).size();
        const auto t1 = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%.4f\n", ms[ms.size() / 2]);
    return sink == 0 ? 1 : 0;
}
