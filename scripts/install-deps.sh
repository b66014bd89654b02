#!/usr/bin/env bash
# Installs what the build and the tests need, only what is missing, without asking.
set -eu
case "${1:-}" in
  -h|--help) echo "usage: scripts/install-deps.sh"; echo "Installs the Debian packages that the build and the tests need, only those missing,"; echo "after enabling the i386 architecture (for Wine's 32-bit part) where it is not enabled."; exit 0 ;;
  "") ;;
  *) echo "scripts/install-deps.sh: unknown argument $1 (see --help)" >&2; exit 2 ;;
esac
need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "ok installed"; }
arch_i386=no
dpkg --print-foreign-architectures | grep -qx i386 && arch_i386=yes
for p in cmake g++ clang libclang-rt-14-dev googletest libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev \
         g++-mingw-w64-i686 wine wine32 wine64 python3 librsvg2-bin tmux \
         lld wasi-libc libc++-14-dev-wasm32 libc++abi-14-dev-wasm32 libclang-rt-14-dev-wasm32 chromium \
         nlohmann-json3-dev libz-mingw-w64-dev; do
  have "$p" || need+=("$p")
done
# Node.js for the web page's browser test, from Debian when there is none at all.
command -v node >/dev/null || need+=(nodejs)
command -v npm >/dev/null || need+=(npm)
if [ "$arch_i386" = no ] || [ ${#need[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  if [ "$arch_i386" = no ]; then
    echo "enabling the i386 architecture (dpkg --add-architecture i386), for Wine's 32-bit part"
    $SUDO dpkg --add-architecture i386
  fi
  [ ${#need[@]} -eq 0 ] || echo "installing these Debian packages: ${need[*]}"
  $SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq
  [ ${#need[@]} -eq 0 ] || DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq "${need[@]}" >/dev/null
fi
# The browser test's npm packages (puppeteer-core, at the versions of web/package-lock.json).
"$(dirname "$0")/install-node-deps.sh"
