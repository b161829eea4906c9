#!/usr/bin/env bash
# The web build (build-web/, emscripten): the exactness tests (labels exactness and pictures,
# the slowest left out) under node, so that a difference only WebAssembly makes fails; then
# the page in headless Chromium against the native build's captures (build/, built first).
# The browser tests are skipped, saying so, only where chromium cannot be installed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
jobs="$(nproc)"

(cd host/web && npm ci --no-audit --no-fund --loglevel=error)
# A new build folder gets Ninja where it is installed (as scripts/test.sh does).
generator=()
if [ ! -f build-web/CMakeCache.txt ] && command -v ninja >/dev/null 2>&1; then
    generator=(-G Ninja)
fi
emcmake cmake --preset web "${generator[@]}" >/dev/null
cmake --build --preset web -j "$jobs"
ctest --preset web -j "$jobs"

if ! command -v chromium >/dev/null 2>&1; then
    echo "Installing chromium for the browser tests" >&2
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    { "${sudo[@]}" apt-get update && DEBIAN_FRONTEND=noninteractive "${sudo[@]}" \
        apt-get install -y --no-install-recommends chromium; } >&2 || true
fi
if ! command -v chromium >/dev/null 2>&1; then
    echo "== web: browser tests SKIPPED: chromium cannot be installed on this machine" >&2
    exit 0
fi
if [ ! -x build/host/raydemo ] || [ ! -x build/host/raydemo-fixed ] ||
    [ ! -x build/tools/raytool/raytool ]; then
    echo "test_web.sh: the browser tests compare with the native build: build it first (build/)" >&2
    exit 1
fi
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
NODE_PATH="$root/tests/web/node_modules" node --test tests/web/page.test.mjs
