#!/usr/bin/env bash
# Every status-line message in the plug-in's source is quoted, exactly, in the players' page of
# messages and in the bundle's README.txt ("%s" written as NAME; the NPC lines with " HP N.").
# Usage: messages_test.sh SOURCE-DIR
set -u
src=$1
fail=0
# The plug-in's sentences: string literals that start with a capital letter and end with a full stop.
messages=$(cd "$src" && grep -rohE --include=*.cpp --include=*.h '"[A-Z][^"%]*(%s)?[^"%]*\."' spawn plugin menu host library |
  tr -d '"' | sort -u)
count=$(grep -c . <<<"$messages")
[ "$count" -ge 17 ] || { echo "FAIL: found only $count messages in the source"; exit 1; }
while IFS= read -r m; do
  quoted="\"${m//%s/NAME}"
  case "$m" in *spawned.|*unavailable.|*state.|*goal.) quoted="$quoted HP N.\"" ;; *) quoted="$quoted\"" ;; esac
  for doc in docs/messages.md release/README.txt; do
    grep -qF -- "$quoted" "$src/$doc" || { echo "FAIL: $doc does not quote $quoted"; fail=1; }
  done
done <<<"$messages"
[ $fail -eq 0 ] && echo "all $count messages are documented"
exit $fail
