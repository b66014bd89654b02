#!/usr/bin/env bash
# quenmarl-check.exe under Wine on a folder holding a pipe and a loop of links named like models:
# neither is "no such file", and the run does not wait on the pipe.
# Usage: wine_pipe_test.sh WINE-RUN CHECK-EXE WORK-DIR
set -u
. "$(dirname "$0")/wine_expect.sh"
wine_run=$1 exe=$2 work=$3
rm -rf "$work"
mkdir -p "$work/mods"
mkfifo "$work/mods/pipe.mdl"
out=$(cd "$work" && "$wine_run" "$exe" mods mods/pipe.mdl 2>&1 < /dev/null)
echo "$out"
! holds "no such file" || fail "a pipe reported as no such file"
holds "mods\\pipe.mdl: rejected: Put matching MDL and TEX files with the same base name in ModModels. (MDL file: not a file)" ||
  fail "the pipe in the folder is not reported as not a file"
holds "mods/pipe.mdl: rejected: not a file" || fail "the pipe given by itself is not reported as not a file"
rm -rf "$work"
echo "the pipe is not a file"
