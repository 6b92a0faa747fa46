#!/usr/bin/env bash
# Keeps every C++ source in the layout of .clang-format.
#   tools/format.sh          rewrites the files that differ
#   tools/format.sh --check  lists them and fails, changing nothing
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t files < <(git ls-files -co --exclude-standard -- '*.cpp' '*.h' | grep -vE '^build' | while read -r f; do [ -f "$f" ] && echo "$f"; done)
if [ "${1:-}" = "--check" ]; then
  differing=$(clang-format --dry-run "${files[@]}" 2>&1 | grep -oE '^[^:]+:[0-9]+:[0-9]+: (warning|error)' | cut -d: -f1 | sort -u || true)
  if [ -n "$differing" ]; then
    echo "These files differ from .clang-format (run tools/format.sh):" >&2
    echo "$differing" | sed 's/^/  /' >&2
    exit 1
  fi
  exit 0
fi
clang-format -i "${files[@]}"
