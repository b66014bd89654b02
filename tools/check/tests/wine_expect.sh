# What the Wine tests of quenmarl-check.exe share; sourced, not run.

# Ends the test as failed, with the reason.
fail() { echo "FAIL: $1"; exit 1; }

# True when $out holds each TEXT, in the order given.
holds() {
  local rest=$out t
  for t in "$@"; do
    [[ $rest == *"$t"* ]] || return 1
    rest=${rest#*"$t"}
  done
}
