#!/usr/bin/env bash
# quenmarl-sandbox.exe interactive in a console: Wine's console on a tmux terminal of 130 x 40,
# driven by key presses as a person would type them. The menu opens with F6, the selection moves
# and wraps, Enter spawns, the world beside the menu shows the NPC (its row cut with "..." where
# it is longer than the panel), and q quits with status 0 and leaves nothing of its screen.
# Usage: console_test.sh WINE-RUN SANDBOX-EXE WORK-DIR
set -u
wine_run=$1 exe=$2 work=$3
mkdir -p "$work"
sock="quenmarl-console-$$"
t() { tmux -L "$sock" "$@"; }
trap 't kill-server 2>/dev/null' EXIT
rm -f "$work/exit-status"
t new-session -d -x 130 -y 40 "'$wine_run' '$exe' 2>'$work/stderr.log'; echo \$? >'$work/exit-status'; sleep 600"
fail=0
screen() { t capture-pane -p; }
# Waits until the screen shows the text (the sandbox answers each key within a second or so).
wait_for() {
  local i
  for i in $(seq 1 600); do
    if screen | grep -qF -- "$1"; then return 0; fi
    sleep 0.1
  done
  echo "FAIL: the screen never showed \"$1\"; it shows:"; screen; fail=1; return 1
}
expect() {  # description, a fixed text the screen must hold
  if screen | grep -qF -- "$2"; then echo "ok: $1"; else echo "FAIL: $1 (no \"$2\")"; fail=1; fi
}

wait_for "quenmarl-sandbox" || exit 1
wait_for "frame 1 " || exit 1
expect "the world stands beside the menu" "WORLD  player: present  front: host"
t send-keys F6
wait_for "ModModels: 6 MDL / 5 TEX (6 listed)" || exit 1
expect "F6 opens the menu, the first entry selected" " >  Cracked.mdl"
t send-keys Up Up Up
wait_for "frame 5 " || exit 1
expect "Up from the behaviour row wraps round to the last entry" " >  Wolf.mdl"
t send-keys Enter
wait_for "frame 6 " || exit 1
wait_for "    Static NPC spawned. HP 100." || exit 1
expect "the spawn shows in the world, cut to the panel" "QELCustomNPC1(hunter) (100.99, 201.32, 5.00..."
expect "the log beside the world" "Loaded ModModels archive, internal model Wolf."
t send-keys Escape
wait_for "frame 7 " || exit 1
if screen | grep -qF "Rescan ModModels"; then echo "FAIL: Esc left the menu open"; fail=1; else echo "ok: Esc closes the menu"; fi
t send-keys q
for i in $(seq 1 600); do [ -s "$work/exit-status" ] && break; sleep 0.1; done
status=$(cat "$work/exit-status" 2>/dev/null)
if [ "$status" = 0 ]; then echo "ok: q quits with status 0"; else echo "FAIL: q gave status '${status}'"; cat "$work/stderr.log"; fail=1; fi
# (Wine's console on a terminal does not draw its earlier output again; a Windows console shows
# it, as the sandbox draws in a screen buffer of its own.)
if screen | grep -qF "frame 7"; then echo "FAIL: the sandbox's screen is left behind"; screen; fail=1; else echo "ok: nothing of the sandbox's screen is left"; fi
[ $fail -eq 0 ] && echo "the console session works"
exit $fail
