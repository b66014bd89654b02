#!/usr/bin/env bash
# Installs the Debian packages that a job needs, only those missing, without asking. Each script
# asks for its own job: the demo and scripts/sandbox for `sandbox`, scripts/package.sh for
# `release`, scripts/test.sh for `test` (everything); `tools` is what quenmarl-check needs alone.
set -eu
usage() {
  cat <<'TEXT'
usage: scripts/install-deps.sh [tools|sandbox|release|test]...
Installs the Debian packages of the jobs named (default: test, which is everything), only those
missing; for Wine (sandbox and above) it first enables the i386 architecture where it is not.
  tools     quenmarl-check built natively: cmake, make, g++, zlib1g-dev
  sandbox   the demo and scripts/sandbox --script: cmake, make, the i686 cross compiler and its
            zlib, Wine's 32-bit part (wine, wine32), nlohmann-json3-dev (the sandbox's level
            files), librsvg2-bin (the PNG pictures); scripts/sandbox without --script adds tools
            for its terminal front-end, the one native program
  release   scripts/package.sh: the two above, python3 (the zips) and the web page's WebAssembly
            build (clang, lld, wasi-libc, libc++ for wasm32)
  test      scripts/test.sh: all of the above and the test stack (GoogleTest, Google Benchmark, clang-format,
            the fuzzers' sanitizers, tmux, Chromium, Node.js and the web test's npm packages)
TEXT
}
jobs=()
for a in "$@"; do
  case "$a" in
    -h|--help) usage; exit 0 ;;
    tools|sandbox|release|test) jobs+=("$a") ;;
    *) echo "scripts/install-deps.sh: unknown argument $a (see --help)" >&2; exit 2 ;;
  esac
done
[ ${#jobs[@]} -gt 0 ] || jobs=(test)

tools_pkgs="cmake make g++ zlib1g-dev"
# The Windows programs run in a 32-bit prefix (WINEARCH=win32): wine32 serves it alone.
sandbox_pkgs="cmake make g++-mingw-w64-i686 libz-mingw-w64-dev wine wine32 nlohmann-json3-dev librsvg2-bin"
release_pkgs="$tools_pkgs $sandbox_pkgs python3 clang lld wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32 libclang-rt-14-dev-wasm32"
test_pkgs="$release_pkgs clang-format libclang-rt-14-dev googletest libgtest-dev libgmock-dev libbenchmark-dev tmux chromium"

wanted="" wine=no node=no
for j in "${jobs[@]}"; do
  case "$j" in
    tools) wanted="$wanted $tools_pkgs" ;;
    sandbox) wanted="$wanted $sandbox_pkgs"; wine=yes ;;
    release) wanted="$wanted $release_pkgs"; wine=yes node=yes ;;
    test) wanted="$wanted $test_pkgs"; wine=yes node=yes ;;
  esac
done

have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "ok installed"; }
need=()
for p in $(tr ' ' '\n' <<<"$wanted" | awk 'NF && !seen[$0]++'); do
  have "$p" || need+=("$p")
done
if [ "$node" = yes ]; then
  # Node.js for the web page's browser test, from Debian when there is none at all.
  command -v node >/dev/null || need+=(nodejs)
  command -v npm >/dev/null || need+=(npm)
fi
arch_i386=yes
if [ "$wine" = yes ] && ! dpkg --print-foreign-architectures | grep -qx i386; then arch_i386=no; fi

start=$SECONDS
if [ "$arch_i386" = no ] || [ ${#need[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  if [ "$arch_i386" = no ]; then
    echo "install: enabling the i386 architecture (dpkg --add-architecture i386), for Wine's 32-bit part"
    $SUDO dpkg --add-architecture i386
  fi
  echo "install: reading Debian's package lists (apt-get update)"
  $SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq
  if [ ${#need[@]} -gt 0 ]; then
    echo "install: ${#need[@]} Debian packages for ${jobs[*]}: ${need[*]}"
    # One line per package as it is fetched, unpacked and set up: the download shows its progress.
    # The shell reads apt's output as it comes (mawk, Debian's awk, would hold it back).
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=900 -o Dpkg::Use-Pty=0 install -y -q \
      "${need[@]}" | {
      got=0 ready=0
      while read -r first second third fourth fifth rest; do
        case "$first $second" in
          Get:*) got=$((got + 1)); echo "install: fetched $got: $fifth" ;;
          "Setting up") ready=$((ready + 1)); echo "install: set up $ready: $third" ;;
        esac
      done
    }
    [ "${PIPESTATUS[0]}" -eq 0 ] || { echo "install: apt-get failed" >&2; exit 1; }
  fi
fi
if [ "$node" = yes ]; then
  # The browser test's npm packages (puppeteer-core, at the versions of web/package-lock.json).
  "$(dirname "$0")/install-node-deps.sh"
fi
echo "install: ${jobs[*]}: done in $((SECONDS - start)) s"
