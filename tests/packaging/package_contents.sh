#!/usr/bin/env bash
# Builds the Debian package into a scratch folder, checks what it would install, and runs the
# program installed from it into a scratch root (dpkg-deb -x: the system is not touched) on an
# Xvfb of its own, as root runs it: an exercise and a log given as arguments open in their
# windows, and the logs go to the user's documents, never beside the installed program.
#   package_contents.sh CPACK CPACK_CONFIG APP_ID EXERCISES_DIR
set -euo pipefail
cpack=$1 config=$2 id=$3 exercises=$4

for tool in dpkg-deb dpkg-shlibdeps identify update-mime-database update-desktop-database gio Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done

scratch=$(mktemp -d)
xvfb_pid=
program_pid=
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

if ! "$cpack" --config "$config" -G DEB -B "$scratch" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  exit 1
fi
debs=("$scratch"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "expected one .deb, got: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}
echo "package: $(basename "$deb")"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

listing=$(dpkg-deb -c "$deb")
mode_of() { awk -v p="./$1" '$6 == p { print $1 }' <<<"$listing"; }

[ "$(mode_of usr/bin/vasorel)" = "-rwxr-xr-x" ] || fail "usr/bin/vasorel missing or not executable"
expected=(usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml usr/share/mime/packages/$id.xml)
sizes=(16 24 32 48 64 128 256)
for size in "${sizes[@]}"; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
done
shopt -s nullglob
exercise_files=("$exercises"/*.ejercicio.toml)
shopt -u nullglob
[ ${#exercise_files[@]} -gt 0 ] || fail "no exercise named *.ejercicio.toml in $exercises"
for exercise in "${exercise_files[@]}"; do
  expected+=("usr/share/vasorel/ejercicios/$(basename "$exercise")")
done
for file in "${expected[@]}"; do
  [ "$(mode_of "$file")" = "-rw-r--r--" ] || fail "$file missing or not a plain readable file"
done
# Nothing else: no static library, header or test binary slips in.
extra=$(awk '$1 !~ /^d/ { print $6 }' <<<"$listing" | sed 's|^\./||' |
        grep -vxF -f <(printf '%s\n' usr/bin/vasorel "${expected[@]}") || true)
[ -z "$extra" ] || fail "unexpected files: $extra"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
names=$(sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends")
for dep in fonts-wine qt6-qpa-plugins qt6-translations-l10n libqt6widgets6 libqt6gui6 libqt6core6 libc6 libstdc++6; do
  grep -qxF "$dep" <<<"$names" || fail "Depends lacks $dep"
done

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
for size in "${sizes[@]}"; do
  png="$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
  got=$(identify -format '%m %wx%h %[channels]' "$png" 2>&1) || got="unreadable: $got"
  [[ "$got" == "PNG ${size}x${size} srgba"* ]] || fail "$png is $got, not a ${size}x${size} PNG with alpha"
done
# One id ties the menu entry, its icon and the software centre's page together.
entry="$root/usr/share/applications/$id.desktop"
metainfo="$root/usr/share/metainfo/$id.metainfo.xml"
grep -qx "Exec=vasorel %f" "$entry" || fail "Exec does not pass the file: $(grep ^Exec= "$entry")"
# A menu hides an entry whose TryExec names no program on disk: it must be the installed program.
try_exec=$(sed -n 's/^TryExec=//p' "$entry")
[ -x "$root/usr/bin/$try_exec" ] || fail "TryExec «$try_exec» is not the installed program usr/bin/vasorel"
grep -qx "MimeType=application/x-vasorel-ejercicio;text/csv;" "$entry" || fail "MimeType lacks the exercises or the logs"
grep -qx "Categories=Education;Engineering;" "$entry" || fail "Categories is not Education with Engineering"
grep -qx "Icon=$id" "$entry" || fail "Icon is not $id"
grep -qF "<id>$id</id>" "$metainfo" || fail "the metainfo id is not $id"
grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "the metainfo does not launch $id.desktop"

recommends=$(dpkg-deb -f "$deb" Recommends)
for dep in shared-mime-info desktop-file-utils; do
  grep -qF "$dep" <<<"$recommends" || fail "Recommends lacks $dep, whose trigger updates its database"
done

# The desktop's databases, as the triggers of shared-mime-info and desktop-file-utils make them.
update-mime-database "$root/usr/share/mime"
update-desktop-database "$root/usr/share/applications"
grep -qx "application/x-vasorel-ejercicio=$id.desktop;" "$root/usr/share/applications/mimeinfo.cache" ||
  fail "the desktop database does not open exercises with $id.desktop"
grep -qx "text/csv=$id.desktop;" "$root/usr/share/applications/mimeinfo.cache" ||
  fail "the desktop database does not offer $id.desktop for logs"
data="$root/usr/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
type_of() { XDG_DATA_DIRS="$data" gio info -a standard::content-type "$1" | sed -n 's/^ *standard::content-type: //p'; }
shipped="$root/usr/share/vasorel/ejercicios/$(basename "${exercise_files[0]}")"
[ "$(type_of "$shipped")" = application/x-vasorel-ejercicio ] || fail "$shipped is of type $(type_of "$shipped")"
printf 'titulo = "x"\nduracion_s = 1\n' >"$scratch/otro.toml"
[ "$(type_of "$scratch/otro.toml")" = application/toml ] || fail "a plain .toml became $(type_of "$scratch/otro.toml")"

# The installed program, started as the desktop starts it, on a display of its own.
Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp -noreset >"$scratch/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 1 80); do [ -s "$scratch/display" ] && break; sleep 0.25; done
number=$(head -1 "$scratch/display")
[ -n "$number" ] || { fail "Xvfb did not start"; exit 1; }
home="$scratch/home"
mkdir -p "$home"
run_env=(env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY DISPLAY=":$number" HOME="$home" XDG_CONFIG_HOME="$home/.config"
         XDG_DATA_DIRS="$data")
x() { "${run_env[@]}" xdotool "$@"; }
count_windows() { x search --onlyvisible --name "$1" 2>/dev/null | wc -l; }
# The first visible window so titled, waited for up to 20 s; nothing when none came.
wait_window() {
  local found
  for _ in $(seq 1 80); do
    found=$(x search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
    [ -n "$found" ] && { echo "$found"; return 0; }
    sleep 0.25
  done
  return 0
}

start_program() {
  (cd "$scratch" && exec "${run_env[@]}" "$root/usr/bin/vasorel" "$@") >"$scratch/program.log" 2>&1 &
  program_pid=$!
}
stop_program() {
  kill "$program_pid" 2>/dev/null
  wait "$program_pid" 2>/dev/null || true
  program_pid=
}

# A log given as an argument opens in the history window.
log="$scratch/240315140509.csv"
for i in $(seq 0 99); do printf '2024-03-15;14:05:%02d.%03d;50.0;48.7;62.5\n' $((10 + i / 25)) $((i % 25 * 40)); done >"$log"
start_program "$log"
[ -n "$(wait_window '^Historial - Vasorel - Tanque$')" ] || fail "the log given as an argument opened no history window"
sleep 0.5
[ "$(count_windows '^Vasorel - Tanque$')" -eq 1 ] || fail "opening the log showed an error box: $(cat "$scratch/program.log")"
stop_program

# An exercise given as an argument opens in its panel; started (Alt+Z) at x20 (F8 four times) as
# root, its log, evaluation and results go to the documents folder and nothing beside the program.
start_program "$shipped"
panel=$(wait_window '^Ejercicio - Vasorel - Tanque$')
if [ -z "$panel" ]; then
  fail "the exercise given as an argument opened no exercise panel"
else
  [ "$(count_windows '^Vasorel - Tanque$')" -eq 1 ] || fail "opening the exercise showed an error box"
  x windowfocus "$panel" && x key alt+z && sleep 0.5 && x key F8 F8 F8 F8
  documents="$home/Documents/Vasorel"
  for _ in $(seq 1 60); do
    [ -n "$(find "$documents" -name '*-ejercicio.csv' 2>/dev/null)" ] && break
    sleep 0.5
  done
  results=$(find "$documents" -name '*-ejercicio.csv' 2>/dev/null | head -1)
  [ -n "$results" ] || fail "the exercise wrote no results into $documents (uid $(id -u))"
  [ -n "$(find "$documents" -name '*-evaluacion.csv' 2>/dev/null)" ] || fail "no evaluation file in $documents"
  [ "$(ls -A "$root/usr/bin")" = vasorel ] || fail "the program wrote beside itself: $(ls -A "$root/usr/bin")"
  [ -n "$results" ] && echo "results: $(head -1 "$results")"
fi
stop_program

[ "$failures" -eq 0 ] || exit 1
echo "the package holds the program, its desktop entry, ${#sizes[@]} icons, the metainfo and ${#exercise_files[@]} exercises; installed, it opens an exercise and a log and writes its logs to the documents"
