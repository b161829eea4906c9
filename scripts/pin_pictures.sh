#!/usr/bin/env bash
# Recomputes tests/pictures/digests.txt from the faithful engines, through raytool (as
# tests/pictures/pinned.h describes), and shows what changed. For a change meant to alter
# pictures: run it, read the diff, and commit the table with the change.
#
# Usage: scripts/pin_pictures.sh [--check] [BUILD_DIR]   (default build/, which must hold
# a built raytool). --check leaves the table as it is and exits 1 when a row would change.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
check=false
if [ "${1:-}" = --check ]; then
    check=true
    shift
fi
build="${1:-$root/build}"
raytool="$build/tools/raytool/raytool"
table="$root/tests/pictures/digests.txt"
[ -x "$raytool" ] || { echo "no raytool at $raytool: build first" >&2; exit 2; }

# The SHA-256 of a picture's indices followed by the effect's 768 DAC values.
digest() {
    { "$raytool" render --engine=faithful --format=raw --output=- "$@"
      "$raytool" palette --format=raw --output=-; } | sha256sum | cut -d' ' -f1
}

# The digest a row's name stands for. The programs' own frames are the pictures of the
# hall at 320 x 200 and of the spheres at level 4, time 0.
digest_of() {
    local name=$1
    case $name in
        raydemo) digest_of hall-320x200 ;;
        raydemo-fixed) digest_of spheres-level4-time0 ;;
        hall-*x*) digest --size="${name#hall-}" ;;
        spheres-level*-time*)
            local rest=${name#spheres-level}
            digest --renderer=fixed --level="${rest%%-time*}" --time="${rest#*-time}" ;;
        *) echo "unknown row: $name" >&2; return 1 ;;
    esac
}

new="$(mktemp "${TMPDIR:-/tmp}/digests.XXXXXX")"
trap 'rm -f "$new"' EXIT
while IFS= read -r line; do
    if [[ -z $line || $line == \#* ]]; then
        printf '%s\n' "$line"
        continue
    fi
    name=${line%% *}
    printf '%-30s %s\n' "$name" "$(digest_of "$name")"
done <"$table" >"$new"

if diff -u --label "$table (pinned)" --label "$table (recomputed)" "$table" "$new"; then
    echo "every row as pinned" >&2
    exit 0
fi
if $check; then
    echo "rows differ (left as they are)" >&2
    exit 1
fi
cp "$new" "$table"
echo "rows rewritten: rebuild, run ctest -L pictures, and say in the commit why they changed" >&2
