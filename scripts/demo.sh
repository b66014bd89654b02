#!/usr/bin/env bash
# The main job: builds Quenmarl.asi and runs it in the host double under Wine.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
scripts/install-deps.sh
mkdir -p build
cmake --preset win >build/win-configure.log 2>&1 || { cat build/win-configure.log; exit 1; }
cmake --build --preset win -j"$(nproc)" >build/win-build.log 2>&1 || { tail -n 60 build/win-build.log; exit 1; }
exec scripts/wine-run build/win/double/quenmarl-demo.exe --plugin="$here/build/win/plugin/Quenmarl.asi" "$@"
