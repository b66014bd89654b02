# Sourced by the scripts: the configure and build of one preset's tree, logged, with a line per
# step and its time, and a summary of where the time went.
#   build_preset PRESET [TARGET...]
#   timed WHAT COMMAND...     runs a step, prints "WHAT: done in N s" and notes it
#   time_summary              prints "time: WHAT N s, ..., in all N s"
# Output goes to build/PRESET-configure.log and build/PRESET-build.log; on a failure the log
# (its end, for the build) is shown and the status is 1. While a build runs, a line shows each
# tenth of its progress.
QUENMARL_STEPS=()
QUENMARL_SECONDS=()
note_time() { QUENMARL_STEPS+=("$1"); QUENMARL_SECONDS+=("$2"); }

timed() {
  local what=$1 start=$SECONDS rc=0
  shift
  "$@" || rc=$?
  local took=$((SECONDS - start))
  note_time "$what" "$took"
  if [ $rc -eq 0 ]; then echo "$what: done in $took s"; else echo "$what: failed after $took s"; fi
  return $rc
}

time_summary() {
  local all=0 text="" i
  for i in "${!QUENMARL_STEPS[@]}"; do
    text+="${text:+, }${QUENMARL_STEPS[$i]} ${QUENMARL_SECONDS[$i]} s"
    all=$((all + QUENMARL_SECONDS[i]))
  done
  echo "time: $text; in all $all s"
}

build_preset() {
  local preset=$1
  shift
  local root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  local targets=() names="$*"
  [ $# -eq 0 ] || targets=(--target "$@")
  mkdir -p "$root/build"
  local start=$SECONDS
  echo "$preset: configure (build/$preset-configure.log)"
  if ! (cd "$root" && cmake --preset "$preset") >"$root/build/$preset-configure.log" 2>&1; then
    cat "$root/build/$preset-configure.log"
    echo "$preset: configure failed (build/$preset-configure.log)"
    return 1
  fi
  echo "$preset: build${names:+ $names} (build/$preset-build.log)"
  (cd "$root" && cmake --build --preset "$preset" -j"$(nproc)" "${targets[@]}") 2>&1 |
    tee "$root/build/$preset-build.log" |
    awk -v p="$preset" '/^\[ *[0-9]+%\]/ { n = substr($0, 2, index($0, "%") - 2) + 0
                                           if (n >= shown + 10) { shown = n - n % 10; printf "%s: build %d%%\n", p, shown; fflush() } }'
  if [ "${PIPESTATUS[0]}" != 0 ]; then
    tail -n 60 "$root/build/$preset-build.log"
    echo "$preset: build failed (build/$preset-build.log)"
    return 1
  fi
  note_time "$preset" "$((SECONDS - start))"
  echo "$preset: built in $((SECONDS - start)) s"
}
