#!/usr/bin/env bash
# scripts/lib/build.sh's progress filter answers each line of a build's output while the build
# still runs: a line in, its progress line out, before the next line is written, as through the
# pipe of a CI run. A filter that held its input back (mawk reading a pipe) would not answer,
# and this test would not end.
# Usage: build_progress_test.sh SOURCE-DIR
set -u
. "$1/scripts/lib/build.sh"
coproc FILTER { build_progress win; }
to=${FILTER[1]} from=${FILTER[0]}
put() { printf '%s\n' "$1" >&"$to"; }  # a line of the build's output
answers() {                            # the line the filter must write now
  local got
  IFS= read -r got <&"$from" || { echo "FAIL: the filter ended before \"$1\""; exit 1; }
  [ "$got" = "$1" ] || { echo "FAIL: the filter wrote \"$got\", not \"$1\""; exit 1; }
}
put "[  5%] Building CXX object a.o"  # within the first tenth: no line
put "[ 10%] Building CXX object b.o"
answers "win: build 10%"
put "[ 19%] Building CXX object c.o"
put "scripts/wine-run: the first run makes a Wine prefix in P"
answers "win: the first run makes a Wine prefix in P"
put "[ 31%] Linking CXX executable d.exe"
answers "win: build 30%"
put "a compiler's line [ 50%]"
put "[100%] Built target d"
answers "win: build 100%"
exec {to}>&-  # the end of the build's output
if IFS= read -r extra <&"$from"; then echo "FAIL: a line too many: \"$extra\""; exit 1; fi
echo "each progress line comes as its step is done"
