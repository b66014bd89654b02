#!/usr/bin/env bash
# Regenerates tools/check/core/upcase_table.cpp, the upper-case table of UTF-16 units that the checker
# folds names with, from RtlUpcaseUnicodeChar under Wine (the generator, built here with MinGW,
# runs in the project's Wine prefix). Run it by hand when the table is to follow another Wine; the
# output is checked in, and a Wine test compares it with the system on all 65,536 units.
#   scripts/gen-upcase-table.sh
set -eu
. "$(dirname "$0")/lib/no-arguments.sh"
no_arguments scripts/gen-upcase-table.sh "usage: scripts/gen-upcase-table.sh
Writes tools/check/core/upcase_table.cpp from RtlUpcaseUnicodeChar under Wine." "$@"
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
i686-w64-mingw32-g++-posix -std=c++17 -O2 -municode -static -o "$work/upcase-gen.exe" \
  "$here/tools/check/gen/upcase_gen.cpp" -lntdll
"$here/scripts/wine-run" "$work/upcase-gen.exe" 'Z:'"$work/upcase_table.cpp" | cat
mv "$work/upcase_table.cpp" "$here/tools/check/core/upcase_table.cpp"
echo "wrote tools/check/core/upcase_table.cpp"
