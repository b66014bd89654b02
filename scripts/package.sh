#!/usr/bin/env bash
# Builds the release, reproducibly (the same commit gives the same bytes in any folder at any
# time: the links carry no time stamp, the archives have sorted names and the time
# SOURCE_DATE_EPOCH, by default the last commit's time):
#   Quenmarl-VERSION-win32.zip         for players: Quenmarl.asi, quenmarl-check.exe,
#                                      quenmarl-sandbox.exe with the sample models and the example
#                                      level files, the guides, README.txt, BUILD.txt (version,
#                                      source and commit), LICENSE.txt, CHANGELOG.txt, SHA256SUMS
#   Quenmarl-VERSION-linux-x86_64.tar.gz  a static quenmarl-check for Linux, its README and guides,
#                                      SHA256SUMS
#   Quenmarl-VERSION-web.zip           the web page, a folder ready to publish
# each with its .sha256. Installs what is missing first; builds only what the release holds.
set -eu
usage() {
  cat <<'TEXT'
Usage: scripts/package.sh [--build-dir DIR] [--out DIR]

  --build-dir DIR   the release build trees go below it (default: build/release)
  --out DIR         where the archives go (default: build)

Builds only what the release holds (no test), in Release trees of their own, and prints each
archive's path and SHA-256. SOURCE_DATE_EPOCH, when set, is the time of every file in them;
QUENMARL_COMMIT, when set, is the commit BUILD.txt names (default: the checkout's HEAD).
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

. "$here/scripts/lib/build.sh"
start=$SECONDS
"$here/scripts/install-deps.sh" release
note_time install "$((SECONDS - start))"
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$here" log -1 --format=%ct 2>/dev/null) ||
    { echo "package.sh: not a git checkout: set SOURCE_DATE_EPOCH" >&2; exit 2; }
fi
export SOURCE_DATE_EPOCH
if [ -z "${QUENMARL_COMMIT:-}" ]; then
  QUENMARL_COMMIT=$(git -C "$here" rev-parse HEAD 2>/dev/null) ||
    { echo "package.sh: not a git checkout: set QUENMARL_COMMIT" >&2; exit 2; }
  [ -z "$(git -C "$here" status --porcelain 2>/dev/null)" ] || QUENMARL_COMMIT="$QUENMARL_COMMIT, with changes not committed"
fi
# Samples are written under Wine at build time: share the source tree's prefix when building elsewhere.
export QUENMARL_WINEPREFIX="${QUENMARL_WINEPREFIX:-$here/build/wineprefix}"

mkdir -p "$build" "$out"
build=$(cd "$build" && pwd)
out=$(cd "$out" && pwd)
# One tree per kind of program: configure and build only the targets the release holds.
tree() {
  local what=$1 dir=$2 targets=$3
  shift 3
  local log="$dir.log" start=$SECONDS
  echo "package: $what: configure and build ($log)"
  { cmake -S "$here" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DQUENMARL_TESTS=OFF "$@" &&
    cmake --build "$dir" -j"$(nproc)" --target $targets; } >"$log" 2>&1 ||
    { tail -n 60 "$log"; echo "package.sh: the $what build failed (log: $log)" >&2; exit 1; }
  note_time "$what" "$((SECONDS - start))"
  echo "package: $what: built in $((SECONDS - start)) s"
}
tree windows "$build/win" "Quenmarl quenmarl-check quenmarl-sandbox" --toolchain "$here/cmake/mingw-i686.cmake"
tree linux "$build/linux" quenmarl-check -DQUENMARL_TOOLS=ON
tree web "$build/web" site -DQUENMARL_WEB=ON

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/win/CMakeCache.txt")
[ -n "$version" ] || { echo "package.sh: no project version in $build/win/CMakeCache.txt" >&2; exit 1; }
name="Quenmarl-$version"
# Plain text with Windows line ends, for any editor a player has.
text() { sed -e "s/@VERSION@/$version/g" -e 's/\r$//' -e 's/$/\r/' "$1" >"$2"; }
sums() { (cd "$1" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort | xargs -d '\n' sha256sum >SHA256SUMS); }
rm -rf "$build/stage"

# The players' zip.
stage="$build/stage/$name"
mkdir -p "$stage/sample-models" "$stage/levels" "$stage/docs"
cp "$build/win/plugin/Quenmarl.asi" "$build/win/tools/check/quenmarl-check.exe" "$build/win/sandbox/quenmarl-sandbox.exe" "$stage/"
cp "$build"/win/sandbox/sample-models/* "$stage/sample-models/"
for f in "$here"/sandbox/levels/*.json; do text "$f" "$stage/levels/$(basename "$f")"; done
# The guides that the programs and README.txt refer to, and the pages they link to. The zip's
# sandbox guide is its own, for the sandbox it holds, with the level files' keys and the script
# format taken from the source's guide.
for f in quenmarl-check messages web performance; do text "$here/docs/$f.md" "$stage/docs/$f.md"; done
section() { awk -v from="$2" -v to="$3" '$0 == from { on = 1 } $0 == to { on = 0 } on' "$1"; }
section "$here/docs/sandbox.md" "### Level files" "#### One level file for each report" >"$build/level-files.md"
section "$here/docs/sandbox.md" "## Scripts" "## Screenshots" >"$build/scripts.md"
[ -s "$build/level-files.md" ] && [ -s "$build/scripts.md" ] ||
  { echo "package.sh: docs/sandbox.md lacks the sections the zip's guide takes" >&2; exit 1; }
awk -v levels="$build/level-files.md" -v scripts="$build/scripts.md" '
  $0 == "@LEVEL-FILES@" { while ((getline l < levels) > 0) print l; next }
  $0 == "@SCRIPTS@" { while ((getline l < scripts) > 0) print l; next }
  { print }' "$here/release/sandbox.md" >"$build/sandbox.md"
text "$build/sandbox.md" "$stage/docs/sandbox.md"
cp "$here/docs/web.png" "$here/docs/web-phone.png" "$stage/docs/"
text "$here/sandbox/demo.script" "$stage/demo.script"
text "$here/release/README.txt" "$stage/README.txt"
text "$here/LICENSE" "$stage/LICENSE.txt"
text "$here/CHANGELOG.md" "$stage/CHANGELOG.txt"
build_text() {
  printf 'Quenmarl %s\n\nVersion: %s\nSource:  the Quenmarl source tree (scripts/package.sh builds this release from it)\nCommit:  %s\nDate:    %s (SOURCE_DATE_EPOCH %s, the time of every file here)\n' \
    "$version" "$version" "$QUENMARL_COMMIT" "$(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S UTC')" "$SOURCE_DATE_EPOCH"
}
build_text >"$build/BUILD.txt.in"
text "$build/BUILD.txt.in" "$stage/BUILD.txt"
sums "$stage"
python3 "$here/scripts/lib/zip-reproducible.py" "$out/$name-win32.zip" "$stage"

# The checker for Linux.
linux="$build/stage/$name-linux-x86_64"
mkdir -p "$linux"
install -m 0755 "$build/linux/tools/check/quenmarl-check" "$linux/quenmarl-check"
# The checker's guides, not the sandbox's: the tarball holds no sandbox.
mkdir -p "$linux/docs"
for f in quenmarl-check messages web performance; do cp "$here/docs/$f.md" "$linux/docs/$f.md"; done
cp "$here/docs/web.png" "$here/docs/web-phone.png" "$linux/docs/"
sed "s/@VERSION@/$version/g" "$here/release/README-linux.txt" >"$linux/README"
build_text >"$linux/BUILD.txt"
cp "$here/LICENSE" "$linux/LICENSE"
sums "$linux"
python3 "$here/scripts/lib/tar-reproducible.py" "$out/$name-linux-x86_64.tar.gz" "$linux"

# The web page, ready to copy to any static host.
web="$build/stage/$name-web"
mkdir -p "$web"
cp "$build"/web/site/* "$web/"
python3 "$here/scripts/lib/zip-reproducible.py" "$out/$name-web.zip" "$web"

cd "$out"
for a in "$name-win32.zip" "$name-linux-x86_64.tar.gz" "$name-web.zip"; do
  sha256sum "$a" >"$a.sha256"
  echo "== $out/$a"
  cat "$a.sha256"
done
time_summary
