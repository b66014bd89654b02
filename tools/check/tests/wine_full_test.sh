#!/usr/bin/env bash
# quenmarl-check.exe under Wine with its standard output on a device that takes nothing: the
# write fails, so the run exits 2 and says so, although the output fits one block.
# Usage: wine_full_test.sh WINE-RUN CHECK-EXE WORK-DIR
set -u
. "$(dirname "$0")/wine_expect.sh"
wine_run=$1 exe=$2 work=$3
rm -rf "$work"
mkdir -p "$work/mods"
out=$(cd "$work" && "$wine_run" "$exe" mods < /dev/null)
holds "mods: no MDL files" || fail "the run to a pipe printed '$out'"
(cd "$work" && "$wine_run" "$exe" mods > /dev/full 2> "$work/err.txt" < /dev/null)
status=$?
out=$(cat "$work/err.txt")
echo "$out"
[ "$status" = 2 ] || fail "a refused write exits $status, not 2"
holds "quenmarl-check: cannot write the output" || fail "a refused write is not reported"
echo "a refused write is an error"
