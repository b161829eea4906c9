#!/usr/bin/env bash
# Cross-builds raytool and the exactness and picture tests for other processors with
# Debian's cross compilers, and runs them under qemu-user (32-bit x86 natively where the
# kernel can): the pinned pictures must be the same bytes on a big-endian machine (s390x),
# on 32-bit x86 (i686) and on AArch64.
# Installs the compilers and qemu-user when missing (apt-get). GoogleTest is built for each
# target from Debian's source package (googletest, /usr/src/googletest); nothing else of
# the target's is needed: the builds leave out the window, PNG and GIF.
#
# Usage: scripts/cross_check.sh [TARGET...]   TARGET: s390x, i686, aarch64 (default: all)
# Each target builds in build-cross/TARGET/. Exit status 0 when every target passed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
jobs="${JOBS:-$(nproc)}"
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(s390x i686 aarch64)

# TARGET -> its GNU triplet; qemu's name for its processor.
triplet() {
    case $1 in
        s390x) echo s390x-linux-gnu ;;
        i686) echo i686-linux-gnu ;;
        aarch64) echo aarch64-linux-gnu ;;
        *) echo "unknown target: $1 (s390x, i686 or aarch64)" >&2; return 1 ;;
    esac
}
qemu_name() { [ "$1" = i686 ] && echo i386 || echo "$1"; }

# How the target's programs run here, as a CMake list: an x86-64 kernel runs 32-bit x86
# natively, through the target's own loader and libraries (qemu-i386 7.2 hangs in the fast
# engine's threaded frames before it starts a thread; native runs are faster too); every
# other target runs under qemu-user.
runner() {
    local triple=$2 loader="/usr/$2/lib/ld-linux.so.2"
    if [ "$1" = i686 ] && [ -x "$loader" ] && "$loader" --help >/dev/null 2>&1; then
        echo "$loader;--library-path;/usr/$triple/lib"
    else
        echo "qemu-$(qemu_name "$1");-L;/usr/$triple"
    fi
}

install_missing() {
    local missing=()
    for t in "${targets[@]}"; do
        local triple
        triple="$(triplet "$t")"
        command -v "$triple-g++" >/dev/null || missing+=("g++-$triple")
        command -v "qemu-$(qemu_name "$t")" >/dev/null || missing+=(qemu-user)
    done
    [ -d /usr/src/googletest ] || missing+=(googletest)
    [ ${#missing[@]} -eq 0 ] && return
    echo "== installing ${missing[*]}" >&2
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        $(printf '%s\n' "${missing[@]}" | sort -u) >/dev/null
}

# The test programs of the exactness and picture tables, and raytool.
programs=(raytool test_numeric test_gfx test_raytrac0 test_raytrac1 test_pictures_hall
          test_pictures_spheres test_pictures_raydemo test_pictures_raydemo-fixed)

# Every step ends with `|| return 1`: errexit does not reach into a function called as
# `check_target || ...`.
check_target() {
    local t=$1 triple run dir
    triple="$(triplet "$t")" || return 1
    run="$(runner "$t" "$triple")"
    dir="$root/build-cross/$t"
    local toolchain=(-DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR="$t"
                     -DCMAKE_C_COMPILER="$triple-gcc" -DCMAKE_CXX_COMPILER="$triple-g++")
    if [ ! -d "$dir/gtest" ]; then
        cmake -S /usr/src/googletest -B "$dir/gtest-build" "${toolchain[@]}" \
            -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$dir/gtest" \
            >/dev/null || return 1
        cmake --build "$dir/gtest-build" -j "$jobs" >/dev/null || return 1
        cmake --install "$dir/gtest-build" >/dev/null || return 1
    fi
    cmake -S "$root" -B "$dir/build" "${toolchain[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$run" -DCMAKE_PREFIX_PATH="$dir/gtest" \
        -DRAYDEMO_WINDOW=OFF -DRAYDEMO_PNG=OFF -DRAYDEMO_GIF=OFF -DRAYDEMO_BENCH=OFF \
        >/dev/null || return 1
    cmake --build "$dir/build" -j "$jobs" --target "${programs[@]}" || return 1
    local words
    IFS=';' read -r -a words <<<"$run"
    "${words[@]}" "$dir/build/tools/raytool/raytool" --version || return 1
    ctest --test-dir "$dir/build" -j "$jobs" -L 'exactness|pictures' --output-on-failure ||
        return 1
}

install_missing
failed=()
for t in "${targets[@]}"; do
    echo "== $t" >&2
    TIMEFORMAT="== $t: %0R s (CPU: %0U s user, %0S s system)"
    time { check_target "$t" || failed+=("$t"); }
done
if [ ${#failed[@]} -ne 0 ]; then
    echo "FAILED: ${failed[*]}" >&2
    exit 1
fi
echo "All cross targets passed: ${targets[*]}" >&2
