#!/usr/bin/env bash
# Regenerates tools/check/upcase_table.cpp, the upper-case table of UTF-16 units that the checker
# folds names with, from RtlUpcaseUnicodeChar under Wine (the generator, built here with MinGW,
# runs in the project's Wine prefix). Run it by hand when the table is to follow another Wine; the
# output is checked in, and a Wine test compares it with the system on all 65,536 units.
#   scripts/gen-upcase-table.sh
set -eu
case "${1:-}" in
  -h|--help) echo "usage: scripts/gen-upcase-table.sh"; echo "Writes tools/check/upcase_table.cpp from RtlUpcaseUnicodeChar under Wine."; exit 0 ;;
  "") ;;
  *) echo "scripts/gen-upcase-table.sh: unknown argument $1 (see --help)" >&2; exit 2 ;;
esac
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
i686-w64-mingw32-g++-posix -std=c++17 -O2 -municode -static -o "$work/upcase-gen.exe" \
  "$here/tools/check/gen/upcase_gen.cpp" -lntdll
"$here/scripts/wine-run" "$work/upcase-gen.exe" 'Z:'"$work/upcase_table.cpp" | cat
mv "$work/upcase_table.cpp" "$here/tools/check/upcase_table.cpp"
echo "wrote tools/check/upcase_table.cpp"
