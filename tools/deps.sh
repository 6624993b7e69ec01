#!/usr/bin/env bash
# Installs the Debian packages a task needs, only those missing.
# Usage: tools/deps.sh build|headless|web|test|package
set -euo pipefail

build_pkgs=(g++ make cmake pkg-config libsdl2-dev libpng-dev)
test_pkgs=(libgtest-dev libbenchmark-dev xvfb xauth xdotool x11-apps desktop-file-utils man-db
           python3 clang libclang-rt-14-dev cups-client x11-xkb-utils appstream dpkg-dev file)
test_pkgs+=(faketime)  # tools/figures.sh pins the title's tunes with it
test_pkgs+=(clang-format shellcheck)  # tools/check-format.sh
test_pkgs+=(lintian)  # tools/check-install.sh looks into the package with it
package_pkgs=(dpkg-dev file)
# A build without the window (-DKAVELIN_WINDOW=OFF) and its tests, as tools/soak.sh
# makes: no SDL, no X.
headless_pkgs=(g++ make cmake libpng-dev libgtest-dev)
# The browser build and its tests: Debian's emscripten (with acorn) and chromium.
web_pkgs=(emscripten node-acorn cmake python3 chromium)

case "${1:-build}" in
  build) want=("${build_pkgs[@]}") ;;
  headless) want=("${headless_pkgs[@]}") ;;
  web) want=("${web_pkgs[@]}") ;;
  test) want=("${build_pkgs[@]}" "${test_pkgs[@]}" "${web_pkgs[@]}") ;;
  package) want=("${build_pkgs[@]}" "${package_pkgs[@]}") ;;
  *) echo "usage: $0 build|headless|web|test|package" >&2; exit 2 ;;
esac

missing=()
for p in "${want[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}" >&2
as_root=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "Need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
