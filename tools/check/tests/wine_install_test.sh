#!/usr/bin/env bash
# quenmarl-check.exe --install under Wine on a kit-made game folder with the built Quenmarl.asi:
# ready (exit 0), then without its loader (exit 1, the loader named as the thing to fix).
# Usage: wine_install_test.sh WINE-RUN FIXTURE-EXE CHECK-EXE PLUGIN WORK-DIR
set -u
wine_run=$1 fixture=$2 exe=$3 plugin=$4 work=$5
rm -rf "$work"
mkdir -p "$work"
"$wine_run" "$fixture" "$work/Game" < /dev/null || { echo "FAIL: the fixture was not written"; exit 1; }
cp "$plugin" "$work/Game/Quenmarl.asi"
out=$(cd "$work" && "$wine_run" "$exe" --install Game 2>&1 < /dev/null)
status=$?
echo "$out"
[ "$status" = 0 ] || { echo "FAIL: exit $status for a ready folder"; exit 1; }
case "$out" in
  *"plug-in: Game\\Quenmarl.asi: version "*", a 32-bit DLL that exports InitializeASI"*) ;;
  *) echo "FAIL: the built plug-in is not found usable"; exit 1 ;;
esac
case "$out" in
  *"paths: executable path Z:\\"*"\\Game\\game.exe (as the game sees it): "*) ;;
  *) echo "FAIL: the path is not measured in its Windows form"; exit 1 ;;
esac
case "$out" in
  *$'verdict: ready\r'|*$'verdict: ready') ;;
  *) echo "FAIL: the verdict is not the last line"; exit 1 ;;
esac
rm "$work/Game/dinput8.dll"
out=$(cd "$work" && "$wine_run" "$exe" --install Game 2>&1 < /dev/null)
status=$?
echo "$out"
[ "$status" = 1 ] || { echo "FAIL: exit $status without a loader"; exit 1; }
case "$out" in
  *"loader: to fix: no plug-in loader found beside the game"*"verdict: fix this first: Install a plug-in loader"*) ;;
  *) echo "FAIL: the missing loader is not the thing to fix"; exit 1 ;;
esac
rm -rf "$work"
echo "the installation check runs as the .exe"
