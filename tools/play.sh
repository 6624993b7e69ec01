#!/usr/bin/env bash
# Builds kavelin (installing what the build needs) and starts it. Options are
# passed on: tools/play.sh --fullscreen, tools/play.sh --headless --keys ..., --help
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build/release"
"$top/tools/deps.sh" build
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKAVELIN_TESTS=OFF -DKAVELIN_BENCH=OFF \
         -DKAVELIN_ICONS=OFF && cmake --build "$build" -j"$(nproc)" --target kavelin; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "play.sh: the build failed" >&2
  exit 1
fi
rm -f "$log"
trap - EXIT
exec "$build/kavelin" "$@"
