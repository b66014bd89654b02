#!/usr/bin/env bash
# Builds the web tree and times the web page against the native checker on a 32 MiB model
# and a minimal native reader of the file, and on folders of 1,000 and 5,000 small pairs against
# the least a page must do with them (bench/web/bench.mjs, bench/web/many.mjs): prints "@row" and
# "@note" lines for scripts/bench.sh.
#   scripts/bench-web.sh [--runs N]
set -eu
case "${1:-}" in
  -h|--help) echo "usage: scripts/bench-web.sh [--runs N]"; echo "Times the web page on a 32 MiB model and on folders of 1,000 and 5,000 pairs, against the native checker and the least a page must do; prints rows for scripts/bench.sh."; exit 0 ;;
  ""|--runs) [ "${1:-}" != --runs ] || [ $# -eq 2 ] || { echo "scripts/bench-web.sh: --runs needs one number (see --help)" >&2; exit 2; } ;;
  *) echo "scripts/bench-web.sh: unknown argument $1 (see --help)" >&2; exit 2 ;;
esac
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
scripts/install-node-deps.sh
. scripts/lib/build.sh
build_preset web || exit 1
files=build/web/bench-files
build/web/web/web-fixture "$files"
exec node bench/web/bench.mjs --site build/web/site --check build/web/tools/check/quenmarl-check \
  --judge build/web/bench/web/web-judge-bench --reader build/web/bench/web/web-minimal-reader \
  --file "$files/ModModels/Giant.mdl" "$@"
