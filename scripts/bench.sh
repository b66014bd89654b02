#!/usr/bin/env bash
# The benchmarks (not part of the test suite): installs what is missing, builds the release
# trees, runs the validator benchmarks natively, the plug-in's benchmarks in the host double
# under Wine and the web page's in headless Chromium, prints one table (figure, value, goal,
# met) and writes it with the machine it ran on to build/performance.md.
#   scripts/bench.sh          the whole run
#   scripts/bench.sh --docs   two whole runs in a row, then a third pinned to 4 cores with a
#                             competing load on the others (skipped on 4 cores or fewer); the
#                             table of the last, with whether all "met" columns agree, is copied
#                             to docs/performance.md
# Exits 1 when a step fails, a figure could not be measured or the runs disagree; a goal that is
# not met is shown in the table and does not fail the run. The table is written by
# scripts/lib/performance-table.py.
set -u
case "${1:-}" in
  -h|--help) echo "usage: scripts/bench.sh [--docs]"; echo "Runs the benchmarks and writes build/performance.md; --docs runs them twice and once pinned to 4 cores under a competing load, compares the met columns and copies the table to docs/performance.md."; exit 0 ;;
  ""|--docs) [ $# -le 1 ] || { echo "scripts/bench.sh: unknown argument $2 (see --help)" >&2; exit 2; } ;;
  *) echo "scripts/bench.sh: unknown argument $1 (see --help)" >&2; exit 2 ;;
esac
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
docs=no
runs="run1"
cores=$(nproc)
if [ "${1:-}" = "--docs" ]; then
  docs=yes
  runs="run1 run2"
  if [ "$cores" -gt 4 ]; then
    runs="run1 run2 pinned"
    pinned="The run \"pinned\" ran every benchmark on cores 0-3 (taskset) while one busy loop at the lowest priority (nice 19) ran on each of cores 4-$((cores - 1)); the machine's other users kept working."
  else
    pinned="The pinned run was skipped: this machine has $cores cores, none to spare for a competing load."
  fi
else
  pinned="One run, not pinned."
fi
scripts/install-deps.sh || { echo "dependency install failed"; exit 2; }
. scripts/lib/build.sh
mkdir -p build
out=build/bench-run
rm -rf "$out"
mkdir -p "$out"
status=0

echo "== builds: native release tree (validators, checker) and i686 release tree (plug-in, host double, checker)"
build_preset native validator-bench check-bench || status=1
build_preset bench-win Quenmarl double-bench check-bench || status=1
# The checker's folders, written natively once and read by the native and the Wine runs.
folders="$here/build/bench-check-folders"
wine_folders="Z:$(echo "$folders" | tr / '\\')"
load=()
stop_load() { for p in "${load[@]}"; do kill "$p" 2>/dev/null; done; load=(); }
trap stop_load EXIT

for run in $runs; do
  dir="$out/$run"
  mkdir -p "$dir"
  pin=()
  if [ "$run" = pinned ]; then
    pin=(taskset -c 0-3)
    for c in $(seq 4 $((cores - 1))); do
      taskset -c "$c" nice -n 19 sh -c 'while :; do :; done' &
      load+=($!)
    done
  fi
  echo "== $run: validators natively, beside their bare passes"
  if ! "${pin[@]}" build/native/bench/validator-bench --ratios >"$dir/validators.txt" 2>"$dir/validators.err"; then
    tail -n 20 "$dir/validators.err"; echo "validator benchmarks failed"; status=1
  fi
  echo "== $run: quenmarl-check beside a minimal reader, natively"
  if ! "${pin[@]}" build/native/bench/check/check-bench --checker=build/native/tools/check/quenmarl-check \
       --reader=build/native/bench/check/minimal-reader --batches=21 --scaling --folders="$folders" \
       >"$dir/check-native.txt" 2>"$dir/check-native.err"; then
    tail -n 20 "$dir/check-native.err"; echo "checker benchmarks failed"; status=1
  fi
  # A prefix of its own, so that no other Wine process shares its server during the run.
  echo "== $run: quenmarl-check.exe beside a minimal reader under Wine"
  if ! QUENMARL_WINEPREFIX="$here/build/bench-wineprefix" "${pin[@]}" scripts/wine-run \
       build/bench-win/bench/check/check-bench.exe --checker=build/bench-win/tools/check/quenmarl-check.exe \
       --reader=build/bench-win/bench/check/minimal-reader.exe --batches=5 --folders="$wine_folders" \
       >"$dir/check-wine.txt" 2>"$dir/check-wine.err"; then
    tail -n 20 "$dir/check-wine.err"; echo "the checker's Wine benchmarks failed"; status=1
  fi
  echo "== $run: the plug-in in the host double under Wine"
  if ! QUENMARL_WINEPREFIX="$here/build/bench-wineprefix" "${pin[@]}" scripts/wine-run \
       build/bench-win/bench/wine/double-bench.exe --plugin=build/bench-win/plugin/Quenmarl.asi \
       >"$dir/double.txt" 2>"$dir/double.err"; then
    tail -n 20 "$dir/double.err"; echo "the Wine benchmarks failed"; status=1
  fi
  echo "== $run: web page, WebAssembly in headless Chromium against the native checker"
  if ! "${pin[@]}" scripts/bench-web.sh >"$dir/web.txt" 2>"$dir/web.err"; then
    tail -n 20 "$dir/web.txt" "$dir/web.err"; echo "the web page benchmark failed"; status=1
  fi
  stop_load
done

cpu=$(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')
os=$(. /etc/os-release 2>/dev/null && echo "$PRETTY_NAME")
machine="$(nproc) cores, ${cpu:-unknown CPU}, $(free -g | awk '/^Mem:/ {print $2 " GiB"}') memory, ${os:-Linux}, \
$(wine --version 2>/dev/null || echo 'no Wine'), $(i686-w64-mingw32-g++-posix --version 2>/dev/null | head -n 1)"

# shellcheck disable=SC2086
python3 scripts/lib/performance-table.py "$out" "$machine" "$pinned" $runs >build/performance.md || status=1
python3 scripts/lib/print-table.py
echo "written: build/performance.md"
grep -q 'not measured' build/performance.md && status=1
grep -q 'column differed' build/performance.md && status=1
if [ "$docs" = yes ]; then
  cp build/performance.md docs/performance.md
  echo "copied to docs/performance.md"
fi
exit $status
