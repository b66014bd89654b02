#!/usr/bin/env bash
# Builds the validator benchmarks in the native (optimised) tree, runs them and prints each
# validator's time per file beside its baseline's, timed in interleaved batches (and their ratio
# where the baseline takes a microsecond or more); with Google Benchmark flags, Google Benchmark's
# own run instead.
#   scripts/bench-validators.sh [Google Benchmark flags...]
set -eu
for a in "$@"; do
  case "$a" in
    -h|--help) echo "usage: scripts/bench-validators.sh [--benchmark_...=VALUE...]"; echo "Builds and runs the validator benchmarks; Google Benchmark's own --benchmark_ flags pass on."; exit 0 ;;
    --benchmark_*) ;;
    *) echo "scripts/bench-validators.sh: unknown argument $a (see --help)" >&2; exit 2 ;;
  esac
done
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
. scripts/lib/build.sh
build_preset native validator-bench >&2 || exit 1
[ $# -gt 0 ] && exec "$here/build/native/bench/validator-bench" "$@"
exec "$here/build/native/bench/validator-bench" --ratios
