# Sourced by the scripts: the configure and build of one preset's tree, logged, with a line per
# step and its time, and a summary of where the time went.
#   build_preset PRESET [TARGET...]
#   timed WHAT COMMAND...     runs a step, prints "WHAT: done in N s" and notes it
#   time_summary              prints "time: WHAT N s, ..., in all N s"
# Output goes to build/PRESET-configure.log and build/PRESET-build.log; on a failure the log
# (its end, for the build) is shown and the status is 1. While a build runs, a line shows each
# tenth of its progress as soon as it is reached, and what scripts/wine-run says (the Wine
# prefix that the first run makes).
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

# Reads a build's output on standard input line by line and prints "PRESET: build N%" at each
# tenth, and scripts/wine-run's lines. The shell reads a pipe as it is written (mawk, Debian's
# awk, would hold its input back until a buffer fills).
build_progress() {
  local preset=$1 shown=0 line n
  while IFS= read -r line; do
    case "$line" in
      "scripts/wine-run: "*) echo "$preset: ${line#scripts/wine-run: }" ;;
      "["*"%]"*)
        n=${line#[}
        n=${n%%\%]*}
        n=${n// /}
        if [[ $n =~ ^[0-9]+$ ]] && [ "$n" -ge $((shown + 10)) ]; then
          shown=$((n - n % 10))
          echo "$preset: build $shown%"
        fi ;;
    esac
  done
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
    tee "$root/build/$preset-build.log" | build_progress "$preset"
  if [ "${PIPESTATUS[0]}" != 0 ]; then
    tail -n 60 "$root/build/$preset-build.log"
    echo "$preset: build failed (build/$preset-build.log)"
    return 1
  fi
  note_time "$preset" "$((SECONDS - start))"
  echo "$preset: built in $((SECONDS - start)) s"
}
