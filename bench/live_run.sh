#!/usr/bin/env bash
# Whole-program figures of a live run, each beside the anchor (bench/anchor: the least a 25 Hz
# scrolling chart costs in Qt Widgets) measured in the same run: one Xvfb with two screens, the
# program on the first and the anchor on the second, both running the whole time, every figure
# taken over the same seconds for both.
#
# The program is driven with xdotool as a new user would try the heaviest view: automatic control,
# setpoint 50 %, V2 at 30 % as load, noise 10, V4 at 25 %, all four traces, "Guardar" down. After
# the trend lists fill (32 s) it measures, each for the same time:
#   console    the console alone at ×1
#   history1   with the history window open (Ctrl+H), about a minute into the run
#   x20        at ×20 (F8 four times) with the history window open
#   then runs at ×20 until the run holds the long figure's simulated minutes (default 60: some
#   three wall minutes), goes back to ×1 (F7 four times) and measures
#   historyN   with the history window open, N minutes into the run
#   tools      with every tool window open (F2 to F6 besides the history window)
#   paused     "Pausa" down, the tool windows still open
# For each: the program's CPU, the anchor's, their ratio, the X server's, resident memory of both
# and the program's threads with their CPU and context switches a second. Then the time to the
# first painted window of each (the median of five starts, bench/first_paint), and the table of
# ratios with the goals. Prints figures only; asserts nothing.
# Usage: bench/live_run.sh [seconds per phase, default 20] [simulated minutes of the long figure, default 60]
# VASOREL_BUILD=<folder> takes the programs from another build folder (default build).
# With PERF_DATA=<file> the console phase is also sampled with `perf record` (Debian's linux-perf)
# into it (PERF_PHASE=<name> samples another phase, PERF_FREQ=<Hz> at another rate than 499).
# Flushes are counted with a perf probe on
# QBackingStore::flush, as root; without one they show as n/a.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
long_minutes=${2:-60}
build=${VASOREL_BUILD:-build}
exe=$build/vasorel
anchor=$build/bench/anchor
clock=$build/bench/first_paint
for need in "$exe" "$anchor" "$clock"; do
  [ -x "$need" ] || { echo "$need is missing: build with -DVASOREL_BENCH=ON first" >&2; exit 1; }
done
logdir=$(dirname "$(readlink -f "$exe")")
fill_seconds=32  # 750 samples at one per 40 ms, and a little more
anchor_title="Ancla - Vasorel - Tanque"

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
anchor_pid=""
probe=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$anchor_pid" ] && kill "$anchor_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -n "$probe" ] && perf probe -q -d "$probe" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 2560x1440x24 -screen 1 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
display=":$(head -n1 "$work/display")"
export QT_QPA_PLATFORM=xcb

# Five starts each, alternating; the median is the figure and the last start stays running.
median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
# A start whose window never showed (first_paint printed nothing) is tried again, twice at most.
# Usage: start <name for the messages> <first_paint's arguments...>
start() {
  local name=$1 attempt
  shift
  for attempt in 1 2 3; do
    if read -r ms pid < <("$clock" "$@" 2>/dev/null); then return 0; fi
    echo "a start of the $name showed no window; trying again" >&2
  done
  echo "the $name never showed its window" >&2
  exit 1
}
for i in 1 2 3 4 5; do
  DISPLAY="$display.1" start anchor --title "$anchor_title" "$anchor" "$anchor_title"
  echo "$ms" >>"$work/anchor.paint"
  if [ "$i" -lt 5 ]; then kill "$pid"; wait "$pid" 2>/dev/null || true; else anchor_pid=$pid; fi
  DISPLAY="$display.0" start program "$exe"
  echo "$ms" >>"$work/app.paint"
  if [ "$i" -lt 5 ]; then
    kill "$pid"
    while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
  else
    app_pid=$pid
  fi
done
anchor_paint=$(median <"$work/anchor.paint")
app_paint=$(median <"$work/app.paint")
export DISPLAY="$display.0"
# The window may be painted a moment before the X server tells it mapped: ask again for a while.
wid=""
for _ in $(seq 100); do
  wid=$(xdotool search --onlyvisible --name "^Vasorel - Tanque$" 2>/dev/null | head -n1 || true)
  [ -n "$wid" ] && break
  sleep 0.05
done
[ -n "$wid" ] || { echo "the program's window did not show" >&2; exit 1; }

click() { xdotool mousemove --window "$wid" "$1" "$2" click 1; sleep 0.2; }
# Slider at column x: focus it, go to the bottom (0), then `steps` half-steps up.
slider() {
  click "$1" 629
  xdotool key --window "$wid" End
  xdotool key --window "$wid" --repeat "$2" --delay 5 Up
  sleep 0.2
}
# A key of the console's: the console takes the focus first (without a window manager a key sent
# to a window without the focus fires no shortcut).
key() {
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  xdotool key --delay 150 "$@"
  sleep 0.5
}
rss() { awk '/VmRSS/ {print $2}' "/proc/$1/status"; }
# CPU time of a process in ns from each thread's schedstat (the stat file's ticks are 10 ms, too
# coarse for the anchor's 1 %): "thread ns" lines, joined between two moments by cpu_between.
cpu_ns() {
  local task
  for task in /proc/"$1"/task/*; do echo "${task##*/} $(cut -d' ' -f1 "$task/schedstat")"; done 2>/dev/null
}
# Threads alive at both moments count their difference, threads born since count whole.
cpu_between() { awk 'NR == FNR { t0[$1] = $2; next } { n += $2 - ($1 in t0 ? t0[$1] : 0) } END { printf "%d", n }' "$1" "$2"; }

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

# Measures one phase of $seconds: prints its lines and leaves "name app anchor x rss anchor_rss"
# in $work/figures.
measure() {
  local name=$1 perf_pid="" counter="" flushes="n/a"
  local a0 n0 x0 w0 a1 n1 x1 w1
  threads >"$work/$name.threads0"
  if [ -n "${PERF_DATA:-}" ] && [ "${PERF_PHASE:-console}" = "$name" ]; then
    perf record -F "${PERF_FREQ:-499}" --call-graph dwarf,16384 -e cpu-clock -o "$PERF_DATA" -p "$app_pid" >/dev/null 2>&1 &
    perf_pid=$!
  fi
  if [ -n "$probe" ]; then
    perf record -q -e "$probe" -p "$app_pid" -o "$work/$name.flushes" -- sleep "$seconds" >/dev/null 2>&1 &
    counter=$!
  fi
  cpu_ns "$app_pid" >"$work/$name.a0"; cpu_ns "$anchor_pid" >"$work/$name.n0"; cpu_ns "$xvfb_pid" >"$work/$name.x0"
  w0=$(date +%s%N)
  sleep "$seconds"
  cpu_ns "$app_pid" >"$work/$name.a1"; cpu_ns "$anchor_pid" >"$work/$name.n1"; cpu_ns "$xvfb_pid" >"$work/$name.x1"
  w1=$(date +%s%N)
  a0=0; a1=$(cpu_between "$work/$name.a0" "$work/$name.a1")
  n0=0; n1=$(cpu_between "$work/$name.n0" "$work/$name.n1")
  x0=0; x1=$(cpu_between "$work/$name.x0" "$work/$name.x1")
  threads >"$work/$name.threads1"
  if [ -n "$perf_pid" ]; then kill -INT "$perf_pid"; wait "$perf_pid" || true; fi
  if [ -n "$counter" ]; then
    wait "$counter" || true
    flushes=$(perf script -i "$work/$name.flushes" 2>/dev/null | wc -l)
  fi
  awk -v name="$name" -v a0="$a0" -v a1="$a1" -v n0="$n0" -v n1="$n1" -v x0="$x0" -v x1="$x1" -v w0="$w0" \
      -v w1="$w1" -v flushes="$flushes" -v rss="$(rss "$app_pid")" \
      -v arss="$(rss "$anchor_pid")" -v out="$work/figures" 'BEGIN {
    run = (w1 - w0) / 1e9
    app = (a1 - a0) / 1e9 / run * 100; anchor = (n1 - n0) / 1e9 / run * 100; x = (x1 - x0) / 1e9 / run * 100
    printf "  %-9s program %5.2f %% of one core, anchor %5.2f %% (%.2f x), X server %5.2f %%, ", name, app, anchor, app / anchor, x
    if (flushes == "n/a") printf "flushes n/a"; else printf "%.1f flushes/s", flushes / run
    printf ", resident %.1f MB (anchor %.1f MB)\n", rss / 1024, arss / 1024
    printf "%s %.4f %.4f %.4f %d %d\n", name, app, anchor, x, rss, arss >> out
  }'
  # Per thread: its share of one core and its context switches a second, busiest first.
  awk -F'\t' -v w0="$w0" -v w1="$w1" -v clk="$(getconf CLK_TCK)" '
    NR == FNR { t0[$1] = $3; c0[$1] = $4; next }
    ($1 in t0) {
      run = (w1 - w0) / 1e9
      printf "    %-18s %5.2f %% CPU, %7.1f switches/s\n", $2, ($3 - t0[$1]) / clk / run * 100, ($4 - c0[$1]) / run
    }' "$work/$name.threads0" "$work/$name.threads1" | sort -k2 -rn
}

# Records in the run's log so far: one a refresh, 25 a simulated second (written every 126).
ls "$logdir"/*.csv 2>/dev/null | sort >"$work/before" || true
newlog=""
find_log() {
  ls "$logdir"/*.csv 2>/dev/null | sort >"$work/after" || true
  # The newest of the new logs: the one this run writes.
  newlog=$(comm -13 "$work/before" "$work/after" | grep -v -- "-evaluacion\.csv$" | xargs -r ls -t | head -n1 || true)
}
records() { if [ -n "$newlog" ]; then wc -l <"$newlog"; else echo 0; fi; }

rss_start=$(rss "$app_pid")
click 492 57     # Error x4
click 759 58     # Guardar
slider 243 100   # SP 50 %
slider 392 60    # V2 30 %
slider 42 200    # noise 10
slider 162 200   # V4 25 %
click 491 518    # ACTIVAR CONTROL
w0=$(date +%s%N)
click 116 37     # Activar
echo "filling the trend lists for ${fill_seconds} s, then phases of ${seconds} s; ${long_minutes} simulated minutes at x20 in between..." >&2
sleep "$fill_seconds"
find_log
{
  measure console
  key ctrl+h
  measure history1
  key F8 F8 F8 F8
  measure x20
  # The run goes on at ×20 until it holds the long figure's minutes.
  target=$((long_minutes * 60 * 25))
  t_long=$(date +%s)
  while [ "$(records)" -lt "$target" ] && [ $(($(date +%s) - t_long)) -lt $((long_minutes * 6 + 60)) ]; do sleep 2; done
  echo "  at x20 for $(($(date +%s) - t_long)) s of wall time: $(records) records logged" >&2
  key F7 F7 F7 F7
  measure "history$long_minutes"
  # The other tool windows opened beside the history window.
  key F2 F3 F4 F5 F6
  measure tools
  click 645 58     # Pausa down
  measure paused
  click 645 58     # Pausa up
} >"$work/phases"
click 116 37     # Detener
w1=$(date +%s%N)
sleep 0.5
rss_end=$(rss "$app_pid")
# The stop writes what is left; wait until the file stops growing.
size=-1
for _ in $(seq 50); do
  now=$(records)
  [ "$now" = "$size" ] && break
  size=$now
  sleep 0.2
done

awk -v w0="$w0" -v w1="$w1" -v n="$(records)" -v load="$(cut -d' ' -f1-3 /proc/loadavg)" \
    -v r0="$rss_start" -v r1="$rss_end" 'BEGIN {
  printf "live run of %.1f s (load average %s), %d records logged (%.1f simulated minutes)\n", (w1 - w0) / 1e9, load, n, n / 1500
  printf "  program resident memory: %.1f MB at start, %.1f MB at the end\n", r0 / 1024, r1 / 1024
}'
cat "$work/phases"
awk -v ap="$anchor_paint" -v pp="$app_paint" -v long="history$long_minutes" -v lm="$long_minutes" '
  { app[$1] = $2; anchor[$1] = $3; rss[$1] = $5; arss[$1] = $6; sum += $3; n++ }
  # The anchor does the same in every phase: its mean over the run steadies the ratio against a
  # shared machine, next to the ratio to its own seconds.
  function row(what, name, goal) {
    printf "| %-44s | %6.2f %% | %6.2f %% | %5.2f x | %5.2f x | %s |\n", what, anchor[name], app[name], app[name] / anchor[name], app[name] / mean, goal
  }
  END {
    mean = sum / n
    print ""
    printf "anchor: %.2f %% of a core on average over the %d phases\n", mean, n
    print "| figure                                       |   anchor |  program |   ratio | to mean | goal |"
    print "|----------------------------------------------|----------|----------|---------|---------|------|"
    row("heaviest console view, x1", "console", "<= 2 x")
    row("every tool window open, x1", "tools", "<= 3 x")
    row("x20 with the history window open", "x20", "<= 4 x")
    row("history window open, x1, at 1 min", "history1", "-")
    row(sprintf("history window open, x1, at %d min", lm), long, "-")
    printf "| %-44s |          | %+6.1f %% | %+6.1f %% |         | within 10 %% |\n", sprintf("cost at %d min against 1 min", lm), (app[long] / app["history1"] - 1) * 100, (app[long] / anchor[long] / (app["history1"] / anchor["history1"]) - 1) * 100
    printf "| %-44s | %5d ms | %5d ms | %5.2f x |         | <= 2 x |\n", "first painted window (median of 5)", ap, pp, pp / ap
    printf "| %-44s | %5.1f MB | %5.1f MB | %5.2f x |         | <= 2 x |\n", "resident memory at 1 min", arss["history1"] / 1024, rss["history1"] / 1024, rss["history1"] / arss["history1"]
    printf "| %-44s | %5.1f MB | %5.1f MB | %5.2f x |         | flat |\n", sprintf("resident memory at %d min", lm), arss[long] / 1024, rss[long] / 1024, rss[long] / arss[long]
  }' "$work/figures"
if [ -n "$newlog" ]; then rm -f "$newlog" "${newlog%.csv}-evaluacion.csv"; fi
