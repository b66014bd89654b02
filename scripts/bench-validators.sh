#!/usr/bin/env bash
# Builds the validator benchmarks in the native (optimised) tree, runs them and prints, for each
# validator, its time over its baseline's against the goal of 1.5x.
#   scripts/bench-validators.sh [Google Benchmark flags...]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
cmake --preset native >/dev/null
cmake --build --preset native -j"$(nproc)" --target validator-bench
exec "$here/build/native/bench/validator-bench" --ratios "$@"
