#!/usr/bin/env bash
# Builds the web version (build-web/, emscripten) and serves it on localhost with the
# cross-origin isolation headers its threads need. The page's address is the first line of
# standard output; the build's output goes to standard error. Ctrl+C stops the server.
#
#   bash scripts/web.sh [--port=N] [--bind=ADDRESS]
#     --port=N         default 8080, or the next free port after it; 0 takes any free port
#     --bind=ADDRESS   default 127.0.0.1 (threads need https or localhost in the browser)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

port=8080
next_free=(--next-free)
bind=127.0.0.1
for arg in "$@"; do
    case "$arg" in
        --port=*)
            port="${arg#--port=}"
            next_free=()
            ;;
        --bind=*) bind="${arg#--bind=}" ;;
        -h | --help)
            sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'
            exit 0
            ;;
        *)
            echo "web.sh: unknown argument '$arg' (usage: web.sh [--port=N] [--bind=ADDRESS])" >&2
            exit 2
            ;;
    esac
done
if ! [[ "$port" =~ ^[0-9]{1,5}$ ]] || [ "$port" -gt 65535 ]; then
    echo "web.sh: --port: '$port' is not a port number 0..65535" >&2
    exit 2
fi

source scripts/packages.sh
install_missing_packages packages-web.txt >&2
{
    (cd host/web && npm ci --no-audit --no-fund --loglevel=error)
    emcmake cmake --preset web >/dev/null
    cmake --build --preset web -j "$(nproc)" --target web-site
} >&2
exec python3 host/web/serve.py --port="$port" "${next_free[@]}" --bind="$bind" build-web/site
