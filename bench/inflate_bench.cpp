// The checker's inflating and judging of a compressed archive beside zlib's own inflate of the
// same stream alone (not part of the test suite). The archive is about 32 MiB, the reader's
// limit: a plain archive of 64 MiB, the size field's limit, whose one texture payload alternates
// about 64 KiB of pseudo-random bytes and 64 KiB of zeros, deflated at zlib's default level. The goal:
// the checker's step costs at most 1.3 times the inflate alone.
//
//   inflate-bench [Google Benchmark flags]

#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cstdint>
#include <memory>

#include "tools/check/models/inflate.h"
#include "kit/qelkit.h"

namespace {

struct Archive {
    qelkit::Image plain;
    qelkit::Image compressed;
};

const Archive& Big() {
    static const Archive archive = [] {
        Archive a;
        qelkit::TexSpec spec;
        spec.textures = qelkit::MakeTextures(1);
        spec.textures[0].payloadSize = 0;
        const std::uint32_t header = static_cast<std::uint32_t>(qelkit::BuildTex(spec).bytes.size());
        spec.textures[0].payloadSize = 67108864u - header;
        qelkit::TexImage tex = qelkit::BuildTex(spec);
        std::uint32_t x = 2463534242u;
        const std::uint32_t start = tex.layout.payloads[0] + 128;
        for (std::uint32_t i = start; i + 4 <= tex.layout.relocationTable; i += 4) {
            // 62 KiB of every other 64 KiB: the file stays within the reader's 32 MiB.
            if (((i - start) >> 16) % 2 != 0 || ((i - start) & 0xFFFF) >= 0xF800) continue;
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            qelkit::Put32(tex.bytes, i, x);
        }
        a.plain = std::move(tex.bytes);
        uLongf n = compressBound(static_cast<uLong>(a.plain.size()));
        qelkit::Image z(n);
        compress2(z.data(), &n, a.plain.data(), static_cast<uLong>(a.plain.size()), Z_DEFAULT_COMPRESSION);
        z.resize(n);
        a.compressed = {'Z', 'L', 'E', 'Q', 0, 0, 0, 0};
        qelkit::Put32(a.compressed, 4, static_cast<std::uint32_t>(a.plain.size()));
        a.compressed.insert(a.compressed.end(), z.begin(), z.end());
        return a;
    }();
    return archive;
}

void Label(benchmark::State& state, const Archive& a) {
    state.counters["file bytes"] = static_cast<double>(a.compressed.size());
    state.counters["inflated bytes"] = static_cast<double>(a.plain.size());
}

// zlib alone: the stream inflated into a buffer of the content's size, allocated once.
void ZlibInflate(benchmark::State& state) {
    const Archive& a = Big();
    std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[a.plain.size()]);
    for (auto _ : state) {
        uLongf n = static_cast<uLongf>(a.plain.size());
        const int ret = uncompress(out.get(), &n, a.compressed.data() + 8, static_cast<uLong>(a.compressed.size() - 8));
        benchmark::DoNotOptimize(ret);
        benchmark::DoNotOptimize(out.get());
    }
    Label(state, a);
}
BENCHMARK(ZlibInflate)->Unit(benchmark::kMillisecond);

// The checker: its bounded buffer, the inflate, the end checks and the plain rules.
void CheckerInflateAndJudge(benchmark::State& state) {
    const Archive& a = Big();
    for (auto _ : state) {
        const qelcheck::InflateReport r = qelcheck::InflateArchive(a.compressed.data(), a.compressed.size());
        if (r.outcome != qelcheck::InflateReport::Ok) state.SkipWithError("the archive did not pass");
        benchmark::DoNotOptimize(r);
    }
    Label(state, a);
}
BENCHMARK(CheckerInflateAndJudge)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
