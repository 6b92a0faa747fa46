#!/usr/bin/env bash
# Builds the Debian package into a scratch folder and checks what it would install.
#   package_contents.sh CPACK CPACK_CONFIG APP_ID EXERCISES_DIR
set -euo pipefail
cpack=$1 config=$2 id=$3 exercises=$4

for tool in dpkg-deb dpkg-shlibdeps identify; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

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
expected=(usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml)
sizes=(16 24 32 48 64 128 256)
for size in "${sizes[@]}"; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$id.png")
done
shopt -s nullglob
exercise_files=("$exercises"/*.toml)
shopt -u nullglob
[ ${#exercise_files[@]} -gt 0 ] || fail "no exercise in $exercises"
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
grep -qx "Exec=vasorel" "$entry" || fail "Exec is not the bare program"
grep -qx "Icon=$id" "$entry" || fail "Icon is not $id"
grep -qF "<id>$id</id>" "$metainfo" || fail "the metainfo id is not $id"
grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
  fail "the metainfo does not launch $id.desktop"

[ "$failures" -eq 0 ] || exit 1
echo "the package holds the program, its desktop entry, ${#sizes[@]} icons, the metainfo and ${#exercise_files[@]} exercises"
