#!/usr/bin/env bash
# Old-against-new differential run of the validators: extracts assets/ of an earlier commit into
# build/differential, compiles it under another namespace beside the working tree's validators and
# compares verdicts, HumanoidModel bytes and reasons on mutated kit-made images.
#   scripts/differential.sh [--rev REV] [--sanitize] [qeldiff flags: --count N --seed S]
#   scripts/differential.sh [--rev REV] --time [--wine] [ROUNDS]
#       the worst-case pair: both sides' validation against whole-file reads; natively, or with
#       --wine as an i686 Windows program under Wine, reading with the plug-in's calls
# REV defaults to the commit before the last change to assets/ (HEAD while assets/ has
# uncommitted changes), so a change to the validators is checked against what they were before it.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
rev=""
sanitize=OFF
timing=no
wine=no
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --rev) rev=$2; shift 2 ;;
    --sanitize) sanitize=ON; shift ;;
    --time) timing=yes; shift ;;
    --wine) wine=yes; shift ;;
    -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    --count|--seed|--dump) [ $# -ge 2 ] || { echo "$0: $1 needs a value (see --help)" >&2; exit 2; }; args+=("$1" "$2"); shift 2 ;;
    [0-9]*) args+=("$1"); shift ;;
    *) echo "$0: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
done
if [ -z "$rev" ]; then
  if [ -n "$(git status --porcelain -- assets)" ]; then
    rev=HEAD
  else
    rev="$(git log -n 1 --format=%H -- assets)^"
  fi
fi
commit=$(git rev-parse --verify "$rev^{commit}")
echo "old validators: assets/ of $(git log -n 1 --format='%h %s' "$commit")"

tree=build/differential
old=$tree/old-assets
rm -rf "$old"
mkdir -p "$old"
git archive "$commit" assets | tar -x -C "$old" --strip-components=1
cmake -S fuzz/differential -B "$tree/build" -DQELDIFF_OLD_ASSETS="$here/$old" -DQELDIFF_SANITIZE=$sanitize >"$tree/configure.log"
cmake --build "$tree/build" -j"$(nproc)" >"$tree/build.log" || { tail -n 40 "$tree/build.log"; exit 1; }
if [ "$timing" = yes ]; then
  mkdir -p "$tree/pair"
  if [ "$wine" = no ]; then
    exec "$tree/build/qeldiff-pair" "$tree/pair" "${args[@]}"
  fi
  cmake -S fuzz/differential -B "$tree/win" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DQELDIFF_OLD_ASSETS="$here/$old" >"$tree/win-configure.log"
  cmake --build "$tree/win" -j"$(nproc)" --target qeldiff-pair >"$tree/win-build.log" ||
    { tail -n 40 "$tree/win-build.log"; exit 1; }
  exec scripts/wine-run "$tree/win/qeldiff-pair.exe" "Z:$here/$tree/pair" "${args[@]}"
fi
mkdir -p "$tree/differences"
exec "$tree/build/qeldiff" --dump "$tree/differences" "${args[@]}"
