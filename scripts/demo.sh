#!/usr/bin/env bash
# The main job: builds Quenmarl.asi and the sandbox, then runs the scripted demo on the sample
# ModModels folder in the host double under Wine: the menu after each step, the log at the end.
set -eu
case "${1:-}" in
  -h|--help) echo "usage: scripts/demo.sh"; echo "Builds Quenmarl.asi and the sandbox, runs the scripted demo on the sample folder in the"; echo "host double under Wine and names where the plug-in, the picture and the transcript are."; exit 0 ;;
  "") ;;
  *) echo "scripts/demo.sh: unknown argument $1 (see --help)" >&2; exit 2 ;;
esac
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
scripts/install-deps.sh
. scripts/lib/build.sh
build_preset win quenmarl-sandbox || exit 1
QUENMARL_SKIP_BUILD=1 scripts/sandbox --script sandbox/demo.script --show \
  --transcript build/demo-transcript.jsonl --screenshot build/demo-menu.svg
echo
echo "Where everything is:"
echo "  the plug-in:             $here/build/win/plugin/Quenmarl.asi"
echo "  the last menu (picture): $here/build/demo-menu.png (and its SVG, build/demo-menu.svg)"
echo "  the frames' transcript:  $here/build/demo-transcript.jsonl"
echo "Interactive (F6, arrows, ENTER, ESC; q quits): scripts/sandbox"
