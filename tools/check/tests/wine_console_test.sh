#!/usr/bin/env bash
# quenmarl-check.exe in a console under Wine (Wine's console on a tmux terminal): a program run
# from a terminal there owns its console alone, as one started from Explorer does on Windows, so
# under Wine it never waits for Enter and does what its arguments say: with none, "no PATH given";
# with a folder, the folder check. Its input is empty, so a wait that should not be there shows as
# its line rather than as a hang.
# Usage: wine_console_test.sh WINE-RUN CHECK-EXE WORK-DIR
set -u
. "$(dirname "$0")/wine_expect.sh"
wine_run=$1 exe=$2 work=$3
rm -rf "$work"
mkdir -p "$work/Game"
runs=0
sockets=()
trap 'for s in "${sockets[@]}"; do tmux -L "$s" kill-server 2>/dev/null; done' EXIT
# Runs the .exe with ARGS on a terminal of its own; sets $out to what the screen shows and $status.
# The command signals the end on a tmux channel, which the test waits on: no polling.
run() {
  runs=$((runs + 1))
  local sock="quenmarl-check-console-$$-$runs" args="" a
  sockets+=("$sock")
  for a in "$@"; do args="$args '$a'"; done
  rm -f "$work/status"
  tmux -L "$sock" new-session -d -x 200 -y 50 \
    "cd '$work' && '$wine_run' '$exe'$args < /dev/null; echo \$? > '$work/status'; tmux -L '$sock' wait-for -S ended; exec cat"
  tmux -L "$sock" wait-for ended
  out=$(tmux -L "$sock" capture-pane -p -S -50)
  status=$(cat "$work/status")
}
run
echo "$out"
[ "$status" = 2 ] || fail "exit $status without an argument"
holds "quenmarl-check: no PATH given (see --help)" || fail "no argument is not a usage error under Wine"
[[ $out != *"Press Enter"* ]] || fail "it waits for Enter under Wine"
run Game
echo "$out"
[ "$status" = 0 ] || fail "exit $status for a folder"
holds "Game: no MDL files" "Game: 0 pairs" || fail "a folder is not checked as given"
[[ $out != *"Press Enter"* ]] || fail "it waits for Enter under Wine"
echo "under Wine it does what its arguments say"
