#include "bench/wine/harness.h"

#include <algorithm>

namespace qbench {

double Now() {
    static const double tick = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return 1.0 / static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) * tick;
}

namespace {

double TimeBatch(Probe& p, int reps) {
    if (p.prepare) p.prepare();
    const double t0 = Now();
    p.run(reps);
    return Now() - t0;
}

// Repetitions that make one batch last about `seconds`, found by growing a trial batch.
int Calibrate(Probe& p, double seconds) {
    int reps = 1;
    for (;;) {
        const double t = TimeBatch(p, reps);
        // A quarter of the target is long enough to scale from. For 0.004 s and 1 us per
        // repetition, the trials grow 1, 4, 16 up to 1024, which takes 1.024 ms and scales to
        // 4000. The caps bound work too short to measure, and the outer max gives slow work one
        // repetition.
        if (t >= seconds / 4 || reps >= (1 << 22)) {
            const double scaled = t > 0 ? reps * seconds / t : reps * 4.0;
            return std::max(1, static_cast<int>(std::min(scaled, static_cast<double>(1 << 24))));
        }
        reps *= 4;
    }
}

}  // namespace

std::vector<std::vector<double>> Interleave(std::vector<Probe>& probes, int batches, double batchSeconds) {
    for (Probe& p : probes)
        if (p.reps == 0) p.reps = Calibrate(p, batchSeconds);
    std::vector<std::vector<double>> out(probes.size(), std::vector<double>(static_cast<std::size_t>(batches)));
    InTurn(probes.size(), batches, [&](std::size_t i, int b) {
        out[i][static_cast<std::size_t>(b)] = TimeBatch(probes[i], probes[i].reps) / probes[i].reps;
    });
    return out;
}

std::vector<std::vector<double>> Alternate(std::vector<Probe>& probes, int batches, int reps,
                                           const std::function<void()>& between) {
    const std::size_t n = probes.size();
    std::vector<std::vector<double>> out(n, std::vector<double>(static_cast<std::size_t>(batches)));
    for (int b = 0; b < batches; ++b) {
        for (Probe& p : probes)
            if (p.prepare) p.prepare();
        std::vector<double> sum(n, 0.0);
        for (int r = 0; r < reps; ++r) {
            InTurn(
                n, 1,
                [&](std::size_t i, int) {
                    const double t0 = Now();
                    probes[i].run(1);
                    sum[i] += Now() - t0;
                },
                r + b);
            if (between) between();
        }
        for (std::size_t i = 0; i < n; ++i) out[i][static_cast<std::size_t>(b)] = sum[i] / reps;
    }
    return out;
}

}  // namespace qbench
