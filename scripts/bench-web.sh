#!/usr/bin/env bash
# Builds the web tree and times the web page against the native checker on a 32 MiB model
# (bench/web/bench.mjs): prints "@row" and "@note" lines for scripts/bench.sh.
#   scripts/bench-web.sh [--runs N]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
scripts/install-node-deps.sh
. scripts/lib/build.sh
build_preset web || exit 1
files=build/web/bench-files
build/web/web/web-fixture "$files"
exec node bench/web/bench.mjs --site build/web/site --check build/web/tools/check/quenmarl-check \
  --judge build/web/bench/web/web-judge-bench --file "$files/ModModels/Giant.mdl" "$@"
