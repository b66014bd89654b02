// The measuring kit of the Wine benchmarks: a performance-counter clock and interleaved batches of
// probes; the medians, quartiles and the table's rows are the benchmarks' shared piece
// (bench/common/measure.h).
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "bench/common/measure.h"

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

}  // namespace qbench
