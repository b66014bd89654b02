#!/usr/bin/env bash
# quenmarl-check.exe --install under Wine on every kit-made game folder, as a player runs it from a
# prompt: each folder's exit status and verdict level as the kit's table gives them (the same
# table the native program is held to), --strict on the folders with warnings, and the folders
# whose path is 260 units and more read through the long form.
# Usage: wine_kit_test.sh WINE-RUN FIXTURE-EXE CHECK-EXE WORK-DIR
set -u
. "$(dirname "$0")/wine_expect.sh"
wine_run=$1 fixture=$2 exe=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
cases=$("$wine_run" "$fixture" --list < /dev/null | tr -d '\r') || fail "the fixture lists no cases"
[ -n "$cases" ] || fail "the fixture lists no cases"
while read -r name units prefix status level; do
  dir="$work/$name/Game"
  [ "$prefix" = - ] || dir="$work/$name/prefix/drive_c/$prefix"
  if [ "$units" != 0 ]; then
    # The game sees the folder as Z: and the path with backslashes: 2 units more than its path.
    dir="$work/$name"
    while [ $((2 + ${#dir})) -lt "$units" ]; do
      left=$((units - 2 - ${#dir} - 1))
      take=$(( left > 100 ? (left - 100 < 2 ? 90 : 100) : left ))
      dir="$dir/$(printf 'd%.0s' $(seq 1 "$take"))"
    done
    [ $((2 + ${#dir})) = "$units" ] || fail "$name: the folder is $((2 + ${#dir})) units, not $units"
  fi
  mkdir -p "$dir"
  "$wine_run" "$fixture" "$name" "$dir" < /dev/null || fail "$name: the fixture was not written"
  out=$("$wine_run" "$exe" --json --install "$dir" 2>&1 < /dev/null | tr -d '\r')
  got=$?
  got=$(printf '%s\n' "$out" > "$work/$name.json"; "$wine_run" "$exe" --install "$dir" < /dev/null > "$work/$name.txt" 2>&1; echo $?)
  [ "$got" = "$status" ] || { cat "$work/$name.txt"; fail "$name: exit $got, not $status"; }
  last=$(tail -n 1 "$work/$name.json")
  [[ $last == '{"check":"verdict","level":"'"$level"'"'* ]] || fail "$name: the verdict is $last"
  if [ "$level" = warnings ]; then
    "$wine_run" "$exe" --install "$dir" --strict < /dev/null > "$work/$name.strict" 2>&1
    got=$?
    [ "$got" = 1 ] || fail "$name: exit $got under --strict"
    [[ $(tail -n 1 "$work/$name.strict" | tr -d '\r') == "--strict: "*" as refusals" ]] ||
      fail "$name: --strict does not say so last"
  fi
  echo "$name: exit $status, $level"
done <<< "$cases"
out=$(cat "$work/path-260.txt")
holds "paths: to fix: executable path " ": 269 units, over the 259 the plug-in takes" ||
  fail "the long path is not measured"
out=$(cat "$work/own-tools.txt")
holds "game: quenmarl-check.exe and quenmarl-sandbox.exe: this project's own programs" ||
  fail "the project's programs are not skipped"
rm -rf "$work"
echo "every kit folder gets its verdict from the .exe"
