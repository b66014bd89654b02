#!/usr/bin/env bash
# The release, built twice at once: from two copies of the source in different folders, under
# different time zones and umasks. The three archives (the players' zip, the Linux checker's
# tarball, the web page's zip) and the files in them must be byte-identical; each must hold
# exactly the expected files; every file that the zip's programs and texts name must be in it;
# SHA256SUMS must list every other file with its right checksum; every program must carry the
# version in its resource, read with Windows' own functions under Wine; and the unpacked tools
# must run on their own. Only what the release holds is built (no test tree), the two copies in
# parallel.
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
# The copies hold no git history: both name the source's commit.
if [ -z "${QUENMARL_COMMIT:-}" ]; then
  QUENMARL_COMMIT=$(git -C "$src" rev-parse HEAD 2>/dev/null || echo "no commit")
  [ -z "$(git -C "$src" status --porcelain 2>/dev/null)" ] || QUENMARL_COMMIT="$QUENMARL_COMMIT, with changes not committed"
fi
export QUENMARL_COMMIT

echo "== two builds at once"
start=$SECONDS
(TZ=UTC "$a/scripts/package.sh" --build-dir "$a/build/release" --out "$work/a/out" >"$work/a.log" 2>&1) &
first=$!
(umask 077; TZ=Asia/Tokyo "$b/scripts/package.sh" --build-dir "$b/build/release" --out "$work/b-out" >"$work/b.log" 2>&1) &
second=$!
wait $first || { cat "$work/a.log"; echo "FAIL: first build"; exit 1; }
wait $second || { cat "$work/b.log"; echo "FAIL: second build"; exit 1; }
echo "both built in $((SECONDS - start)) s"
grep '^time:' "$work/a.log"

name="Quenmarl-$version"
zip_a="$work/a/out/$name-win32.zip"
zip_b="$work/b-out/$name-win32.zip"
for f in win/plugin/Quenmarl.asi win/tools/check/quenmarl-check.exe win/sandbox/quenmarl-sandbox.exe \
         linux/tools/check/quenmarl-check web/site/quenmarl-check.wasm; do
  check "$f is byte-identical in both builds" cmp "$a/build/release/$f" "$b/build/release/$f"
done
for f in "$name-win32.zip" "$name-linux-x86_64.tar.gz" "$name-web.zip"; do
  check "$f is byte-identical in both builds" cmp "$work/a/out/$f" "$work/b-out/$f"
  check "$f.sha256 is its checksum" bash -c "cd '$work/a/out' && sha256sum --quiet -c '$f.sha256'"
done

levels=$(cd "$src/sandbox/levels" && ls *.json | LC_ALL=C sort | sed "s|^|$name/levels/|")
expected="$name/BUILD.txt
$name/CHANGELOG.txt
$name/LICENSE.txt
$name/Quenmarl.asi
$name/README.txt
$name/SHA256SUMS
$name/demo.script
$name/docs/messages.md
$name/docs/performance.md
$name/docs/quenmarl-check.md
$name/docs/sandbox.md
$name/docs/web-phone.png
$name/docs/web.md
$name/docs/web.png
$levels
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
  "grep -q $'^Quenmarl $version\r\$' '$dir/README.txt' && ! grep -qv $'\r\$' '$dir/LICENSE.txt' '$dir/CHANGELOG.txt' '$dir/README.txt' '$dir'/docs/*.md '$dir'/levels/*.json"
check "BUILD.txt names the version and the commit" bash -c \
  "grep -qx $'Version: $version\r' '$dir/BUILD.txt' && grep -qxF $'Commit:  $QUENMARL_COMMIT\r' '$dir/BUILD.txt'"
check "the changelog has a section for $version" grep -q "^## $version" "$dir/CHANGELOG.txt"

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

# The zip's sandbox guide is for the sandbox the zip holds: no source tree, build tree or guide of it.
check "the zip's sandbox guide names nothing outside the zip" bash -c \
  "grep -q 'quenmarl-sandbox --level levels' '$dir/docs/sandbox.md' && grep -q '^- One line per frame' '$dir/docs/sandbox.md' && ! grep -nE 'scripts/|build/|host-double|sandbox/levels' '$dir/docs/sandbox.md'"
# Every file that README.txt, the guides' links and the programs' --help name is in the zip.
help_check=$("$wine_run" "$dir/quenmarl-check.exe" --help 2>/dev/null | tr -d '\r')
help_sandbox=$(cd "$dir" && "$wine_run" "$dir/quenmarl-sandbox.exe" --help 2>/dev/null | tr -d '\r')
check "every file the zip's texts and programs name is in the zip" python3 - "$dir" "$help_check" "$help_sandbox" <<'PY'
import os, re, sys
root, helps = sys.argv[1], sys.argv[2:]
missing = []
def need(path, where):
    if not os.path.exists(os.path.join(root, path.replace("\\", "/"))):
        missing.append(f"{where}: {path}")
readme = open(os.path.join(root, "README.txt"), encoding="utf-8").read()
# The contents list: each entry's first word.
listing = readme.split("What is in this folder:")[1].split("\n\n\n")[0]
for line in listing.splitlines():
    m = re.match(r"  (\S+)\s", line)
    if m: need(m.group(1), "README.txt's list")
    for doc in re.findall(r"\b[\w-]+\.md\b", line): need("docs/" + doc, "README.txt's list")
# Every file below the bundle's folders that README.txt names anywhere.
for path in re.findall(r"\b(?:docs|levels|sample-models)\\[\w.-]+", readme): need(path, "README.txt")
# The guides' links to other files.
for doc in os.listdir(os.path.join(root, "docs")):
    if doc.endswith(".md"):
        for link in re.findall(r"\]\(([^)#]+)(?:#[^)]*)?\)", open(os.path.join(root, "docs", doc), encoding="utf-8").read()):
            if "://" not in link: need("docs/" + link, "docs/" + doc)
# The programs' --help.
for text in helps:
    if not text.strip(): missing.append("a program printed no --help")
    for path in re.findall(r"\bdocs/[\w-]+\.md\b", text): need(path, "--help")
for m in missing: print("not in the zip:", m)
sys.exit(1 if missing else 0)
PY

# The Linux checker: exactly its files, static, and it runs here on the samples.
tar_list=$(python3 -c 'import sys, tarfile; print("\n".join(tarfile.open(sys.argv[1]).getnames()))' "$work/a/out/$name-linux-x86_64.tar.gz")
linux="$name-linux-x86_64"
check "the Linux tarball holds exactly its files" [ "$tar_list" = "$(printf '%s\n' $linux/BUILD.txt $linux/LICENSE $linux/README $linux/SHA256SUMS $linux/docs/messages.md $linux/docs/performance.md $linux/docs/quenmarl-check.md $linux/docs/web-phone.png $linux/docs/web.md $linux/docs/web.png $linux/quenmarl-check)" ]
mkdir -p "$work/linux" && tar xzf "$work/a/out/$linux.tar.gz" -C "$work/linux"
check "the Linux README names the version and the exit statuses" bash -c \
  "grep -qx 'Quenmarl $version: quenmarl-check for Linux' '$work/linux/$linux/README' && grep -q '^Exit status' '$work/linux/$linux/README'"
check "the Linux tarball's SHA256SUMS is right" bash -c "cd '$work/linux/$linux' && sha256sum --quiet -c SHA256SUMS"
check "the Linux quenmarl-check is a static program" bash -c "! readelf -l '$work/linux/$linux/quenmarl-check' | grep -q INTERP"
check "the Linux quenmarl-check --version says $version" [ "$("$work/linux/$linux/quenmarl-check" --version)" = "quenmarl-check $version" ]
out=$("$work/linux/$linux/quenmarl-check" --why "$dir/sample-models" 2>&1)
check "the Linux quenmarl-check judges the samples" grep -q "Wolf.mdl + .*Wolf.tex: acceptable" <<<"$out"
web_list=$(python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$work/a/out/$name-web.zip")
check "the web zip holds the page's files" [ "$web_list" = "$(printf "$name-web/%s\n" app.js index.html quenmarl-check.wasm style.css sw.js worker.js)" ]

if [ $fail -eq 0 ]; then
  # The two source copies and build trees are only needed to look into a failure.
  rm -rf "$work/a/src" "$work/second"
  echo "the bundle is reproducible and complete"
fi
exit $fail
