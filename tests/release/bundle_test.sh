#!/usr/bin/env bash
# The players' bundle, built twice: from two copies of the source in different folders, at
# different times, under different time zones and umasks. The zips and the files in them must
# be byte-identical; the zip must hold exactly the expected files; SHA256SUMS must list every
# other file with its right checksum; every program must carry the version in its resource,
# read with Windows' own functions under Wine; and the unpacked tools must run on their own.
#
# Usage: bundle_test.sh SOURCE-DIR WORK-DIR VERSION VERINFO-EXE
set -u
src=$1 work=$2 version=$3 verinfo=$4
fail=0
check() {  # description, then a command that must succeed
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; fail=1; fi
}

rm -rf "$work"
mkdir -p "$work"
# Two copies of the source: the files git tracks or would track, not the build trees.
copy_source() {
  mkdir -p "$2"
  if git -C "$1" rev-parse --git-dir >/dev/null 2>&1; then
    (cd "$1" && git ls-files -z --cached --others --exclude-standard | xargs -0 -r tar cf - 2>/dev/null) | tar xf - -C "$2"
  else
    (cd "$1" && tar cf - --exclude=./build --exclude=./.git .) | tar xf - -C "$2"
  fi
}
a="$work/a/src"
b="$work/second/a longer path/src-copy"
copy_source "$src" "$a"
copy_source "$src" "$b"
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$src" log -1 --format=%ct 2>/dev/null || echo 1765000000)}
export QUENMARL_WINEPREFIX="${QUENMARL_WINEPREFIX:-$src/build/wineprefix}"

echo "== first build"
(TZ=UTC "$a/scripts/package.sh" --build-dir "$a/build/release" --out "$work/a/out") || { echo "FAIL: first build"; exit 1; }
echo "== second build"
(umask 077; TZ=Asia/Tokyo "$b/scripts/package.sh" --build-dir "$b/build/release" --out "$work/b-out") ||
  { echo "FAIL: second build"; exit 1; }

name="Quenmarl-$version"
zip_a="$work/a/out/$name-win32.zip"
zip_b="$work/b-out/$name-win32.zip"
for f in plugin/Quenmarl.asi tools/check/quenmarl-check.exe sandbox/quenmarl-sandbox.exe; do
  check "$(basename "$f") is byte-identical in both builds" cmp "$a/build/release/$f" "$b/build/release/$f"
done
check "the zip is byte-identical in both builds" cmp "$zip_a" "$zip_b"

expected="$name/CHANGELOG.txt
$name/LICENSE.txt
$name/Quenmarl.asi
$name/README.txt
$name/SHA256SUMS
$name/demo.script
$name/quenmarl-check.exe
$name/quenmarl-sandbox.exe
$name/sample-models/Cracked.mdl
$name/sample-models/Cracked.tex
$name/sample-models/Lonely.mdl
$name/sample-models/Marauder.mdl
$name/sample-models/Marauder.tex
$name/sample-models/Ranger.mdl
$name/sample-models/Ranger.tex
$name/sample-models/Stubborn.mdl
$name/sample-models/Stubborn.tex
$name/sample-models/Wolf.mdl
$name/sample-models/Wolf.tex"
listed=$(python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$zip_a")
check "the zip holds exactly the bundle's files, in sorted order" [ "$listed" = "$expected" ]
if [ "$listed" != "$expected" ]; then diff <(echo "$expected") <(echo "$listed"); fi
check "the zip's entries carry the source date, no owner and no extra fields" python3 - "$zip_a" <<'PY'
import os, sys, time, zipfile
want = time.gmtime(max(int(os.environ["SOURCE_DATE_EPOCH"]), 315532800))[:6]
want = want[:5] + (want[5] // 2 * 2,)  # zip times have two-second steps
bad = [i.filename for i in zipfile.ZipFile(sys.argv[1]).infolist()
       if i.date_time != want or i.extra or i.create_system != 0 or i.external_attr != 0x20]
print("entries that differ:", bad) if bad else None
sys.exit(1 if bad else 0)
PY

unpacked="$work/unpacked"
mkdir -p "$unpacked"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip_a" "$unpacked"
dir="$unpacked/$name"
check "SHA256SUMS is right for every file" bash -c "cd '$dir' && sha256sum --quiet -c SHA256SUMS"
sums=$(cut -c67- "$dir/SHA256SUMS" | LC_ALL=C sort)
files=$(cd "$dir" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort)
check "SHA256SUMS lists every other file of the bundle" [ "$sums" = "$files" ]
check "the texts have Windows line ends and the version" bash -c \
  "grep -q $'^Quenmarl $version\r\$' '$dir/README.txt' && ! grep -qv $'\r\$' '$dir/LICENSE.txt' '$dir/CHANGELOG.txt' '$dir/README.txt'"

wine_run="$src/scripts/wine-run"
check "every program carries version $version (GetFileVersionInfoW)" \
  "$wine_run" "$verinfo" "$version" "$dir/Quenmarl.asi" "$dir/quenmarl-check.exe" "$dir/quenmarl-sandbox.exe"
out=$("$wine_run" "$dir/quenmarl-check.exe" --version 2>/dev/null | tr -d '\r')
check "the bundled quenmarl-check --version says $version" [ "$out" = "quenmarl-check $version" ]
out=$("$wine_run" "$dir/quenmarl-sandbox.exe" --version 2>/dev/null | tr -d '\r')
check "the bundled quenmarl-sandbox --version says $version" [ "$out" = "quenmarl-sandbox $version" ]
# The sandbox finds the plug-in and the samples beside itself: the bundle works on its own.
out=$(cd "$dir" && "$wine_run" "$dir/quenmarl-sandbox.exe" --script demo.script --show 2>&1 | tr -d '\r')
check "the bundled sandbox runs demo.script on the bundled samples" \
  grep -q "report: This pair failed to load. Restart the game to retry it." <<<"$out"
out=$("$wine_run" "$dir/quenmarl-check.exe" --why "$dir/sample-models" 2>&1 | tr -d '\r')
check "the bundled quenmarl-check judges the samples" grep -q "Wolf.mdl + .*Wolf.tex: acceptable" <<<"$out"

if [ $fail -eq 0 ]; then
  # The two source copies and build trees are only needed to look into a failure.
  rm -rf "$work/a/src" "$work/second"
  echo "the bundle is reproducible and complete"
fi
exit $fail
