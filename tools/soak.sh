#!/usr/bin/env bash
# Plays N random headless games (default 100000) in a release build and reports
# how many reached the combat status and how fast they ran.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
games=${1:-100000}
# The games need no window: a release build without it, and only its packages.
"$top/tools/deps.sh" headless
build=$top/build/soak
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKAVELIN_WINDOW=OFF -DKAVELIN_BENCH=OFF \
  -DKAVELIN_ICONS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target kavelin_tests >/dev/null
KAVELIN_SOAK_GAMES=$games "$build/kavelin_tests" --gtest_filter='Soak.*'
