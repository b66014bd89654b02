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
# The console draws a screen over several writes and tmux shows each as it comes, so a screen
# read at any moment may hold part of a frame: every check waits until the screen holds (or no
# longer holds) what it expects, and only a check that never comes true fails. The bound of a
# minute is no timing of the sandbox's: it answers each key within a second or so.
wait_for() {  # description, a fixed text the screen must come to hold
  local i
  for i in $(seq 1 600); do
    if screen | grep -qF -- "$2"; then echo "ok: $1"; return 0; fi
    sleep 0.1
  done
  echo "FAIL: $1: the screen never showed \"$2\"; it shows:"; screen; fail=1; return 1
}
wait_gone() {  # description, a fixed text the screen must come to lose
  local i
  for i in $(seq 1 600); do
    if ! screen | grep -qF -- "$2"; then echo "ok: $1"; return 0; fi
    sleep 0.1
  done
  echo "FAIL: $1: the screen still shows \"$2\":"; screen; fail=1; return 1
}

wait_for "the sandbox starts" "quenmarl-sandbox" || exit 1
wait_for "the first frame is drawn" "frame 1 " || exit 1
wait_for "the world stands beside the menu" "WORLD  player: present  front: host"
t send-keys F6
wait_for "F6 opens the menu" "ModModels: 6 MDL / 5 TEX (6 listed)" || exit 1
wait_for "the first entry selected" " >  Cracked.mdl"
t send-keys Up Up Up
wait_for "three keys, three frames" "frame 5 " || exit 1
wait_for "Up from the behaviour row wraps round to the last entry" " >  Wolf.mdl"
t send-keys Enter
wait_for "Enter runs a frame" "frame 6 " || exit 1
wait_for "Enter spawns" "    Static NPC spawned. HP 100." || exit 1
wait_for "the spawn shows in the world, cut to the panel" "QELCustomNPC1(hunter) (100.99, 201.32, 5.00..."
wait_for "the log beside the world" "Loaded ModModels archive, internal model Wolf."
t send-keys Escape
wait_for "Esc runs a frame" "frame 7 " || exit 1
wait_gone "Esc closes the menu" "Rescan ModModels"
t send-keys q
for i in $(seq 1 600); do [ -s "$work/exit-status" ] && break; sleep 0.1; done
status=$(cat "$work/exit-status" 2>/dev/null)
if [ "$status" = 0 ]; then echo "ok: q quits with status 0"; else echo "FAIL: q gave status '${status}'"; cat "$work/stderr.log"; fail=1; fi
# (Wine's console on a terminal does not draw its earlier output again; a Windows console shows
# it, as the sandbox draws in a screen buffer of its own.)
wait_gone "nothing of the sandbox's screen is left" "frame 7"
if [ $fail -eq 0 ]; then
  rm -rf "$work"
  echo "the console session works"
fi
exit $fail
