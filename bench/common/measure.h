// What every benchmark of the project shares: turns of interleaved batches, medians and quartiles
// of per-batch figures, and the "@row" / "@note" lines that scripts/bench.sh collects into its
// table. No clock here: each benchmark times its own sides (the performance counter in the host
// double, a child's processor time for the checker's processes).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace qbench {

// Calls `side(i, round)` for every side i of `sides` in every round, one side after the other,
// the order turned by one from round to round (starting `offset` further on), so that a slow
// spell of the machine falls on all sides alike.
void InTurn(std::size_t sides, int rounds, const std::function<void(std::size_t side, int round)>& side,
            int offset = 0);

double Median(std::vector<double> values);
// The median over batches of f(batch).
double MedianOf(int batches, const std::function<double(int)>& f);

// A figure over batches: the median and the quartiles that show its spread.
struct Spread {
    double median = 0, low = 0, high = 0;
};
Spread SpreadOf(std::vector<double> values);
Spread SpreadOf(int batches, const std::function<double(int)>& f);
// The spread of the per-batch ratios a[b] / b[b].
Spread RatioSpread(const std::vector<double>& a, const std::vector<double>& b);
// "1.043 [1.031-1.058]" with `digits` decimals; "0.42% [0.40-0.44%]" when `percent`.
std::string Show(const Spread& s, int digits, bool percent = false);

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "850 ns", "12.3 us", "4.56 ms", "1.20 s".
std::string Duration(double seconds);

// A row of the table: what was measured, its value, the goal and whether it was met.
struct Row {
    std::string figure, value, goal, met;
};
// Prints the row in the form the benchmark command collects (tab-separated after "@row").
void Emit(const Row& row);
// Prints an explanatory line under the table's rows (raw times, checks).
void Note(const std::string& line);

// "met" or "NOT MET".
std::string Met(bool met);
// The row of a figure that could not be taken, saying why.
void NotMeasured(const std::string& figure, const std::string& goal, const std::string& why);
// "1.043 [1.031-1.058] (2.10 us / 2.01 us)": a ratio's spread and the two medians behind it.
std::string RatioValue(const Spread& s, double plugin, double bare);

}  // namespace qbench
