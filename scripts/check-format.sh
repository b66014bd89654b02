#!/usr/bin/env bash
# Checks that every C++ file of the project is laid out as .clang-format says (the house style);
# with --fix, lays them out so. Prints the files that differ and exits 1 when there are any.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
fix=no
case "${1:-}" in
  -h|--help) echo "usage: scripts/check-format.sh [--fix]"; echo "Checks the C++ files against .clang-format (exit 1 when one differs); --fix rewrites them."; exit 0 ;;
  --fix) fix=yes ;;
  "") ;;
  *) echo "scripts/check-format.sh: unknown argument $1 (see --help)" >&2; exit 2 ;;
esac
format=${CLANG_FORMAT:-clang-format}
command -v "$format" >/dev/null || { echo "scripts/check-format.sh: $format not found (scripts/install-deps.sh test installs it)" >&2; exit 2; }
# The project's own C++: every tracked .cpp and .h (outside a checkout, the same names found on disk).
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path ./build -prune -o -path '*/node_modules' -prune -o \( -name '*.cpp' -o -name '*.h' \) -type f -print | sed 's|^\./||' | sort)
fi
if [ "$fix" = yes ]; then
  "$format" -i "${files[@]}"
  exit 0
fi
# One run over all files; each place that differs is an error line naming its file.
report=$("$format" --dry-run --Werror "${files[@]}" 2>&1)
rc=$?
differ=$(sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/\1/p' <<<"$report" | sort -u)
# A failure that names no file (a style file it cannot read, a crash) is shown as it is.
if [ $rc -ne 0 ] && [ -z "$differ" ]; then
  printf '%s\n' "$report" >&2
  echo "scripts/check-format.sh: $format failed (status $rc)" >&2
  exit 2
fi
bad=0
for f in $differ; do
  echo "not in the house style: $f (scripts/check-format.sh --fix lays it out)"
  bad=$((bad + 1))
done
echo "$bad of ${#files[@]} C++ files differ from .clang-format"
[ "$bad" -eq 0 ]
