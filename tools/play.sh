#!/usr/bin/env bash
# Builds kavelin (installing what the build needs) and starts it. Options are
# passed on: tools/play.sh --headless --keys ... / --fullscreen / --help
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/deps.sh" build
cmake -S "$top" -B "$top/build/release" -DCMAKE_BUILD_TYPE=Release -DKAVELIN_TESTS=OFF -DKAVELIN_BENCH=OFF >/dev/null
cmake --build "$top/build/release" -j"$(nproc)" --target kavelin >/dev/null
exec "$top/build/release/kavelin" "$@"
