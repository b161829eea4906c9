#!/usr/bin/env bash
# The fast engines in WebAssembly against the native build: `raytool bench` of each case,
# natively (build/) and under node (build-web/, the same program built for the web), one
# after the other pinned to one core, and the ratio of their fast engines' median times
# (web / native; each run also checks the fast engine's pictures against the faithful
# engine's). Builds raytool in both folders first. Not part of CI: under node the hall's
# faithful engine takes about half a minute a render at 1280x1024 (its 80-bit arithmetic is
# done in software there).
#
#   bash scripts/bench_web.sh [--cpu=N] [--repeat=N] [CASE...]
#     --cpu=N      the core to pin to (default 0)
#     --repeat=N   renders per engine and run, for a case without its own --repeat (default 3)
#     CASE         raytool bench options, quoted as one word; default: the hall at 1280x1024
#                  on one thread, and the spheres at level 4 with --repeat=1000 (a frame of
#                  a tenth of a millisecond: node optimises a function only once it has run
#                  a while, and until then the first, plainer compilation runs)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

cpu=0
repeat=3
cases=()
for arg in "$@"; do
    case "$arg" in
        --cpu=*) cpu="${arg#--cpu=}" ;;
        --repeat=*) repeat="${arg#--repeat=}" ;;
        -h | --help)
            sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'
            exit 0
            ;;
        *) cases+=("$arg") ;;
    esac
done
if [ ${#cases[@]} -eq 0 ]; then
    cases=("--renderer=float --size=1280x1024 --threads=1"
        "--renderer=fixed --level=4 --threads=1 --repeat=1000")
fi

jobs="${JOBS:-$(nproc)}"
{
    cmake --preset default >/dev/null
    cmake --build build --target raytool -j "$jobs"
    (cd host/web && npm ci --no-audit --no-fund --loglevel=error)
    emcmake cmake --preset web >/dev/null
    cmake --build build-web --target raytool -j "$jobs"
} >&2

errors="$(mktemp)"
trap 'rm -f "$errors"' EXIT

# The value of NAME in raytool bench's output on standard input.
field() { sed -n "s/^$1: //p"; }

# One bench run: its output, the progress on standard error left out.
bench() {
    local more=(--repeat="$repeat")
    [[ " $options" == *" --repeat="* ]] && more=()
    local out
    # shellcheck disable=SC2086 # the case's options are words
    if ! out="$(taskset -c "$cpu" "$@" bench $options "${more[@]}" 2>"$errors")"; then
        echo "bench_web.sh: $* bench $options failed:" >&2
        tail -n 3 "$errors" >&2
        exit 1
    fi
    echo "$out"
}

for options in "${cases[@]}"; do
    native="$(bench build/tools/raytool/raytool)"
    web="$(bench host/web/node.sh build-web/tools/raytool/raytool.js)"
    n="$(field fast_seconds <<<"$native")"
    w="$(field fast_seconds <<<"$web")"
    echo "$options: native $n s, web $w s, web / native $(awk "BEGIN { printf \"%.2f\", $w / $n }")," \
        "byte-equal: native $(field byte_equal <<<"$native"), web $(field byte_equal <<<"$web")"
done
