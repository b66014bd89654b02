#!/usr/bin/env bash
# Long fuzzing campaign for one validator target, with a corpus that persists between runs.
#   scripts/fuzz-long.sh mdl|tex|mesh [libFuzzer arguments...]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
target=${1:-}
case "$target" in
  -h|--help) echo "usage: $0 mdl|tex|mesh [-libFuzzer_flag=VALUE...]"; echo "A long fuzzing run of one validator target, its corpus kept in fuzz/corpus/."; exit 0 ;;
  mdl|tex|mesh) shift ;;
  *) echo "usage: $0 mdl|tex|mesh [libFuzzer arguments...]" >&2; exit 2 ;;
esac
for a in "$@"; do
  case "$a" in -*=*|-help=1) ;; *) echo "$0: unknown argument $a: libFuzzer flags are -name=value (see --help)" >&2; exit 2 ;; esac
done
cd "$here"
. scripts/lib/build.sh
build_preset fuzz "fuzz-$target" qelfuzz-seed-corpus || exit 1
corpus="$here/fuzz/corpus/$target"
artifacts="$here/fuzz/corpus/artifacts-$target"
mkdir -p "$corpus" "$artifacts"
# New inputs go to the first folder (the kept corpus); the generated seeds are only read.
exec "$here/build/fuzz/fuzz/fuzz-$target" -artifact_prefix="$artifacts/" "$@" "$corpus" "$here/build/fuzz/fuzz/seeds/$target"
