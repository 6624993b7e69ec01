#!/usr/bin/env bash
# Builds kavelin (installing what the build needs) and starts it. Options are
# passed on: tools/play.sh --fullscreen, tools/play.sh --headless --keys ..., --help
# The build shows its progress on one line; its log is shown only if it fails.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build/release"
"$top/tools/deps.sh" build
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# cmake --build's "[ 42%]" (make) or "[12/40]" (ninja) lines as one line that
# updates on a terminal; elsewhere one line before and one after.
progress() {
  local line percent
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$log"
    [[ -t 2 ]] || continue
    if [[ $line =~ ^\[\ *([0-9]+)%\] ]]; then
      percent=${BASH_REMATCH[1]}
    elif [[ $line =~ ^\[([0-9]+)/([0-9]+)\] ]]; then
      percent=$((BASH_REMATCH[1] * 100 / BASH_REMATCH[2]))
    else
      continue
    fi
    printf '\rplay.sh: building kavelin %3d%%' "$percent" >&2
  done
}

if [[ -t 2 ]]; then
  printf 'play.sh: building kavelin' >&2
else
  echo "play.sh: building kavelin" >&2
fi
if ! { cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKAVELIN_TESTS=OFF -DKAVELIN_BENCH=OFF \
         -DKAVELIN_ICONS=OFF >>"$log" 2>&1 &&
       cmake --build "$build" -j"$(nproc)" --target kavelin 2>&1 | progress; }; then
  [[ -t 2 ]] && printf '\r\033[K' >&2
  cat "$log" >&2
  echo "play.sh: the build failed" >&2
  exit 1
fi
if [[ -t 2 ]]; then
  printf '\r\033[Kplay.sh: built kavelin\n' >&2
else
  echo "play.sh: built kavelin" >&2
fi
rm -f "$log"
trap - EXIT

window=1
for arg in "$@"; do
  case "$arg" in --headless | --help | --version) window= ;; esac
done
if [[ -n $window ]]; then
  echo "play.sh: the title runs about half a minute before the first question;" \
       "keys typed meanwhile wait in the keyboard buffer" >&2
fi
exec "$build/kavelin" "$@"
