// The shared measuring pieces of the benchmarks (measure.h).
#include "bench/common/measure.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace qbench {

// With three sides and offset 0, round 0 calls 0, 1, 2 and round 1 calls 1, 2, 0, so over three
// rounds each side takes each place once.
void InTurn(std::size_t sides, int rounds, const std::function<void(std::size_t, int)>& side, int offset) {
    for (int r = 0; r < rounds; ++r)
        for (std::size_t k = 0; k < sides; ++k) side((k + static_cast<std::size_t>(r + offset)) % sides, r);
}

// Sorts its own copy, so the caller's order survives. {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5; no
// values give 0.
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
    // Must come before the subtraction below: size() - 1 of an empty vector would wrap to a huge
    // unsigned number.
    if (sorted.empty()) return 0;
    // For {10, 20, 30, 40} and q = 0.25, `at` is 0.75, so the result lies three quarters of the
    // way from 10 to 20: 17.5.
    const double at = q * static_cast<double>(sorted.size() - 1);
    const auto lo = static_cast<std::size_t>(at);
    const std::size_t hi = std::min(lo + 1, sorted.size() - 1);
    return sorted[lo] + (sorted[hi] - sorted[lo]) * (at - static_cast<double>(lo));
}

}  // namespace

Spread SpreadOf(std::vector<double> values) {
    // Quantile reads neighbours by index and does not sort, so the values must be in order before
    // it is called.
    std::sort(values.begin(), values.end());
    return {Median(values), Quantile(values, 0.25), Quantile(values, 0.75)};
}

Spread SpreadOf(int batches, const std::function<double(int)>& f) {
    std::vector<double> v;
    for (int b = 0; b < batches; ++b) v.push_back(f(b));
    return SpreadOf(v);
}

Spread RatioSpread(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> r;
    // Pairs the batches by index and stops at the shorter list; both lists must therefore be in
    // batch order, not sorted.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) r.push_back(a[i] / b[i]);
    return SpreadOf(r);
}

std::string Show(const Spread& s, int digits, bool percent) {
    const double k = percent ? 100 : 1;
    const char* unit = percent ? "%" : "";
    return Format("%.*f%s [%.*f-%.*f%s]", digits, s.median * k, unit, digits, s.low * k, digits, s.high * k, unit);
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf only counts the characters but uses up `args`, so the second one needs
    // its own copy.
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    // The extra byte lets the closing zero land on the string's own terminator.
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

std::string Duration(double s) {
    // The unit follows the magnitude, so -0.0005 s prints as "-500.00 us".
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
