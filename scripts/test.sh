#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test three times: the default build,
# the address + undefined-behaviour sanitizer build and the thread sanitizer build.
# Each build lives in its own folder (build/, build-asan/, build-tsan/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
source scripts/packages.sh
install_missing_packages

jobs="$(nproc)"
for preset in default asan tsan; do
    echo "== $preset" >&2
    start=$SECONDS
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs"
    echo "== $preset: $((SECONDS - start)) s" >&2
done
