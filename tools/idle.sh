#!/usr/bin/env bash
# Measures the CPU the windowed program uses while it waits for a key: starts it
# under Xvfb without sound, lets it reach its first question, then reads its CPU
# time from /proc/PID/stat over a span and prints the share of one core, and
# its wake-ups a second (the context switches of all its threads).
# Usage: tools/idle.sh [BINARY] [SECONDS]   (default build/release/kavelin, 10 s)
# IDLE_SOUND=dummy runs it with SDL's dummy sound device instead; IDLE_KEYS=yy
# types those keys at the question and waits IDLE_AFTER_KEYS seconds (default
# 8) before the span: "yy" measures the first board.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
binary=${1:-$top/build/release/kavelin}
seconds=${2:-10}
settle=${IDLE_SETTLE:-30}  # the title, its tunes and the instructions come first

if [[ "${IDLE_INSIDE:-}" != 1 ]]; then
  for tool in xvfb-run xdotool; do
    command -v "$tool" >/dev/null || { echo "idle.sh: $tool is missing (apt-get install xvfb xauth xdotool)" >&2; exit 1; }
  done
  IDLE_INSIDE=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$binary" "$seconds"
fi

if [[ "${IDLE_SOUND:-}" == dummy ]]; then
  SDL_AUDIODRIVER=dummy "$binary" --printer /dev/null 2>/dev/null &
else
  "$binary" --no-sound --printer /dev/null 2>/dev/null &
fi
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
window=$(timeout 20 xdotool search --sync --name '^KAVELIN$' | head -1)
sleep "$settle"
if [[ -n "${IDLE_KEYS:-}" ]]; then
  xdotool windowfocus --sync "$window"
  xdotool type --delay 300 "$IDLE_KEYS"
  sleep "${IDLE_AFTER_KEYS:-8}"
fi
# utime + stime in clock ticks; and, exact, the run time in nanoseconds of every
# thread (the tick counts are sampled, so they run high for a task that wakes
# every millisecond).
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
runtime() { cat /proc/"$pid"/task/*/schedstat 2>/dev/null | awk '{n += $1} END {print n + 0}'; }
switches() { cat /proc/"$pid"/task/*/status 2>/dev/null | awk '/ctxt_switches/ {n += $2} END {print n + 0}'; }
hz=$(getconf CLK_TCK)
before=$(ticks)
exact_before=$(runtime)
switches_before=$(switches)
start=$(date +%s.%N)
sleep "$seconds"
after=$(ticks)
exact_after=$(runtime)
switches_after=$(switches)
end=$(date +%s.%N)
awk -v a="$before" -v b="$after" -v hz="$hz" -v s="$start" -v e="$end" -v x="$exact_before" -v y="$exact_after" \
  -v w0="$switches_before" -v w1="$switches_after" \
  'BEGIN { span = e - s
           printf "idle: %.2f%% of one core over %.1f s (/proc/PID/stat); %.2f%% by schedstat; %.1f wake-ups/s\n",
                  (b - a) / hz / span * 100, span, (y - x) / 1e9 / span * 100, (w1 - w0) / span }'
