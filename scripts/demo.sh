#!/usr/bin/env bash
# The main job: builds Quenmarl.asi and the sandbox, then runs the scripted demo on the sample
# ModModels folder in the host double under Wine: the menu after each step, the log at the end.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
scripts/install-deps.sh
mkdir -p build
cmake --preset win >build/win-configure.log 2>&1 || { cat build/win-configure.log; exit 1; }
cmake --build --preset win -j"$(nproc)" --target quenmarl-sandbox >build/win-build.log 2>&1 ||
  { tail -n 60 build/win-build.log; exit 1; }
QUENMARL_SKIP_BUILD=1 scripts/sandbox --script sandbox/demo.script --show \
  --transcript build/demo-transcript.jsonl --screenshot build/demo-menu.svg "$@"
echo
echo "The frames' transcript: build/demo-transcript.jsonl; the last menu: build/demo-menu.svg"
echo "Interactive (F6, arrows, ENTER, ESC; q quits): scripts/sandbox"
