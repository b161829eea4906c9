#!/usr/bin/env bash
# Installs what is missing, checks the written rules on the lines the last change touched
# (scripts/check_style.sh), then builds and runs every test three times: the default build,
# the address + undefined-behaviour sanitizer build and the thread sanitizer build; then the
# exactness tests (labels exactness and pictures) once more with the extended precision in
# software and the hall's two-lane kernels in plain vector code; then the web build (scripts/test_web.sh). Each build lives in its own folder
# (build/, build-asan/, build-tsan/, build-soft/, build-web/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
source scripts/packages.sh
install_missing_packages packages-run.txt packages-test.txt packages-web.txt

# A failing suite does not stop the next one; the exit status says whether all passed.
jobs="$(nproc)"
failed=()
# The written rules (formatting, constants' names) on the lines the last change touched.
bash scripts/check_style.sh || failed+=(style)
# Each step's time: wall clock, and the CPU time of all its processes.
for preset in default asan tsan soft; do
    echo "== $preset" >&2
    TIMEFORMAT="== $preset: %0R s (CPU: %0U s user, %0S s system)"
    # The default build without full debug information (line tables only, as the sanitizer
    # builds have): a fifth less compile time, the same code.
    flags=()
    if [ "$preset" = default ]; then flags=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"); fi
    # A new build folder gets Ninja where it is installed: it compiles a program's sources
    # as soon as their inputs are there, where make first waits for the libraries to be
    # linked, so both cores stay busy. A folder configured already keeps its generator.
    folder=build
    [ "$preset" = default ] || folder="build-$preset"
    if [ ! -f "$folder/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
        flags+=(-G Ninja)
    fi
    time {
        cmake --preset "$preset" "${flags[@]}" >/dev/null
        cmake --build --preset "$preset" -j "$jobs"
        ctest --preset "$preset" -j "$jobs" || failed+=("$preset")
        # raytool's faithful pictures against the pinned table, as scripts/pin_pictures.sh
        # recomputes it.
        if [ "$preset" = default ]; then
            bash scripts/pin_pictures.sh --check build || failed+=(pinned-table)
        fi
    }
done
echo "== web" >&2
TIMEFORMAT="== web: %0R s (CPU: %0U s user, %0S s system)"
time { bash scripts/test_web.sh || failed+=(web); }
if [ ${#failed[@]} -ne 0 ]; then
    echo "FAILED: ${failed[*]}" >&2
    exit 1
fi
echo "All suites passed." >&2
