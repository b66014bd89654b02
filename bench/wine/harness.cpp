#include "bench/wine/harness.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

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
        if (t >= seconds / 4 || reps >= (1 << 22)) {
            const double scaled = t > 0 ? reps * seconds / t : reps * 4.0;
            return std::max(1, static_cast<int>(std::min(scaled, static_cast<double>(1 << 24))));
        }
        reps *= 4;
    }
}

}  // namespace

std::vector<std::vector<double>> Interleave(std::vector<Probe>& probes, int batches, double batchSeconds) {
    const std::size_t n = probes.size();
    for (Probe& p : probes)
        if (p.reps == 0) p.reps = Calibrate(p, batchSeconds);
    std::vector<std::vector<double>> out(n, std::vector<double>(static_cast<std::size_t>(batches)));
    for (int b = 0; b < batches; ++b) {
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t i = (k + static_cast<std::size_t>(b)) % n;
            out[i][static_cast<std::size_t>(b)] = TimeBatch(probes[i], probes[i].reps) / probes[i].reps;
        }
    }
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
            for (std::size_t k = 0; k < n; ++k) {
                const std::size_t i = (k + static_cast<std::size_t>(r + b)) % n;
                const double t0 = Now();
                probes[i].run(1);
                sum[i] += Now() - t0;
            }
            if (between) between();
        }
        for (std::size_t i = 0; i < n; ++i) out[i][static_cast<std::size_t>(b)] = sum[i] / reps;
    }
    return out;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t m = values.size() / 2;
    return values.size() % 2 ? values[m] : (values[m - 1] + values[m]) / 2;
}

double MedianOf(int batches, const std::function<double(int)>& f) {
    std::vector<double> v;
    for (int b = 0; b < batches; ++b) v.push_back(f(b));
    return Median(v);
}

namespace {

// The value at fraction q of the sorted values, interpolated between neighbours.
double Quantile(const std::vector<double>& sorted, double q) {
    if (sorted.empty()) return 0;
    const double at = q * static_cast<double>(sorted.size() - 1);
    const auto lo = static_cast<std::size_t>(at);
    const std::size_t hi = std::min(lo + 1, sorted.size() - 1);
    return sorted[lo] + (sorted[hi] - sorted[lo]) * (at - static_cast<double>(lo));
}

}  // namespace

Spread SpreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {Median(values), Quantile(values, 0.25), Quantile(values, 0.75)};
}

Spread SpreadOf(int batches, const std::function<double(int)>& f) {
    std::vector<double> v;
    for (int b = 0; b < batches; ++b) v.push_back(f(b));
    return SpreadOf(v);
}

std::string Show(const Spread& s, int digits, bool percent) {
    const double k = percent ? 100 : 1;
    const char* unit = percent ? "%" : "";
    return Format("%.*f%s [%.*f-%.*f%s]", digits, s.median * k, unit, digits, s.low * k, digits, s.high * k, unit);
}

std::string Format(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

std::string Duration(double s) {
    const double a = s < 0 ? -s : s;
    if (a < 1e-6) return Format("%.0f ns", s * 1e9);
    if (a < 1e-3) return Format("%.2f us", s * 1e6);
    if (a < 1) return Format("%.2f ms", s * 1e3);
    return Format("%.2f s", s);
}

void Emit(const Row& row) {
    std::printf("@row\t%s\t%s\t%s\t%s\n", row.figure.c_str(), row.value.c_str(), row.goal.c_str(), row.met.c_str());
    std::fflush(stdout);
}

void Note(const std::string& line) {
    std::printf("@note\t%s\n", line.c_str());
    std::fflush(stdout);
}

std::string Met(bool met) { return met ? "met" : "NOT MET"; }

void NotMeasured(const std::string& figure, const std::string& goal, const std::string& why) {
    Emit({figure, "not measured: " + why, goal, "-"});
}

std::string RatioValue(const Spread& s, double plugin, double bare) {
    return Format("%s (%s / %s)", Show(s, 3).c_str(), Duration(plugin).c_str(), Duration(bare).c_str());
}

}  // namespace qbench
