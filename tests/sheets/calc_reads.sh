#!/usr/bin/env bash
# Our log, evaluation and results files, written under es-ES and under en-US, opened by
# LibreOffice Calc in the same locale (one headless run per locale, all three files at once) and
# read back from the flat XML it saves: every numeric column a number, a two-bound criterion on
# two lines.
#   calc_reads.sh SHEETFILES SOFFICE EXERCISE CHECKER
set -euo pipefail
sheetfiles=$1 soffice=$2 exercise=$3 checker=$4
command -v "$soffice" >/dev/null || { echo "$soffice is missing: install libreoffice-calc-nogui" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Locale, Calc's language for the import (Windows language id), decimal mark.
for row in "es_ES 3082 ," "en_US 1033 ."; do
  read -r locale language mark <<<"$row"
  files="$scratch/$locale"
  mkdir -p "$files/sheets"
  QT_QPA_PLATFORM=offscreen "$sheetfiles" "$locale" "$exercise" "$files"
  # Separator ';', text in '"', UTF-8 (76), from line 1, the locale's number recognition.
  LC_ALL=C.UTF-8 "$soffice" --headless --norestore "-env:UserInstallation=file://$scratch/profile-$locale" \
    --infilter="CSV:59,34,76,1,,$language" --convert-to fods --outdir "$files/sheets" "$files"/*.csv \
    >"$scratch/soffice-$locale.log" 2>&1 || { cat "$scratch/soffice-$locale.log" >&2; exit 1; }
  /usr/bin/python3 "$checker" "$locale" "$mark" "$files" "$files/sheets"
done
