#!/usr/bin/env bash
# Long fuzzing campaign for one validator target, with a corpus that persists between runs.
#   scripts/fuzz-long.sh mdl|tex|mesh [libFuzzer arguments...]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
target=${1:-}
case "$target" in
  mdl|tex|mesh) shift ;;
  *) echo "usage: $0 mdl|tex|mesh [libFuzzer arguments...]" >&2; exit 2 ;;
esac
cd "$here"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$(nproc)" --target "fuzz-$target" qelfuzz-seed-corpus
corpus="$here/fuzz/corpus/$target"
artifacts="$here/fuzz/corpus/artifacts-$target"
mkdir -p "$corpus" "$artifacts"
# New inputs go to the first folder (the kept corpus); the generated seeds are only read.
exec "$here/build/fuzz/fuzz/fuzz-$target" -artifact_prefix="$artifacts/" "$@" "$corpus" "$here/build/fuzz/fuzz/seeds/$target"
