#!/usr/bin/env bash
# Builds raydemo if needed (the run preset, in build-run/: the programs only, no tests or
# benchmarks) and runs it with the arguments given, from the current directory, e.g.
#   bash scripts/run.sh --display=none --timer=frozen
# Set RAYDEMO=raydemo-fixed to run the fixed-point build instead.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/packages.sh"
install_missing_packages packages-run.txt

program="${RAYDEMO:-raydemo}"
(
    cd "$root"
    [ -f build-run/CMakeCache.txt ] || cmake --preset run >/dev/null
    cmake --build --preset run -j "$(nproc)" --target "$program" >/dev/null
)

# Headless (no display server, no terminal) it writes raydemo.png into the current
# directory, or the --capture file, and names it on standard error.
exec "$root/build-run/host/$program" "$@"
