#!/usr/bin/env bash
# Old-against-new differential run of the validators: extracts assets/ of an earlier commit into
# build/differential, compiles it under another namespace beside the working tree's validators and
# compares verdicts, HumanoidModel bytes and reasons on mutated kit-made images.
#   scripts/differential.sh [--rev REV] [--sanitize] [qeldiff flags: --count N --seed S]
# REV defaults to the commit before the last change to assets/ (HEAD while assets/ has
# uncommitted changes), so a change to the validators is checked against what they were before it.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
rev=""
sanitize=OFF
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --rev) rev=$2; shift 2 ;;
    --sanitize) sanitize=ON; shift ;;
    *) args+=("$1"); shift ;;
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
mkdir -p "$tree/differences"
exec "$tree/build/qeldiff" --dump "$tree/differences" "${args[@]}"
