#!/usr/bin/env bash
# Instruction counts of one fast-engine frame, per pixel, from callgrind: counts do not
# depend on the machine's load, which wall time on a shared machine does. Counts only
# what runs inside the engine's entry point (the set-up of the tables and the picture's
# output left out) and prints, per function, its inclusive and its own count per pixel,
# the largest first.
#
# Usage: scripts/profile.sh [BUILD_DIR] [raytool options...]
#   scripts/profile.sh build --size=1280x1024 --threads=1
#   scripts/profile.sh build --size=1280x1024 --threads=1 --camera=12,-6,48,40,20
#   scripts/profile.sh build --renderer=fixed --level=4
# The hall: one `raytool render`. The spheres: `raytool animate` of FRAMES frames (default
# 25) 40 ms apart, the counts a frame; the one-time set-up (prepareGrid) is among them,
# shared out over the frames. BUILD_DIR defaults to build. Needs valgrind. ROWS=N prints N
# functions (default 25).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
[ $# -gt 0 ] && shift
case "$build" in /*) ;; *) build="$root/$build" ;; esac
raytool="$build/tools/raytool/raytool"
[ -x "$raytool" ] || { echo "no raytool in $build (build it first)" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is needed" >&2; exit 1; }

renderer=float size=320x200
for a in "$@"; do
    case "$a" in
        --renderer=*) renderer="${a#--renderer=}" ;;
        --size=*) size="${a#--size=}" ;;
    esac
done
frames=1
if [ "$renderer" = fixed ]; then
    size=320x200
    frames="${FRAMES:-25}"
fi
pixels=$(( ${size%x*} * ${size#*x} * frames ))
if [ "$renderer" = fixed ]; then
    entry='raytrac1::raytraceRun1Fast*'
    own='raytrac1_fast|raytrace/pool|raytrac1\.cpp|raytrac1_internal'
else
    entry='raytrac0::renderFast*'
    own='raytrac0_fast|raytrace/pool|raytrac0\.cpp|raytrac0_internal|hall_'
fi

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
if [ "$renderer" = fixed ]; then
    command=(animate --engine=fast --format=raw --to=$((40 * (frames - 1))) --step=40
             --output="$out/frame%d.raw")
else
    command=(render --engine=fast --format=raw --output=/dev/null)
fi
valgrind --tool=callgrind --callgrind-out-file="$out/cg" --toggle-collect="$entry" \
    "$raytool" "${command[@]}" "$@" >/dev/null 2>"$out/log" ||
    { cat "$out/log" >&2; exit 1; }
total=$(sed -n 's/^summary: //p' "$out/cg")
echo "$renderer $size x $frames frame(s), $*: $total instructions in the engine," \
    "$(awk -v t="$total" -v p="$pixels" 'BEGIN { printf "%.1f", t / p }') a pixel"

# callgrind_annotate --tree=calling: "COUNT (PERCENT)  *  FILE:FUNCTION" lines give a
# function's own count (once per source file its inlined code comes from), each followed by
# "COUNT (PERCENT)  >   FILE:CALLEE (CALLSx)" lines, a call's inclusive count. Summed by
# function, the calls give its inclusive count (the entry's is the total); lambdas count
# under the function that holds them.
echo "  inclusive       own  (instructions a pixel)"
callgrind_annotate --tree=calling --threshold=100 "$out/cg" 2>/dev/null |
    awk -v p="$pixels" -v own="$own" '
        function nameOf(line) {
            sub(/^ *[0-9,]+ \( *[0-9.]+%\) +[*>] +[^:]*:/, "", line)
            sub(/ \([0-9,]+x\).*$/, "", line); sub(/ \[\/.*$/, "", line)
            gsub(/\(anonymous namespace\)::/, "", line); sub(/\(.*$/, "", line)
            return line
        }
        /^ *[0-9,]+ \( *[0-9.]+%\) +[*>] / && $0 ~ own {
            n = $1; gsub(",", "", n)
            if ($0 ~ /%\) +\*/) self[nameOf($0)] += n; else incl[nameOf($0)] += n
        }
        END {
            # A function no call reaches: the entry (or code inlined into it).
            for (k in self) if (!(k in incl) && self[k] > 0) printf "%11s %9.1f  %s\n", "-", self[k] / p, k
            for (k in incl) printf "%11.1f %9.1f  %s\n", incl[k] / p, self[k] / p, k
        }' |
    sort -rn | head -n "${ROWS:-25}"
