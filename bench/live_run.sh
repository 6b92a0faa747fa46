#!/usr/bin/env bash
# Whole-program figures of a live run: starts the program under its own Xvfb, drives a run with
# xdotool (automatic control, setpoint 50 %, V2 at 30 % as load, noise 10, V4 at 25 %, all four
# traces, "Guardar" down), waits until the trend lists are full (30 s), then measures for a set
# time running and the same time with "Pausa" down. Prints, for each phase, the program's CPU
# beside the X server's, the window flushes per second and resident memory, and each of the
# program's threads with its CPU and context switches a second; then open
# descriptors, records logged against records expected, and the time from start to the first
# painted window. Prints figures only; asserts nothing.
# Usage: bench/live_run.sh [seconds per phase, default 60]
# VASOREL_BUILD=<folder> takes the program from another build folder (default build).
# With PERF_DATA=<file> the running phase is also sampled with `perf record` (Debian's
# linux-perf) into it. Flushes are counted with a perf probe on QBackingStore::flush, as root;
# without one they show as n/a.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${VASOREL_BUILD:-build}
exe=$build/vasorel
[ -x "$exe" ] || { echo "$exe is missing: run ./run or ./test first" >&2; exit 1; }
logdir=$(dirname "$(readlink -f "$exe")")
clock="$build/bench/first_paint"
fill_seconds=32  # 750 samples at one per 40 ms, and a little more

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
probe=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -n "$probe" ] && perf probe -q -d "$probe" 2>/dev/null || true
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
if [ -x "$clock" ]; then
  # Polls the window every 2 ms from inside one process: the start time to within a few ms.
  read -r first_paint app_pid < <("$clock" "$exe" 2>/dev/null)
  clock_name="first_paint"
else
  t0=$(date +%s%N)
  "$exe" >/dev/null 2>&1 &
  app_pid=$!
  until xdotool search --onlyvisible --name "Vasorel - Tanque" >/dev/null 2>&1; do sleep 0.01; done
  wid=$(xdotool search --onlyvisible --name "Vasorel - Tanque" | head -n1)
  # Painted: the window's own grey shows in a corner of the client area.
  until [ "$(import -display "$DISPLAY" -window "$wid" -crop 1x1+1+1 +repage txt:- 2>/dev/null | grep -o '#AEAEAE' | head -n1)" = "#AEAEAE" ]; do
    sleep 0.01
  done
  first_paint=$((($(date +%s%N) - t0) / 1000000))
  clock_name="xdotool and import, up to some 100 ms late"
fi
wid=$(xdotool search --onlyvisible --name "Vasorel - Tanque" | head -n1)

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
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# A probe on the window's flush to the X server, where perf may place one.
qtgui=$(awk '/libQt6Gui\.so/ {print $6; exit}' "/proc/$app_pid/maps")
if [ -n "$qtgui" ] && command -v perf >/dev/null && command -v nm >/dev/null; then
  address=$(nm -D --defined-only "$qtgui" | awk '$3 ~ /^_ZN13QBackingStore5flushERK7QRegionP7QWindowRK6QPoint/ {a = $1} END {print a}')
  if [ -n "$address" ] && perf probe -q -x "$qtgui" --add "vasorel_flush=0x$address" >/dev/null 2>&1; then
    probe="probe_libQt6Gui:vasorel_flush"
  fi
fi

# Every thread of the program: id, name, CPU ticks, context switches (voluntary + not).
threads() {
  local task
  for task in /proc/"$app_pid"/task/*; do
    printf '%s\t%s\t%s\t%s\n' "${task##*/}" "$(tr ' ' '_' <"$task/comm")" \
      "$(awk '{print $14 + $15}' "$task/stat")" \
      "$(awk '/^(non)?voluntary_ctxt_switches/ {n += $2} END {print n}' "$task/status")"
  done 2>/dev/null
}

# Waits the phase's time while counting flushes into $work/$1.flushes.
measure() {
  local name=$1 rss_series=""
  local a0 x0 w0 a1 x1 w1 counter="" flushes="n/a"
  threads >"$work/$name.threads0"
  a0=$(ticks "$app_pid"); x0=$(ticks "$xvfb_pid"); w0=$(date +%s%N)
  if [ -n "$probe" ]; then
    perf record -q -e "$probe" -p "$app_pid" -o "$work/$name.flushes" -- sleep "$seconds" >/dev/null 2>&1 &
    counter=$!
  fi
  for ((s = 0; s < seconds; s += 10)); do
    sleep $((seconds - s < 10 ? seconds - s : 10))
    rss_series="$rss_series $(rss)"
  done
  a1=$(ticks "$app_pid"); x1=$(ticks "$xvfb_pid"); w1=$(date +%s%N)
  threads >"$work/$name.threads1"
  if [ -n "$counter" ]; then
    wait "$counter" || true
    flushes=$(perf script -i "$work/$name.flushes" 2>/dev/null | wc -l)
  fi
  awk -v name="$name" -v a0="$a0" -v a1="$a1" -v x0="$x0" -v x1="$x1" -v w0="$w0" -v w1="$w1" \
      -v clk="$(getconf CLK_TCK)" -v flushes="$flushes" -v series="$rss_series" 'BEGIN {
    run = (w1 - w0) / 1e9
    printf "  %-8s program %5.2f %% of one core, X server %5.2f %%, ", name, (a1 - a0) / clk / run * 100, (x1 - x0) / clk / run * 100
    if (flushes == "n/a") printf "flushes n/a"; else printf "%.1f flushes/s", flushes / run
    printf ", resident MB:"
    m = split(series, s, " "); for (i = 1; i <= m; i++) printf " %.1f", s[i] / 1024; printf "\n"
  }'
  # Per thread: its share of one core and its context switches a second, busiest first.
  awk -F'\t' -v w0="$w0" -v w1="$w1" -v clk="$(getconf CLK_TCK)" '
    NR == FNR { t0[$1] = $3; c0[$1] = $4; next }
    ($1 in t0) {
      run = (w1 - w0) / 1e9
      printf "    %-18s %5.2f %% CPU, %7.1f switches/s\n", $2, ($3 - t0[$1]) / clk / run * 100, ($4 - c0[$1]) / run
    }' "$work/$name.threads0" "$work/$name.threads1" | sort -t'%' -k1,1 -k2 -rn | sort -k2 -rn
}

rss_start=$(rss)
fds_start=$(fds)
click 492 57     # Error x4
click 759 58     # Guardar
slider 243 100   # SP 50 %
slider 392 60    # V2 30 %
slider 42 200    # noise 10
slider 162 200   # V4 25 %
click 491 518    # ACTIVAR CONTROL
w0=$(date +%s%N)
click 116 37     # Activar
echo "filling the trend lists for ${fill_seconds} s, then ${seconds} s running and ${seconds} s paused..." >&2
sleep "$fill_seconds"
perf_pid=""
if [ -n "${PERF_DATA:-}" ]; then
  perf record -F 499 --call-graph dwarf,16384 -e cpu-clock -o "$PERF_DATA" -p "$app_pid" >/dev/null 2>&1 &
  perf_pid=$!
fi
running=$(measure running)
if [ -n "$perf_pid" ]; then kill -INT "$perf_pid"; wait "$perf_pid" || true; fi
click 645 58     # Pausa down
paused=$(measure paused)
click 645 58     # Pausa up
click 116 37     # Detener
w1=$(date +%s%N)
sleep 0.5
rss_end=$(rss)
fds_end=$(fds)

ls "$logdir"/*.csv 2>/dev/null | sort >"$work/after" || true
# The evaluation file written beside the log is not the log.
newlog=$(comm -13 "$work/before" "$work/after" | grep -v -- "-evaluacion\.csv$" | head -n1)
records=0
if [ -n "$newlog" ]; then
  # The stop writes what is left; wait until the file stops growing.
  size=-1
  for _ in $(seq 50); do
    now=$(stat -c %s "$newlog")
    [ "$now" = "$size" ] && break
    size=$now
    sleep 0.2
  done
  records=$(wc -l <"$newlog")
fi
awk -v t="$first_paint" -v clock="$clock_name" -v w0="$w0" -v w1="$w1" -v r0="$rss_start" -v r1="$rss_end" \
    -v f0="$fds_start" -v f1="$fds_end" -v n="$records" -v load="$(cut -d' ' -f1-3 /proc/loadavg)" \
    -v running="$running" -v paused="$paused" 'BEGIN {
  run = (w1 - w0) / 1e9
  printf "live run of %.1f s (load average %s)\n", run, load
  printf "  time to first painted window: %d ms (%s)\n", t, clock
  print running
  print paused
  printf "  resident memory: %.1f MB at start, %.1f MB at the end\n", r0 / 1024, r1 / 1024
  printf "  open descriptors: %d at start, %d at the end\n", f0, f1
  printf "  records logged: %d, expected about %.0f (one per 40 ms, 126 per 5.04 s)\n", n, run / 0.04
}'
[ -n "$newlog" ] && rm -f "$newlog"
