#!/usr/bin/env bash
# quenmarl-check.exe --install under Wine on a kit-made game folder with the built Quenmarl.asi:
# ready (exit 0), then without its loader (exit 1, the loader named as the thing to fix).
# The project's own programs beside the game are known by their version resource and skipped.
# Usage: wine_install_test.sh WINE-RUN FIXTURE-EXE CHECK-EXE PLUGIN SANDBOX-EXE WORK-DIR
set -u
. "$(dirname "$0")/wine_expect.sh"
wine_run=$1 fixture=$2 exe=$3 plugin=$4 sandbox=$5 work=$6
rm -rf "$work"
mkdir -p "$work"
"$wine_run" "$fixture" ready "$work/Game" < /dev/null || fail "the fixture was not written"
cp "$plugin" "$work/Game/Quenmarl.asi"
out=$(cd "$work" && "$wine_run" "$exe" --install Game 2>&1 < /dev/null)
status=$?
echo "$out"
[ "$status" = 0 ] || fail "exit $status for a ready folder"
holds "plug-in: Game\\Quenmarl.asi: version " ", a 32-bit DLL that exports InitializeASI" ||
  fail "the built plug-in is not found usable"
holds "paths: executable path Z:\\" "\\Game\\game.exe (as the game sees it): " ||
  fail "the path is not measured in its Windows form"
[[ $out == *$'verdict: ready\r' || $out == *'verdict: ready' ]] || fail "the verdict is not the last line"
cp "$exe" "$sandbox" "$work/Game/"
out=$(cd "$work" && "$wine_run" "$exe" --install Game 2>&1 < /dev/null)
status=$?
echo "$out"
[ "$status" = 0 ] || fail "exit $status with the project's programs beside the game"
holds "game: quenmarl-check.exe and quenmarl-sandbox.exe: this project's own programs (by the version resource), not the game: skipped" ||
  fail "the project's programs are not skipped"
rm "$work/Game/quenmarl-check.exe" "$work/Game/quenmarl-sandbox.exe"
rm "$work/Game/dinput8.dll"
out=$(cd "$work" && "$wine_run" "$exe" --install Game 2>&1 < /dev/null)
status=$?
echo "$out"
[ "$status" = 1 ] || fail "exit $status without a loader"
holds "loader: to fix: no plug-in loader found beside the game" "verdict: something to fix: Install a plug-in loader" ||
  fail "the missing loader is not the thing to fix"
# A pipe under a name the check looks for is named as the native program names it: Wine lists it
# as an empty file, and opens none. A file that is empty stays an empty file.
for item in Quenmarl.asi Quenmarl.log ModModels; do
  rm -rf "$work/Game"
  "$wine_run" "$fixture" ready "$work/Game" < /dev/null || fail "the fixture was not written"
  rm -rf "$work/Game/$item"
  mkfifo "$work/Game/$item"
  out=$(cd "$work" && "$wine_run" "$exe" --install Game 2>&1 < /dev/null)
  echo "$out"
  case $item in
    Quenmarl.asi) holds "plug-in: to fix: Game\\Quenmarl.asi: not a file, so no loader can load it" ;;
    Quenmarl.log) holds "log: Game\\Quenmarl.log: not a file, so it was not used" ;;
    ModModels) holds "ModModels: to fix: Game\\ModModels: not a folder, so the plug-in lists nothing from it" ;;
  esac || fail "a pipe named $item is not named as the native program names it"
  ! holds "no such file" || fail "a pipe named $item is called no such file"
done
rm "$work/Game/ModModels"
: > "$work/Game/Quenmarl.log"
out=$(cd "$work" && "$wine_run" "$exe" --install Game 2>&1 < /dev/null)
echo "$out"
holds "log: Game\\Quenmarl.log: empty" || fail "an empty log is not an empty file"
rm -rf "$work"
echo "the installation check runs as the .exe"
