#!/usr/bin/env bash
# Measures the windowed program under Xvfb and the headless one, and prints one
# line per figure: start to the first picture, CPU while waiting for a key, key
# to the picture that shows it, peak memory (windowed and headless), and the pace
# of the title with and without a sound device. It takes about two minutes:
# the title runs in real time once per sound set-up.
# Usage: tools/figures.sh [BINARY]   (default build/release/kavelin)
#        tools/figures.sh headless [BINARY]   (the headless process figures alone)
#        tools/figures.sh present [BINARY]    (presents at 1280x960 and 3840x2160, full screen)
#        tools/figures.sh start [BINARY]   (start to the first picture alone, median of 11)
#        tools/figures.sh rest BINARY...   (the window at rest and its sound, each binary in turn)
# Needs xvfb-run, xdotool, python3, faketime; kavelin_bench beside BINARY is run too
# when present; hyperfine and valgrind for the headless process figures.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
only=
if [[ "${1:-}" == headless || "${1:-}" == start || "${1:-}" == rest ]]; then only=$1; shift; fi
binary=$(realpath "${1:-$top/build/release/kavelin}")

# --- The window at rest, for each binary given (so that two builds compare in
# one run): the CPU and the wake-ups (context switches of every thread, by
# thread) over 10 s of the title's tunes and 10 s of waiting for a key, without
# sound and with SDL's dummy device; the title's length; then a game played by
# xdotool for REST_PLAY_SECONDS (default 60) with the dummy device, under
# REST_LOAD busy processes (default 0, at nice 19): key to the device's call
# that renders the sound that follows it (within 50 ms), and the device's late
# calls (underruns: a call more than two calls' samples after the one before).
rest_figures() {
  local work pid="" log
  work=$(mktemp -d)
  trap '[[ -n "$pid" ]] && kill "$pid" 2>/dev/null; rm -rf "$work"' RETURN
  local faketime_lib pinned=(env)
  faketime_lib=$(compgen -G "/usr/lib/*/faketime/libfaketime.so.1" | head -1 || true)
  [[ -n "$faketime_lib" ]] && pinned=(env LD_PRELOAD="$faketime_lib" FAKETIME="@2000-01-01 12:00:00" FAKETIME_DONT_FAKE_MONOTONIC=1)
  await() {  # EVENT in the log, up to 90 s
    for _ in $(seq 900); do grep -q " $1\$" "$log" 2>/dev/null && return 0; sleep 0.1; done
    echo "figures.sh: no $1 in $log" >&2; return 1
  }
  at() { awk -v e="$1" '$2 == e { print $1; exit }' "$log"; }
  # CPU ns of every thread, and context switches (voluntary + not) by thread name.
  sample() {
    local t
    for t in /proc/"$pid"/task/*; do
      printf '%s %s %s\n' "$(tr ' ' _ <"$t/comm")" "$(awk '{print $1}' "$t/schedstat")" \
        "$(awk '/ctxt_switches/ { n += $2 } END { print n }' "$t/status")"
    done 2>/dev/null
  }
  span() {  # LABEL SECONDS: CPU and wake-ups over the span
    local a b s e
    a=$(sample); s=$(date +%s.%N); sleep "$2"; b=$(sample); e=$(date +%s.%N)
    awk -v l="$1" -v s="$s" -v e="$e" -v a="$a" -v b="$b" 'BEGIN {
      t = e - s; n = split(a, x, "\n"); for (i = 1; i <= n; i++) { split(x[i], f, " "); c0[f[1]] += f[2]; w0[f[1]] += f[3] }
      n = split(b, x, "\n"); for (i = 1; i <= n; i++) { split(x[i], f, " "); c1[f[1]] += f[2]; w1[f[1]] += f[3] }
      for (k in c1) { cpu += c1[k] - c0[k]; w = w1[k] - w0[k]; all += w; if (w > 0) by = by sprintf(" %s %.1f/s", k, w / t) }
      printf "  %s: %.2f%% of one core, %.1f wake-ups/s (%s)\n", l, cpu / 1e7 / t, all / t, substr(by, 2) }'
  }
  local bin setup name
  for bin in "$@"; do
    bin=$(realpath "$bin")
    echo "rest figures of $bin:"
    for setup in "no sound:--no-sound" "dummy device:SDL_AUDIODRIVER=dummy"; do
      name=${setup%%:*}
      log=$work/rest.log
      rm -f "$log"
      local extra=() opts=()
      if [[ "${setup#*:}" == --* ]]; then opts=("${setup#*:}"); else extra=("${setup#*:}"); fi
      "${pinned[@]}" "${extra[@]}" KAVELIN_FRAME_LOG="$log" "$bin" --printer /dev/null "${opts[@]}" 2>/dev/null &
      pid=$!
      await first-present
      sleep 3
      span "$name, the title's tunes" 10
      await first-poll
      awk -v p="$(at first-present)" -v q="$(at first-poll)" -v n="$name" \
        'BEGIN { printf "  %s, title (first present to the sound question): %.0f ms\n", n, q - p }'
      sleep 3  # the question's own drawing and sound, and the device's rest after it
      span "$name, waiting for a key" 10
      kill "$pid"; wait "$pid" 2>/dev/null || true; pid=
    done
    log=$work/play.log
    rm -f "$log"
    local loads=()
    for _ in $(seq "${REST_LOAD:-0}"); do nice -n 19 sh -c 'while :; do :; done' & loads+=($!); done
    SDL_AUDIODRIVER=dummy KAVELIN_FRAME_LOG="$log" "$bin" --printer /dev/null 2>/dev/null &
    pid=$!
    await first-poll
    local id end
    id=$(xdotool search --name '^KAVELIN$' | head -1)
    xdotool windowfocus --sync "$id"
    xdotool type --delay 300 yy
    end=$(( $(date +%s) + ${REST_PLAY_SECONDS:-60} ))
    while (( $(date +%s) < end )); do
      xdotool type --delay 150 '1234*'; xdotool key Return; sleep 0.3; xdotool key Return; sleep 1.5
      xdotool type y; sleep 1.5
    done
    kill "$pid"; wait "$pid" 2>/dev/null || true; pid=
    (( ${#loads[@]} )) && kill "${loads[@]}"
    awk -v load="${REST_LOAD:-0}" -v secs="${REST_PLAY_SECONDS:-60}" '
      $2 == "key" { k = $1 } $2 == "sound" && k && $1 >= k && $1 - k <= 50 { d[++n] = $1 - k; k = 0 }
      $2 == "underruns" { u = $3 }
      END { for (i = 2; i <= n; i++) for (j = i; j > 1 && d[j - 1] > d[j]; j--) { t = d[j]; d[j] = d[j - 1]; d[j - 1] = t }
            printf "  a %d s game, %d busy processes: key to the call that renders its sound: ", secs, load
            if (n) printf "median %.1f ms (%d keys, %.1f to %.1f)", d[int((n + 1) / 2)], n, d[1], d[n]; else printf "no keys"
            printf "; underruns %s\n", u == "" ? "not counted" : u }' "$log"
  done
}
if [[ "$only" == rest ]]; then
  for tool in xvfb-run xdotool python3; do
    command -v "$tool" >/dev/null || { echo "figures.sh: $tool is missing (apt-get install xvfb xauth xdotool)" >&2; exit 1; }
  done
  if [[ "${FIGURES_INSIDE:-}" != 1 ]]; then FIGURES_INSIDE=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" rest "$@"; fi
  rest_figures "$@"
  exit 0
fi

# --- Headless processes: --version and a whole 40-turn game, wall time (median
# of 500 runs) and instructions (callgrind), and the games a second in one process.
headless_figures() {
  local keys
  keys=$(mktemp)
  { printf 'nY'; for _ in $(seq 39); do printf '{enter}{enter}{enter}y'; done; printf '*{enter}{enter}y'; } >"$keys"
  local -a commands=("$binary --version" "$binary --headless --keys-file $keys")
  local -a names=("--version" "40-turn game")
  if command -v hyperfine >/dev/null; then
    local json
    json=$(mktemp)
    hyperfine -N --warmup 20 --runs 500 --export-json "$json" "${commands[@]}" >/dev/null 2>&1
    python3 - "$json" "${names[@]}" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
for name, r in zip(sys.argv[2:], results):
    print(f"headless process, {name}: median {r['median'] * 1e3:.2f} ms wall "
          f"(min {r['min'] * 1e3:.2f}, {len(r['times'])} runs, hyperfine)")
PY
    rm -f "$json"
  else
    echo "figures.sh: hyperfine is missing (apt-get install hyperfine): no process wall times" >&2
  fi
  if command -v valgrind >/dev/null; then
    local i
    for i in "${!commands[@]}"; do
      # shellcheck disable=SC2086
      valgrind --tool=callgrind --callgrind-out-file=/dev/null ${commands[$i]} 2>&1 >/dev/null |
        awk -v n="${names[$i]}" '/Collected/ { printf "headless process, %s: %.2f M instructions (callgrind)\n", n, $NF / 1e6 }'
    done
  fi
  rm -f "$keys"
  local bench
  bench=$(dirname "$binary")/kavelin_bench
  if [[ -x "$bench" ]]; then
    "$bench" --benchmark_filter=FortyTurn --benchmark_repetitions=5 --benchmark_min_time=0.5 2>/dev/null |
      awk '/FortyTurn.*_median/ { printf "headless 40-turn games in one process: %s %s each, median of 5 (%s)\n", $2, $3, $NF }'
  fi
}
if [[ "$only" == headless ]]; then
  headless_figures
  exit 0
fi

# --- Presents on big screens: the program full screen on a virtual screen of
# each size, drawn in software; the time of every present from the frame log
# ("drawn US", the first one apart: it sets up the window's memory), then a key
# held down (the server's key repeat, 25 a second) and the keys whose picture
# took longer than a frame (16.7 ms) to follow: the dropped frames. With no
# window manager on the virtual screen the full-screen window keeps its first
# size; it is given the screen's, as a window manager would.
if [[ "${1:-}" == present-inside ]]; then
  binary=$2
  log=$(mktemp)
  KAVELIN_FRAME_LOG="$log" KAVELIN_PRESENT=software "$binary" --printer /dev/null --no-sound --fullscreen 2>/dev/null &
  pid=$!
  id=
  for _ in $(seq 600); do
    id=$(xdotool search --name '^KAVELIN$' 2>/dev/null | head -1) && [[ -n "$id" ]] && break
    sleep 0.05
  done
  xdotool windowmove --sync "$id" 0 0
  xdotool windowsize --sync "$id" "${3%x*}" "${3#*x}"
  for _ in $(seq 600); do grep -q ' first-poll$' "$log" && break; sleep 0.1; done
  xdotool windowfocus --sync "$id"
  xdotool type --delay 300 yy
  sleep 2
  xdotool keydown 1; sleep 3; xdotool keyup 1
  sleep 0.5
  kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true
  first=$(awk '$2 == "drawn" { print $3 / 1000; exit }' "$log")
  # Every present but the first; those of a whole window (a new size) apart too.
  awk '$2 == "drawn" { if (seen++) print $3 / 1000, ($4 == "whole") }' "$log" | sort -n |
    awk -v size="$3" -v first="$first" '
       { d[++n] = $1; if ($2) { whole++; if ($1 > worstWhole) worstWhole = $1 } else if ($1 > worstPart) worstPart = $1
         if ($1 > 4) over++ }
       END { if (n) printf "present at %s: %d presents, median %.2f ms, worst %.2f ms, %d over 4 ms " \
                           "(the first %.2f ms; %d of the whole window, worst %.2f ms; the rest worst %.2f ms)\n",
                           size, n, d[int((n + 1) / 2)], d[n], over, first, whole, worstWhole, worstPart }'
  awk -v size="$3" '$2 == "key" { k = $1; keys++; pending = 1 }
       $2 == "present" && pending {
         if ($1 - k > 16.7) late++
         if ($1 - k > worst) worst = $1 - k
         shown++; pending = 0 }
       END { printf "key held at %s: %d keys, %d shown, worst key to picture %.1f ms, %d over a frame\n",
                    size, keys, shown, worst, late }' "$log"
  rm -f "$log"
  exit 0
fi
if [[ "$only" == "" && "${1:-}" == present ]]; then
  binary=$(realpath "${2:-$top/build/release/kavelin}")
  for size in 1280x960 3840x2160; do
    xvfb-run -a -s "-screen 0 ${size}x24" "$0" present-inside "$binary" "$size"
  done
  bench=$(dirname "$binary")/kavelin_bench
  if [[ -x "$bench" ]]; then
    "$bench" --benchmark_filter='Present' --benchmark_min_time=0.5 2>/dev/null |
      awk '/^BM_/ { printf "bench %s: %s %s\n", $1, $2, $3 }'
  fi
  exit 0
fi

if [[ "${FIGURES_INSIDE:-}" != 1 ]]; then
  for tool in xvfb-run xdotool python3; do
    command -v "$tool" >/dev/null || { echo "figures.sh: $tool is missing (apt-get install xvfb xauth xdotool)" >&2; exit 1; }
  done
  FIGURES_INSIDE=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" ${only:+"$only"} "$binary"
fi

work=$(mktemp -d)
pid=
trap '[[ -n "$pid" ]] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT

now_ms() { date +%s.%N | awk '{printf "%.3f", $1 * 1000}'; }
# The time of the first EVENT in a frame log, in ms since the process started.
at() { awk -v e="$2" '$2 == e { print $1; exit }' "$1"; }
# Waits (up to 60 s) for EVENT in a frame log.
wait_for() {
  for _ in $(seq 600); do
    grep -q " $2\$" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "figures.sh: no $2 in $1" >&2
  return 1
}
# Starts the windowed program with a frame log; sets pid, log and t0 (ms, wall).
launch() {
  local name=$1; shift
  log=$work/$name.log
  t0=$(now_ms)
  local args=()
  while [[ $# -gt 0 && "$1" != --* ]]; do args+=("$1"); shift; done
  "${args[@]}" KAVELIN_FRAME_LOG="$log" "$binary" --printer /dev/null "$@" 2>"$work/$name.err" &
  pid=$!
}
finish() { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; pid=; }
# ms from our exec to the process's own start, from the log's wall-time stamp.
exec_offset() { awk -v t0="$t0" '$2 == "start" { printf "%.1f", $3 - t0; exit }' "$log"; }

# --- Start-up, three times (11 for 'start'): exec to the first present, from the frame log.
starts=()
runs=3
[[ "$only" == start ]] && runs=11
for i in $(seq "$runs"); do
  launch "start$i" env
  wait_for "$log" first-present
  starts+=("$(exec_offset) $(at "$log" first-present) $(at "$log" window-start) $(at "$log" video-ready) \
$(at "$log" window-open)")
  finish
done
printf '%s\n' "${starts[@]}" | awk '{ print $1 + $2, $1, $2 }' | sort -n | awk '{ t[NR] = $1; o[NR] = $2; f[NR] = $3 }
  END { m = int((NR + 1) / 2)
        printf "start to first present: %.1f ms from exec, median of %d (%.1f ms exec to main, ", t[m], NR, o[m]
        printf "%.1f ms in the program; range %.1f-%.1f)\n", f[m], t[1], t[NR] }'
# Where the program's part goes, each step's median: to the window's code (the
# module loaded), SDL's video, the window, the first present.
printf '%s\n' "${starts[@]}" | awk 'NF == 5 { n++; a[n] = $3; b[n] = $4 - $3; c[n] = $5 - $4; d[n] = $2 - $5 }
  function median(x,   i, j, t) {
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (x[j] < x[i]) { t = x[i]; x[i] = x[j]; x[j] = t }
    return x[int((n + 1) / 2)] }
  END { if (!n) exit
        printf "start, its steps: %.1f ms to the window'"'"'s code, %.1f SDL video, ", median(a), median(b)
        printf "%.1f the window, %.1f the first present (medians of %d)\n", median(c), median(d), n }'

# The same from outside: a watcher on the X server starts the program and
# grabs the top eighth of its window (where the title begins) from the moment
# it is mapped until a grab is not all black (Xlib through ctypes, a grab
# every half millisecond or so; 11 times for 'start').
first_picture() {
  python3 - "$@" <<'PY'
import ctypes, ctypes.util, subprocess, sys, time
x = ctypes.CDLL(ctypes.util.find_library("X11"))
class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]
class XMapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", ctypes.c_ulong), ("window", ctypes.c_ulong)]
class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("rest", ctypes.c_char * 256)]
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x.XPending.argtypes = [ctypes.c_void_p]
x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XGetImage.restype = ctypes.POINTER(XImage)
x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                        ctypes.c_ulong, ctypes.c_int]
x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
x.XFree.argtypes = [ctypes.c_void_p]
ignore = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
x.XSetErrorHandler(ignore)  # a grab before the window is viewable fails: it is tried again
display = x.XOpenDisplay(None)
x.XSelectInput(display, x.XDefaultRootWindow(display), 1 << 19)  # SubstructureNotifyMask
x.XSync(display, 0)
event = ctypes.create_string_buffer(192)
t0 = time.monotonic()
child = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
window, seen = 0, None
while seen is None and time.monotonic() < t0 + 20:
    while x.XPending(display):
        x.XNextEvent(display, event)
        e = XMapEvent.from_buffer(event)
        if e.type == 19 and not window:  # MapNotify
            window = e.window
    attrs = XWindowAttributes()
    if window and x.XGetWindowAttributes(display, window, ctypes.byref(attrs)):
        image = x.XGetImage(display, window, 0, 0, attrs.width, max(1, attrs.height // 8), 0xFFFFFF, 2)
        now = time.monotonic()
        if image:
            size = image.contents.bytes_per_line * image.contents.height
            data = ctypes.string_at(image.contents.data, size)
            x.XFree(image.contents.data)
            x.XFree(image)
            if data != bytes(size):
                seen = now
    time.sleep(0.0005)
child.kill()
child.wait()
print("%.1f" % ((seen - t0) * 1000) if seen else "none")
PY
}
seen=()
grabs=1
[[ "$only" == start ]] && grabs=11
for i in $(seq "$grabs"); do
  ms=$(first_picture "$binary" --printer /dev/null --no-sound)
  [[ "$ms" != none ]] && seen+=("$ms")
done
if [[ ${#seen[@]} -gt 0 ]]; then
  printf '%s\n' "${seen[@]}" | sort -n | awk '{ s[NR] = $1 } END {
    printf "start to a picture seen from outside: %.1f ms from exec, median of %d ", s[int((NR + 1) / 2)], NR
    printf "(range %.1f-%.1f; the first grab of the window not all black)\n", s[1], s[NR] }'
else
  echo "start to a picture seen from outside: no picture within 20 s"
fi
[[ "$only" == start ]] && exit 0

# The title's tunes are drawn from the clock's second, so the runs that time it
# start at one fixed time of day (libfaketime; the steady clock is left alone).
pinned=(env)
faketime_lib=$(compgen -G "/usr/lib/*/faketime/libfaketime.so.1" | head -1 || true)
if [[ -n "$faketime_lib" ]]; then
  pinned=(env LD_PRELOAD="$faketime_lib" FAKETIME="@2000-01-01 12:00:00" FAKETIME_DONT_FAKE_MONOTONIC=1)
else
  echo "figures.sh: faketime is missing (apt-get install faketime): the title runs below use different tunes" >&2
fi

# --- No sound: the title's pace, idle CPU, key latency, memory.
launch nosound "${pinned[@]}" --no-sound
wait_for "$log" first-poll
pace_nosound=$(at "$log" first-poll)

sleep 1  # the question's own drawing and the first blinks
ticks() { cat /proc/"$pid"/task/*/schedstat | awk '{n += $1} END {print n + 0}'; }
c0=$(ticks); w0=$(now_ms)
sleep 5
c1=$(ticks); w1=$(now_ms)
awk -v a="$c0" -v b="$c1" -v s="$w0" -v e="$w1" 'BEGIN {
  printf "waiting for a key: %.2f%% of one core over %.1f s (schedstat of every thread)\n", (b - a) / 1e6 / (e - s) * 100, (e - s) / 1000 }'

# Keys: the sound and ready questions, then digits of the orders (each echoed).
id=$(xdotool search --name '^KAVELIN$' | head -1)
xdotool windowfocus --sync "$id"
xdotool type --delay 300 yy
sleep 2
xdotool type --delay 150 12345678
sleep 0.5
awk '$2 == "key" { k = $1; pending = 1; next }
     $2 == "present" && pending { d = $1 - k; n++; sum += d; if (d > max) max = d; pending = 0 }
     END { if (n) printf "key to the picture that shows it: %d keys, mean %.1f ms, worst %.1f ms (frame 16.7 ms)\n", n, sum / n, max
           else print "key to the picture that shows it: no keys seen" }' "$log"
awk '/VmHWM/ { printf "peak memory windowed: %.1f MB (VmHWM)\n", $2 / 1024 }' "/proc/$pid/status"
finish

# --- Headless peak memory: a whole game played to its end by a script.
/usr/bin/time -v "$binary" --headless --keys 'nY*{enter}{enter}yx' 2>"$work/time.txt" >/dev/null || true
awk '/Maximum resident/ { printf "peak memory headless: %.1f MB (max RSS, /usr/bin/time -v)\n", $NF / 1024 }' "$work/time.txt"

# --- The title's pace with other sound set-ups.
pace_line="title to the sound question: --no-sound $(awk -v p="$pace_nosound" 'BEGIN{printf "%.0f", p}') ms"
for setup in "dummy:SDL_AUDIODRIVER=dummy" "disk:SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null" \
             "no device:SDL_AUDIODRIVER=nosuchdevice"; do
  name=${setup%%:*}
  # shellcheck disable=SC2086
  launch "${name// /_}" "${pinned[@]}" ${setup#*:}
  wait_for "$log" first-poll
  p=$(at "$log" first-poll)
  finish
  pace_line+=$(awk -v n="$name" -v p="$p" -v r="$pace_nosound" 'BEGIN { printf "; %s %.0f ms (%+.1f%%)", n, p, (p - r) / r * 100 }')
done
echo "$pace_line"

headless_figures

bench=$(dirname "$binary")/kavelin_bench
if [[ -x "$bench" ]]; then
  "$bench" --benchmark_filter='FortyTurn|Render' --benchmark_min_time=0.5 2>/dev/null |
    awk '/^BM_/ { printf "bench %s: %s %s", $1, $2, $3; for (i = 6; i <= NF; i++) printf " %s", $i; print "" }'
fi
