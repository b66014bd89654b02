// The measuring kit of the Wine benchmarks: a performance-counter clock, interleaved batches,
// medians of per-batch ratios and the rows of the results table.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace qbench {

// Seconds on the performance counter.
double Now();

// One thing to time: `run(reps)` does it `reps` times; `prepare` runs untimed before each batch.
struct Probe {
    std::string name;
    std::function<void()> prepare;
    std::function<void(int)> run;
    int reps = 0;  // 0: calibrated to about `batchSeconds` per batch
};

// Seconds per repetition of every probe in every batch: result[probe][batch]. The probes run
// side by side, one batch each in turn, their order rotated from batch to batch, so that a
// slow spell of the machine falls on all of them alike.
std::vector<std::vector<double>> Interleave(std::vector<Probe>& probes, int batches, double batchSeconds);

// The same with the probes taking turns one repetition at a time, `reps` repetitions of each per
// batch (the order turning from repetition to repetition), for work that lasts long enough to be
// timed alone: a slow spell of the machine then falls on every probe alike even when it is shorter
// than a batch. `between` runs untimed after each round of the probes.
std::vector<std::vector<double>> Alternate(std::vector<Probe>& probes, int batches, int reps,
                                           const std::function<void()>& between = {});

double Median(std::vector<double> values);
// The median over batches of f(batch).
double MedianOf(int batches, const std::function<double(int)>& f);

// A figure over batches: the median and the quartiles that show its spread.
struct Spread {
    double median = 0, low = 0, high = 0;
};
Spread SpreadOf(std::vector<double> values);
Spread SpreadOf(int batches, const std::function<double(int)>& f);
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
