#!/usr/bin/env bash
# Plays N random headless games (default 100000) in a release build and reports
# how many reached the combat status and how fast they ran.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
games=${1:-100000}
"$top/tools/deps.sh" test
cmake -S "$top" -B "$top/build/release-tests" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$top/build/release-tests" -j"$(nproc)" --target kavelin_tests >/dev/null
KAVELIN_SOAK_GAMES=$games "$top/build/release-tests/kavelin_tests" --gtest_filter='Soak.*'
