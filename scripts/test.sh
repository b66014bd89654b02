#!/usr/bin/env bash
# The whole test suite: installs what is missing, builds the native, Windows, fuzz and web trees,
# runs every test (natively, under Wine, the fuzz smoke runs and the web page in headless
# Chromium) and sums up.
set -u
case "${1:-}" in
  -h|--help) echo "usage: scripts/test.sh"; echo "Installs what is missing, builds the native, Windows and fuzz trees, runs every test and"; echo "ends with ctest's summaries and the line 'N passed, M failed'."; exit 0 ;;
  "") ;;
  *) echo "scripts/test.sh: unknown argument $1 (see --help)" >&2; exit 2 ;;
esac
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
scripts/install-deps.sh || { echo "dependency install failed"; exit 2; }
jobs=$(nproc)

status=0
passed=0
failed=0
summary=()
run_tree() {
  local preset=$1
  echo "== $preset: configure and build"
  if ! cmake --preset "$preset" >"build/$preset-configure.log" 2>&1; then
    cat "build/$preset-configure.log"; echo "$preset: configure failed"; status=1; failed=$((failed + 1)); return
  fi
  if ! cmake --build --preset "$preset" -j"$jobs" >"build/$preset-build.log" 2>&1; then
    tail -n 60 "build/$preset-build.log"; echo "$preset: build failed"; status=1; failed=$((failed + 1)); return
  fi
  echo "== $preset: tests"
  local out
  out=$(ctest --preset "$preset" -j"$jobs" 2>&1)
  local rc=$?
  echo "$out"
  [ $rc -eq 0 ] || status=1
  local line
  line=$(echo "$out" | grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' | tail -n 1)
  if [ -n "$line" ]; then
    local total bad
    total=$(echo "$line" | sed -E 's/.* out of ([0-9]+).*/\1/')
    bad=$(echo "$line" | sed -E 's/.*, ([0-9]+) tests? failed.*/\1/')
    passed=$((passed + total - bad)); failed=$((failed + bad))
    summary+=("$preset: $((total - bad)) of $total")
  else
    failed=$((failed + 1)); status=1
    summary+=("$preset: no test summary")
  fi
}

mkdir -p build
run_tree native
run_tree win
run_tree fuzz
run_tree web

echo "== summary: ${summary[*]}"
echo "$passed passed, $failed failed"
exit $status
