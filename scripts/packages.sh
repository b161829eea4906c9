# Sourced by run.sh and test.sh: installs the Debian packages of the named lists (files in
# this folder, one name a line; blank lines and # comments ignored) that are not installed
# yet.   install_missing_packages packages-run.txt [packages-test.txt]
install_missing_packages() {
    local list missing=() pkg
    for list in "$@"; do
        while read -r pkg; do
            pkg="${pkg%%#*}"
            pkg="${pkg//[[:space:]]/}"
            [ -n "$pkg" ] || continue
            if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
                missing+=("$pkg")
            fi
        done <"$(dirname "${BASH_SOURCE[0]}")/$list"
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    echo "Installing: ${missing[*]}" >&2
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends \
        "${missing[@]}"
}
