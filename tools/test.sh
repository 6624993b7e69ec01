#!/usr/bin/env bash
# Builds and runs every test: a normal build, one without the window, one with
# the address and undefined-behaviour sanitizers, the browser build in headless
# chromium, the short fuzz runs, and an install into a scratch DESTDIR. Installs
# what it needs first, and fails first on a file that does not follow the
# tree's format.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$top/tools/deps.sh" test

echo "== format"
"$top/tools/check-format.sh"

run_build() {  # name, extra cmake args...
  local dir="$top/build/$1"; shift
  cmake -S "$top" -B "$dir" -DKAVELIN_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  (cd "$dir" && ctest --output-on-failure -j"$jobs")
}

echo "== tests"
run_build test -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== tests of a build without the window (no SDL looked for)"
run_build headless -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVELIN_WINDOW=OFF -DKAVELIN_BENCH=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON --no-warn-unused-cli
echo "== tests under the sanitizers"
KAVELIN_SOAK_GAMES=200 ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_build sanitize -DCMAKE_BUILD_TYPE=Debug -DKAVELIN_SANITIZE=ON -DKAVELIN_BENCH=OFF
echo "== browser"
"$top/tools/web.sh" build
python3 "$top/tests/web/browser_test.py" --web "$top/build/web"
python3 "$top/tests/web/continue_test.py" --web "$top/build/web" --native "$top/build/test/kavelin"
if [[ -x "$top/tools/fuzz.sh" ]]; then
  echo "== fuzz targets (short runs)"
  "$top/tools/fuzz.sh" 20
fi
if [[ -x "$top/tools/check-install.sh" ]]; then
  echo "== install"
  "$top/tools/check-install.sh" "$top/build/test"
fi
echo "All tests passed."
