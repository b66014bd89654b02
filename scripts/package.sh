#!/usr/bin/env bash
# Builds the players' bundle Quenmarl-VERSION-win32.zip: Quenmarl.asi, quenmarl-check.exe,
# quenmarl-sandbox.exe with the sample models, README.txt, LICENSE.txt, CHANGELOG.txt and
# SHA256SUMS. The same commit gives the same bytes in any folder at any time: the links carry no
# time stamp, the zip has sorted names and the time SOURCE_DATE_EPOCH (default: the last
# commit's time). Installs what is missing first.
set -eu
usage() {
  cat <<'TEXT'
Usage: scripts/package.sh [--build-dir DIR] [--out DIR]

  --build-dir DIR   the release build tree (default: build/release)
  --out DIR         where the zip goes (default: build)

Builds only what the bundle holds, in a Release tree of its own, and prints the zip's path
and SHA-256. SOURCE_DATE_EPOCH, when set, is the time of every file in the zip.
TEXT
}
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build/release"
out="$here/build"
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) [ $# -ge 2 ] || { echo "package.sh: --build-dir needs a folder (see --help)" >&2; exit 2; }; build=$2; shift 2 ;;
    --out) [ $# -ge 2 ] || { echo "package.sh: --out needs a folder (see --help)" >&2; exit 2; }; out=$2; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    *) echo "package.sh: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
done

"$here/scripts/install-deps.sh"
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$here" log -1 --format=%ct 2>/dev/null) ||
    { echo "package.sh: not a git checkout: set SOURCE_DATE_EPOCH" >&2; exit 2; }
fi
export SOURCE_DATE_EPOCH
# Samples are written under Wine at build time: share the source tree's prefix when building elsewhere.
export QUENMARL_WINEPREFIX="${QUENMARL_WINEPREFIX:-$here/build/wineprefix}"

mkdir -p "$build" "$out"
build=$(cd "$build" && pwd)
out=$(cd "$out" && pwd)
log="$build/package.log"
echo "== configure and build the release ($build)"
{ cmake -S "$here" -B "$build" --toolchain "$here/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release &&
  cmake --build "$build" -j"$(nproc)" --target Quenmarl quenmarl-check quenmarl-sandbox; } >"$log" 2>&1 ||
  { tail -n 60 "$log"; echo "package.sh: the build failed (log: $log)" >&2; exit 1; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "package.sh: no project version in $build/CMakeCache.txt" >&2; exit 1; }
name="Quenmarl-$version"
# Plain text with Windows line ends, for any editor a player has.
text() { sed -e "s/@VERSION@/$version/g" -e 's/\r$//' -e 's/$/\r/' "$1" >"$2"; }
stage="$build/bundle/$name"
rm -rf "$build/bundle"
mkdir -p "$stage/sample-models"
cp "$build/plugin/Quenmarl.asi" "$build/tools/check/quenmarl-check.exe" "$build/sandbox/quenmarl-sandbox.exe" "$stage/"
cp "$build"/sandbox/sample-models/* "$stage/sample-models/"
text "$here/sandbox/demo.script" "$stage/demo.script"
text "$here/release/README.txt" "$stage/README.txt"
text "$here/LICENSE" "$stage/LICENSE.txt"
text "$here/CHANGELOG.md" "$stage/CHANGELOG.txt"
(cd "$stage" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort | xargs -d '\n' sha256sum >SHA256SUMS)

zip="$out/$name-win32.zip"
python3 "$here/scripts/zip-reproducible.py" "$zip" "$stage"
(cd "$out" && sha256sum "$name-win32.zip" >"$name-win32.zip.sha256")
echo "== $zip"
cat "$zip.sha256"
