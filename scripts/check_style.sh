#!/usr/bin/env bash
# Checks the written rules of docs/CONTRIBUTING.md on the lines a change touches, so that
# no sweeping reformat or rename is ever needed:
# - formatting: the touched lines of C++ files as clang-format (.clang-format) makes them;
# - naming: a constexpr constant added in the project's own code is camelCase (no k prefix,
#   no UPPER_CASE), unless the name is one the demo's own modules use;
# - size: a changed C++ file stays under 1,000 lines (split it by stage or by part instead).
#
# A change is the difference between BASE and HEAD: BASE is the first argument, else
# $RAYDEMO_STYLE_BASE, else HEAD's first parent (the previous state of main for a landing
# merge, the previous commit otherwise). Without git or without that history (a shallow
# clone) the check says so and passes.
# Usage: scripts/check_style.sh [BASE]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

base="${1:-${RAYDEMO_STYLE_BASE:-HEAD^1}}"
if ! command -v git >/dev/null || ! git rev-parse --verify -q "$base^{commit}" >/dev/null; then
    echo "style: no history to compare with ($base): skipped"
    exit 0
fi

mapfile -t files < <(git diff --name-only --diff-filter=ACMR "$base" HEAD -- '*.cpp' '*.h')
if [ ${#files[@]} -eq 0 ]; then
    echo "style: no C++ file changed since $(git rev-parse --short "$base")"
    exit 0
fi
failed=0

# Formatting of the touched lines.
if command -v clang-format-diff >/dev/null; then
    reformat="$(git diff -U0 --no-color "$base" HEAD -- "${files[@]}" | clang-format-diff -p1)"
    if [ -n "$reformat" ]; then
        printf '%s\n' "$reformat"
        echo "style: lines above are not as clang-format makes them: clang-format -i FILE" >&2
        failed=1
    fi
else
    echo "style: clang-format-diff is not installed: formatting not checked" >&2
fi

# The demo's own modules: the files of its folders that docs/CONTRIBUTING.md does not name
# as the project's. Their constants keep the demo's spelling, and so may the project's
# code that uses those names.
demo_file() {
    case $1 in
        gfx/palramp.h | display/screen.h | raytrace/progress.h | raytrace/*_internal.h) return 1 ;;
        raytrace/raytrac0_fast/* | raytrace/raytrac1_fast/* | raytrace/simd/* | raytrace/pool/*)
            return 1 ;;
        shell/* | display/* | timing/* | gfx/* | raytrace/*) return 0 ;;
    esac
    return 1
}
demo_files=()
while IFS= read -r f; do
    if demo_file "$f"; then demo_files+=("$f"); fi
done < <(git ls-files -- '*.cpp' '*.h')

# Added lines declaring a constexpr constant named kName, NAME or NAME_TWO.
pattern='\bconstexpr\b[^=(;]*\b(k[A-Z][A-Za-z0-9_]*|[A-Z][A-Z0-9_]*)[[:space:]]*(=|\{|\[)'
for f in "${files[@]}"; do
    demo_file "$f" && continue
    while IFS= read -r line; do
        name="$(sed -E "s/.*$pattern.*/\1/" <<<"$line")"
        [[ $name == k[A-Z]* ]] || ! grep -qw -- "$name" "${demo_files[@]}" || continue
        echo "$f: constant '$name' is not camelCase: $line"
        failed=1
    done < <(git diff -U0 --no-color "$base" HEAD -- "$f" | grep -E '^\+[^+]' | grep -E "$pattern" ||
             true)
done
# The size of each changed file.
for f in "${files[@]}"; do
    lines="$(wc -l <"$f")"
    if [ "$lines" -ge 1000 ]; then
        echo "$f: $lines lines: split it so that each file stays under 1,000"
        failed=1
    fi
done
if [ $failed -ne 0 ]; then
    echo "style: see docs/CONTRIBUTING.md (Constants, file size) and .clang-format" >&2
    exit 1
fi
echo "style: ${#files[@]} changed C++ files checked since $(git rev-parse --short "$base")"
