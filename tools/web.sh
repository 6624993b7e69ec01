#!/usr/bin/env bash
# Builds the game for the browser into build/web/ (index.html, kavelin.js,
# kavelin.wasm: static files for any web server) and serves that folder on
# 127.0.0.1. Installs the toolchain first.
# Usage: tools/web.sh [build] [PORT]   (build: build only; PORT default 8000)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=$top/build/web
objects=$top/build/web-objects

"$top/tools/deps.sh" web
# Debian's emscripten finds its JavaScript parser (acorn) here, whichever node runs it.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

emcmake cmake -S "$top/platform/web" -B "$objects" -DKAVELIN_WEB_OUT="$out" -DKAVELIN_WERROR=ON >/dev/null
cmake --build "$objects" -j"${WEB_JOBS:-8}"

if [[ "${1:-}" == build ]]; then
  exit 0
fi
port=${1:-8000}
echo "KAVELIN in the browser: http://127.0.0.1:$port/  (Ctrl+C stops the server)"
cd "$out"
exec python3 -m http.server --bind 127.0.0.1 "$port"
