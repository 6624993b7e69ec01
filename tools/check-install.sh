#!/usr/bin/env bash
# Installs a build into a scratch DESTDIR and checks what a packager would:
# the files are there, the desktop entry and the AppStream metainfo validate,
# the manual page renders; then makes the Debian package and looks inside.
set -euo pipefail
build=${1:?usage: check-install.sh BUILD_DIR}
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR="$dest" cmake --install "$build" --prefix /usr >/dev/null
root="$dest/usr"
for f in bin/kavelin share/applications/kavelin.desktop share/man/man6/kavelin.6.gz \
         share/doc/kavelin/copyright share/doc/kavelin/changelog.gz \
         share/icons/hicolor/{16x16,24x24,32x32,48x48,64x64,128x128,256x256}/apps/kavelin.png \
         share/metainfo/org.example.kavelin.metainfo.xml; do
  [[ -s "$root/$f" ]] || { echo "missing after install: $f" >&2; exit 1; }
done
desktop-file-validate "$root/share/applications/kavelin.desktop"
metainfo="$root/share/metainfo/org.example.kavelin.metainfo.xml"
appstreamcli validate --no-net "$metainfo" >/dev/null || { appstreamcli validate --no-net "$metainfo" >&2; exit 1; }
launch=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")
[[ -n "$launch" && -s "$root/share/applications/$launch" ]] || { echo "metainfo launches '$launch'" >&2; exit 1; }
MANWIDTH=80 man -l "$root/share/man/man6/kavelin.6.gz" 2>&1 >/dev/null | grep . && { echo "man page warnings" >&2; exit 1; }
MANWIDTH=80 man -l "$root/share/man/man6/kavelin.6.gz" | grep -q -- '--headless'
# The page in the tree reads the same before installing, version and all.
MANWIDTH=80 man -l "$(dirname "$0")/../data/kavelin.6" | grep -q "kavelin $("$root/bin/kavelin" --version | cut -d" " -f2)" ||
  { echo "data/kavelin.6 does not name this version" >&2; exit 1; }
"$root/bin/kavelin" --version | grep -q '^kavelin '
# The window module in the install's library folder, found from where the
# executable lies (a window run without a display gets as far as SDL's own words).
window_loads() {
  local out
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 "$1" --no-sound --printer /dev/null 2>&1) && return 1
  grep -q 'cannot open a window' <<<"$out" || { echo "$1 without a display: $out" >&2; return 1; }
}
modules=$(cd "$root" && find . -name kavelin-window.so | sed 's:^\./::')
[[ "$modules" == lib*/kavelin/kavelin-window.so ]] || { echo "the window module is at '$modules'" >&2; exit 1; }
window_loads "$root/bin/kavelin" || { echo "the installed kavelin does not load its window" >&2; exit 1; }
echo "install into DESTDIR: ok (window module $modules)"

# The package holds what the install does, under /usr, but for the program in
# /usr/games, and depends on the libraries the executable links.
out=$(cd "$build" && cpack -G DEB -B "$dest/deb" 2>&1) || { echo "$out" >&2; exit 1; }
debs=("$dest"/deb/kavelin_*.deb)
[[ ${#debs[@]} -eq 1 && -s "${debs[0]}" ]] || { echo "cpack made no kavelin_*.deb" >&2; exit 1; }
deb=${debs[0]}
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libsdl2-2.0-0 libpng16-16; do
  tr ',' '\n' <<<"$depends" | awk '{print $1}' | grep -qx -- "$lib" ||
    { echo "Depends lacks $lib: $depends" >&2; exit 1; }
done
[[ $(dpkg-deb -f "$deb" Package) == kavelin && $(dpkg-deb -f "$deb" Section) == games ]] ||
  { dpkg-deb -I "$deb" >&2; exit 1; }
packed=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's:^\./::' | sort)
installed=$(cd "$dest" && find . -not -type d -not -path './deb/*' | sed 's:^\./::; s:^usr/bin/kavelin$:usr/games/kavelin:' | sort)
[[ "$packed" == "$installed" ]] ||
  { diff <(echo "$installed") <(echo "$packed") >&2; echo "the package differs from the install" >&2; exit 1; }
# Unpacked elsewhere, the packaged program still finds its window.
dpkg-deb -x "$deb" "$dest/unpacked"
window_loads "$dest/unpacked/usr/games/kavelin" || { echo "the packaged kavelin does not load its window" >&2; exit 1; }
echo "Debian package: ok ($(basename "$deb"))"
# Debian's own checks of the package, where lintian is installed: no error or
# warning (overrides in data/debian/lintian-overrides say why any is kept).
if command -v lintian >/dev/null; then
  found=$(lintian --fail-on none "$deb" 2>/dev/null | grep -E '^[EW]: ' || true)
  [[ -z "$found" ]] || { echo "$found" >&2; echo "lintian finds the package wanting" >&2; exit 1; }
  echo "lintian: clean"
fi
