#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds the native, Windows, fuzz and web trees,
# runs every test (natively, under Wine, the fuzz smoke runs and the web page in headless
# Chromium) and sums up.
set -u
. "$(dirname "$0")/lib/no-arguments.sh"
no_arguments scripts/test.sh "usage: scripts/test.sh
Installs what is missing (scripts/install-deps.sh test), builds the native, Windows, fuzz
and web trees, runs every test and ends with ctest's summaries, where the time went and the
line 'N passed, M failed'." "$@"
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
. scripts/lib/build.sh
start=$SECONDS
scripts/install-deps.sh test || { echo "dependency install failed"; exit 2; }
note_time install "$((SECONDS - start))"
jobs=$(nproc)

status=0
passed=0
failed=0
summary=()
# Builds one tree and runs its tests; the counts come from ctest's JUnit report, the verdict
# from its exit status.
run_tree() {
  local preset=$1
  echo "== $preset: configure and build"
  if ! build_preset "$preset"; then
    status=1; failed=$((failed + 1)); summary+=("$preset: not built"); return
  fi
  echo "== $preset: tests"
  local report="$here/build/$preset-tests.xml"
  rm -f "$report"
  local start=$SECONDS
  ctest --preset "$preset" -j"$jobs" --output-junit "$report"
  local rc=$?
  note_time "$preset tests" "$((SECONDS - start))"
  [ $rc -eq 0 ] || status=1
  local counts
  if [ -f "$report" ] && counts=$(python3 scripts/lib/junit-counts.py "$report"); then
    local good=${counts% *} bad=${counts#* }
    passed=$((passed + good)); failed=$((failed + bad))
    summary+=("$preset: $good of $((good + bad))")
    # A run that failed without a failed test (ctest itself, or no test at all) still counts.
    if [ $rc -ne 0 ] && [ "$bad" -eq 0 ]; then failed=$((failed + 1)); fi
  else
    failed=$((failed + 1)); status=1
    summary+=("$preset: no test report")
  fi
}

mkdir -p build
run_tree native
run_tree win
run_tree fuzz
run_tree web

echo "== summary: ${summary[*]}"
time_summary
echo "$passed passed, $failed failed"
exit $status
