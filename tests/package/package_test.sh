#!/usr/bin/env bash
# Makes the .deb from the build (cpack -G DEB), unpacks it with dpkg-deb into a folder of
# its own, and checks what a Debian desktop needs: the programs, man pages, desktop entry,
# icon, docs and licence, the Debian libraries as dependencies, and a packaged raydemo that
# runs headless to the same capture, byte for byte, as the build's own.
# Usage: package_test.sh CPACK BUILD_DIR BUILT_RAYDEMO LIBRARY_PACKAGE...
# (the Debian packages of the libraries this build links, which Depends must name; -NAME
# one it must not name)
set -euo pipefail
cpack=$1 build=$2 built=$3
shift 3
libraries=("$@")
if ! command -v dpkg-deb >/dev/null || ! command -v dpkg-shlibdeps >/dev/null; then
    echo "dpkg-deb or dpkg-shlibdeps (dpkg-dev) missing: skipped"
    exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/raydemo-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/no-config"  # never the user's own config file
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && "$cpack" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log"; fail "cpack"; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, got: ${debs[*]}"
deb=${debs[0]}
dpkg-deb -x "$deb" "$work/root"

depends=$(dpkg-deb -f "$deb" Depends)
for lib in "${libraries[@]}"; do
    if [[ $lib == -* ]]; then
        [[ $depends != *"${lib#-}"* ]] || fail "Depends names ${lib#-}: $depends"
    else
        [[ $depends == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
    fi
done
for file in usr/bin/raydemo usr/bin/raydemo-fixed usr/bin/raytool \
    usr/share/man/man6/raydemo.6.gz usr/share/man/man6/raydemo-fixed.6.gz \
    usr/share/man/man1/raytool.1.gz usr/share/applications/raydemo.desktop \
    usr/share/applications/raydemo-fixed.desktop usr/share/applications/raydemo-walk.desktop \
    usr/share/metainfo/org.raydemo.raydemo.metainfo.xml usr/share/doc/raydemo/README.md \
    usr/share/doc/raydemo/copyright usr/share/doc/raydemo/changelog.gz \
    usr/share/doc/raydemo/docs/ARCHITECTURE.md; do
    [ -e "$work/root/$file" ] || fail "missing $file"
done
for size in 16 24 32 48 64 128 256; do
    [ -e "$work/root/usr/share/icons/hicolor/${size}x$size/apps/raydemo.png" ] ||
        fail "missing the ${size}x$size icon"
done
for entry in "$work"/root/usr/share/applications/*.desktop; do
    grep -qx 'Icon=raydemo' "$entry" || fail "desktop entry $(basename "$entry"): icon"
    exec_line=$(grep '^Exec=' "$entry")
    program=${exec_line#Exec=}
    program=${program%% *}
    [ -x "$work/root/usr/bin/$program" ] || fail "desktop entry $(basename "$entry"): $exec_line"
done

# Debian's own checks, where installed (scripts/packages-test.txt installs them).
if command -v lintian >/dev/null; then
    lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 || true
    if grep -E '^[EW]: ' "$work/lintian.log"; then fail "lintian"; fi
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net --pedantic \
        "$work/root/usr/share/metainfo/org.raydemo.raydemo.metainfo.xml" >"$work/as.log" 2>&1 ||
        { cat "$work/as.log"; fail "appstreamcli validate"; }
fi

packaged="$work/root/usr/bin/raydemo"
"$packaged" --version | grep -q '^raydemo ' || fail "--version"
(cd "$work" && "$packaged" --display=none --timer=frozen --capture=packaged.png) ||
    fail "packaged raydemo headless"
(cd "$work" && "$built" --display=none --timer=frozen --capture=built.png) || fail "built raydemo"
cmp "$work/packaged.png" "$work/built.png" || fail "captures differ"
echo "ok: $(basename "$deb")"
