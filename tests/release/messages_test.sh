#!/usr/bin/env bash
# Every status-line message of the plug-in is quoted, exactly, in the bundle's README.txt ("%s"
# written as NAME; the NPC lines with " HP N."). The messages are those of the first table of
# docs/messages.md, the page written from the plug-in's table of texts and held equal to it by
# the test messages-doc-current.
# Usage: messages_test.sh SOURCE-DIR
set -u
src=$1
fail=0
messages=$(sed -n '/^## /q; s/^| "\(.*\)" | .* | .* |$/\1/p' "$src/docs/messages.md")
count=$(grep -c . <<<"$messages")
[ "$count" -ge 17 ] || { echo "FAIL: found only $count messages in docs/messages.md"; exit 1; }
while IFS= read -r m; do
  grep -qF -- "\"$m\"" "$src/release/README.txt" || { echo "FAIL: release/README.txt does not quote \"$m\""; fail=1; }
done <<<"$messages"
[ $fail -eq 0 ] && echo "all $count messages are documented"
exit $fail
