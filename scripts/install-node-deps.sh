#!/usr/bin/env bash
# Installs the web page test's npm packages into web/node_modules, exactly as web/package-lock.json
# pins them, when they are missing or the lockfile changed since. Puppeteer drives the system's
# Chromium, so it is told not to download a browser of its own. zlib-sync is there for the zlib C
# source it bundles, which the web build compiles to WebAssembly; its install scripts (a native
# Node addon) are not run.
set -eu
. "$(dirname "$0")/lib/no-arguments.sh"
no_arguments scripts/install-node-deps.sh "usage: scripts/install-node-deps.sh
Installs the web test's npm packages (and zlib's source for the web module) into web/node_modules as web/package-lock.json pins them, when missing." "$@"
web=$(cd "$(dirname "$0")/../web" && pwd)
stamp="$web/node_modules/.package-lock.json"
if [ -f "$stamp" ] && [ -d "$web/node_modules/puppeteer-core" ] && [ -f "$web/node_modules/zlib-sync/deps/zlib/inflate.c" ] && [ ! "$web/package-lock.json" -nt "$stamp" ]; then
  exit 0
fi
echo "installing the npm packages of web/package-lock.json"
cd "$web"
PUPPETEER_SKIP_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null
