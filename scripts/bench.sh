#!/usr/bin/env bash
# The benchmarks (not part of the test suite): installs what is missing, builds the release
# trees, runs the validator benchmarks natively, quenmarl-check beside the least work of each of
# its jobs (natively and as .exe files under Wine), the plug-in's benchmarks in the host double
# under Wine and the web page's in headless Chromium, prints one table (figure, value, goal, met)
# and writes it, with the machine, the load and the commit it ran on, to build/performance.md.
#   scripts/bench.sh          the whole run
#   scripts/bench.sh --docs   two whole runs in a row; a third, loaded, with every benchmark
#                             pinned to cores 0-3 and a busy loop of the same priority pinned to
#                             each of the same cores; then the slowdown run: the checker's
#                             benchmarks again on builds whose quenmarl-check does its whole check
#                             twice (the native-slowdown and bench-win-slowdown presets). The table
#                             of the last whole run, whether all "met" columns agree, the wall
#                             times quiet and loaded and the slowdown run's "met" are copied to
#                             docs/performance.md
# Exits 1 when a step fails, a figure could not be measured or the runs disagree; a goal that is
# not met is shown in the table and does not fail the run. The table is written by
# scripts/lib/performance-table.py.
set -u
case "${1:-}" in
  -h|--help) echo "usage: scripts/bench.sh [--docs]"; echo "Runs the benchmarks and writes build/performance.md; --docs runs them twice, once loaded (pinned to 4 cores that busy loops share) and the checker's once more on the slowdown builds, compares the met columns and copies the table to docs/performance.md."; exit 0 ;;
  ""|--docs) [ $# -le 1 ] || { echo "scripts/bench.sh: unknown argument $2 (see --help)" >&2; exit 2; } ;;
  *) echo "scripts/bench.sh: unknown argument $1 (see --help)" >&2; exit 2 ;;
esac
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
docs=no
runs="run1"
cores=$(nproc)
# The loaded run's cores: 0-3, or every core of a smaller machine.
last=$((cores < 4 ? cores - 1 : 3))
if [ "${1:-}" = --docs ]; then
  docs=yes
  runs="run1 run2 loaded slowdown"
  load="The run \"loaded\" ran every benchmark on cores 0-$last (taskset) while a busy loop of the same priority ran pinned to each of the same cores, so that every benchmark process shared its core with a competing one."
else
  load="One run, not loaded by the benchmark."
fi
scripts/install-deps.sh || { echo "dependency install failed"; exit 2; }
. scripts/lib/build.sh
mkdir -p build
out=build/bench-run
rm -rf "$out"
mkdir -p "$out"
status=0

echo "== builds: native release tree (validators, checker, floors) and i686 release tree (plug-in, host double, checker)"
build_preset native validator-bench check-bench || status=1
build_preset bench-win Quenmarl double-bench check-bench || status=1
if [ "$docs" = yes ]; then
  echo "== builds: the slowdown's checker, natively and as .exe"
  build_preset native-slowdown quenmarl-check || status=1
  build_preset bench-win-slowdown quenmarl-check || status=1
fi
# The checker's folders, written natively once and read by the native and the Wine runs.
folders="$here/build/bench-check-folders"
wine_folders="Z:$(echo "$folders" | tr / '\\')"
busy=()
stop_load() { for p in "${busy[@]}"; do kill "$p" 2>/dev/null; done; busy=(); }
trap stop_load EXIT

# check_native DIR TREE / check_wine DIR TREE: the checker's benchmarks with TREE's checker.
check_native() {
  echo "== $run: quenmarl-check beside the least work of each job, natively"
  if ! "${pin[@]}" build/native/bench/check/check-bench --checker="build/$2/tools/check/quenmarl-check" \
       --floors=build/native/bench/check --batches=21 --folders="$folders" \
       >"$1/check-native.txt" 2>"$1/check-native.err"; then
    tail -n 20 "$1/check-native.err"; echo "checker benchmarks failed"; status=1
  fi
}
check_wine() {
  # A prefix of its own, so that no other Wine process shares its server during the run.
  echo "== $run: quenmarl-check.exe beside a minimal reader under Wine"
  if ! QUENMARL_WINEPREFIX="$here/build/bench-wineprefix" "${pin[@]}" scripts/wine-run \
       build/bench-win/bench/check/check-bench.exe --checker="build/$2/tools/check/quenmarl-check.exe" \
       --floors=build/bench-win/bench/check --batches=9 --folders="$wine_folders" \
       >"$1/check-wine.txt" 2>"$1/check-wine.err"; then
    tail -n 20 "$1/check-wine.err"; echo "the checker's Wine benchmarks failed"; status=1
  fi
}

for run in $runs; do
  dir="$out/$run"
  mkdir -p "$dir"
  cut -d' ' -f1-3 /proc/loadavg >"$dir/loadavg"
  pin=()
  if [ "$run" = loaded ]; then
    pin=(taskset -c "0-$last")
    for c in $(seq 0 "$last"); do
      taskset -c "$c" sh -c 'while :; do :; done' &
      busy+=($!)
    done
  fi
  if [ "$run" = slowdown ]; then
    check_native "$dir" native-slowdown
    check_wine "$dir" bench-win-slowdown
    continue
  fi
  echo "== $run: validators natively, beside their bare passes"
  if ! "${pin[@]}" build/native/bench/validator-bench --ratios >"$dir/validators.txt" 2>"$dir/validators.err"; then
    tail -n 20 "$dir/validators.err"; echo "validator benchmarks failed"; status=1
  fi
  check_native "$dir" native
  check_wine "$dir" bench-win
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
commit="$(git rev-parse --short=12 HEAD 2>/dev/null || echo 'no commit')"
[ -z "$(git status --porcelain --untracked-files=no 2>/dev/null)" ] || commit="$commit with uncommitted changes"

# shellcheck disable=SC2086
python3 scripts/lib/performance-table.py "$out" "$machine" "$load" "$commit" $runs >build/performance.md || status=1
python3 scripts/lib/print-table.py
echo "written: build/performance.md"
grep -q 'not measured' build/performance.md && status=1
grep -q 'column differed' build/performance.md && status=1
if [ "$docs" = yes ]; then
  cp build/performance.md docs/performance.md
  echo "copied to docs/performance.md"
fi
exit $status
