# Sourced by the scripts: the configure and build of one preset's tree, logged.
#   build_preset PRESET [TARGET...]
# Output goes to build/PRESET-configure.log and build/PRESET-build.log; on a failure the log
# (its end, for the build) is shown and the status is 1.
build_preset() {
  local preset=$1
  shift
  local root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  local targets=()
  [ $# -eq 0 ] || targets=(--target "$@")
  mkdir -p "$root/build"
  if ! (cd "$root" && cmake --preset "$preset") >"$root/build/$preset-configure.log" 2>&1; then
    cat "$root/build/$preset-configure.log"
    echo "$preset: configure failed (build/$preset-configure.log)"
    return 1
  fi
  if ! (cd "$root" && cmake --build --preset "$preset" -j"$(nproc)" "${targets[@]}") \
       >"$root/build/$preset-build.log" 2>&1; then
    tail -n 60 "$root/build/$preset-build.log"
    echo "$preset: build failed (build/$preset-build.log)"
    return 1
  fi
}
