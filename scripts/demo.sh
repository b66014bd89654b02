#!/usr/bin/env bash
# The main job: builds Quenmarl.asi and the sandbox, then runs the scripted demo on the sample
# ModModels folder in the host double under Wine: the menu after each step, the log at the end.
# It installs only what that needs (scripts/install-deps.sh sandbox) and builds no test.
set -eu
. "$(dirname "$0")/lib/no-arguments.sh"
no_arguments scripts/demo.sh "usage: scripts/demo.sh
Installs what the sandbox needs, builds Quenmarl.asi and the sandbox (no tests), runs the
scripted demo on the sample folder in the host double under Wine and names where the
plug-in, the picture and the transcript are." "$@"
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
. scripts/lib/build.sh
start=$SECONDS
scripts/install-deps.sh sandbox
note_time install "$((SECONDS - start))"
build_preset sandbox quenmarl-sandbox || exit 1
echo "demo: running sandbox/demo.script under Wine"
start=$SECONDS
QUENMARL_SKIP_BUILD=1 scripts/sandbox --script sandbox/demo.script --show \
  --transcript build/demo-transcript.jsonl --screenshot build/demo-menu.svg
note_time demo "$((SECONDS - start))"
echo
echo "Where everything is:"
echo "  the plug-in:             $here/build/sandbox/plugin/Quenmarl.asi"
echo "  the last menu (picture): $here/build/demo-menu.png (and its SVG, build/demo-menu.svg)"
echo "  the frames' transcript:  $here/build/demo-transcript.jsonl"
echo "Interactive (F6, arrows, ENTER, ESC; q quits): scripts/sandbox"
time_summary
