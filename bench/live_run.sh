#!/usr/bin/env bash
# Whole-program figures of a live run: starts build/vasorel under its own Xvfb, drives a run with
# xdotool (automatic control, setpoint 50 %, V2 at 30 % as load, noise 2.0, all four traces,
# "Guardar" down) for a set time, and prints CPU use, resident memory, open descriptors,
# records logged against records expected, and the time from start to the first painted window.
# Prints figures only; asserts nothing. Usage: bench/live_run.sh [seconds, default 60]
# With PERF_DATA=<file> the run is also sampled with `perf record` (Debian's linux-perf) into it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
exe=build/vasorel
[ -x "$exe" ] || { echo "build/vasorel is missing: run ./run or ./test first" >&2; exit 1; }
logdir=$(dirname "$(readlink -f "$exe")")

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/display")"
export QT_QPA_PLATFORM=xcb

ls "$logdir"/*.csv 2>/dev/null | sort >"$work/before" || true
t0=$(date +%s%N)
"$exe" >/dev/null 2>&1 &
app_pid=$!
wid=$(xdotool search --sync --onlyvisible --name "Vasorel - Tanque" | head -n1)
# Painted: the window's own grey shows in a corner of the client area.
until [ "$(import -display "$DISPLAY" -window "$wid" -crop 1x1+1+1 +repage txt:- 2>/dev/null | grep -o '#AEAEAE' | head -n1)" = "#AEAEAE" ]; do
  sleep 0.01
done
t1=$(date +%s%N)

click() { xdotool mousemove --window "$wid" "$1" "$2" click 1; sleep 0.2; }
# Slider at column x: focus it, go to the bottom (0), then `steps` half-steps up.
slider() {
  click "$1" 629
  xdotool key --window "$wid" End
  xdotool key --window "$wid" --repeat "$2" --delay 5 Up
  sleep 0.2
}
rss() { awk '/VmRSS/ {print $2}' "/proc/$app_pid/status"; }
fds() { ls "/proc/$app_pid/fd" | wc -l; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$app_pid/stat"; }

rss_start=$(rss)
fds_start=$(fds)
click 492 57     # Error x4
click 759 58     # Guardar
slider 243 100   # SP 50 %
slider 392 60    # V2 30 %
slider 42 40     # noise 2.0
click 491 518    # ACTIVAR CONTROL
tick0=$(cpu_ticks)
w0=$(date +%s%N)
click 116 37     # Activar
perf_pid=""
if [ -n "${PERF_DATA:-}" ]; then
  perf record -F 499 --call-graph dwarf,16384 -e cpu-clock -o "$PERF_DATA" -p "$app_pid" >/dev/null 2>&1 &
  perf_pid=$!
fi
echo "running ${seconds} s..." >&2
rss_series=""
for ((s = 0; s < seconds; s += 10)); do
  step=$((seconds - s < 10 ? seconds - s : 10))
  sleep "$step"
  rss_series="$rss_series $(rss)"
done
click 116 37     # Detener
w1=$(date +%s%N)
if [ -n "$perf_pid" ]; then kill -INT "$perf_pid"; wait "$perf_pid" || true; fi
tick1=$(cpu_ticks)
sleep 0.5
rss_end=$(rss)
fds_end=$(fds)

ls "$logdir"/*.csv 2>/dev/null | sort >"$work/after" || true
newlog=$(comm -13 "$work/before" "$work/after" | head -n1)
records=0
[ -n "$newlog" ] && records=$(wc -l <"$newlog")
clk=$(getconf CLK_TCK)
awk -v t0="$t0" -v t1="$t1" -v w0="$w0" -v w1="$w1" -v k0="$tick0" -v k1="$tick1" -v clk="$clk" \
    -v r0="$rss_start" -v r1="$rss_end" -v f0="$fds_start" -v f1="$fds_end" -v n="$records" \
    -v series="$rss_series" -v load="$(cut -d' ' -f1-3 /proc/loadavg)" 'BEGIN {
  run = (w1 - w0) / 1e9
  printf "live run of %.1f s (load average %s)\n", run, load
  printf "  time to first painted window: %.0f ms\n", (t1 - t0) / 1e6
  printf "  CPU: %.2f %% of one core during the run\n", (k1 - k0) / clk / run * 100
  printf "  resident memory: %.1f MB at start, %.1f MB at the end; every 10 s (MB):", r0 / 1024, r1 / 1024
  m = split(series, s, " "); for (i = 1; i <= m; i++) printf " %.1f", s[i] / 1024; printf "\n"
  printf "  open descriptors: %d at start, %d at the end\n", f0, f1
  printf "  records logged: %d, expected about %.0f (one per 40 ms, 126 per 5.04 s)\n", n, run / 0.04
}'
[ -n "$newlog" ] && rm -f "$newlog"
