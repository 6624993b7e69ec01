#!/usr/bin/env bash
# Installs a build into a scratch DESTDIR and checks what a packager would:
# the files are there, the desktop entry validates, the manual page renders.
set -euo pipefail
build=${1:?usage: check-install.sh BUILD_DIR}
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR="$dest" cmake --install "$build" --prefix /usr >/dev/null
root="$dest/usr"
for f in bin/kavelin share/applications/kavelin.desktop share/man/man6/kavelin.6 \
         share/icons/hicolor/{16x16,24x24,32x32,48x48,64x64,128x128,256x256}/apps/kavelin.png; do
  [[ -s "$root/$f" ]] || { echo "missing after install: $f" >&2; exit 1; }
done
desktop-file-validate "$root/share/applications/kavelin.desktop"
MANWIDTH=80 man -l "$root/share/man/man6/kavelin.6" 2>&1 >/dev/null | grep . && { echo "man page warnings" >&2; exit 1; }
MANWIDTH=80 man -l "$root/share/man/man6/kavelin.6" | grep -q -- '--headless'
"$root/bin/kavelin" --version | grep -q '^kavelin '
echo "install into DESTDIR: ok"
