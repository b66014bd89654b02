#!/usr/bin/env bash
# Builds the validator benchmarks in the native (optimised) tree, runs them and prints each
# validator's time per file beside its baseline's (and their ratio where the baseline takes a
# microsecond or more).
#   scripts/bench-validators.sh [Google Benchmark flags...]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
cmake --preset native >/dev/null
cmake --build --preset native -j"$(nproc)" --target validator-bench
exec "$here/build/native/bench/validator-bench" --ratios "$@"
