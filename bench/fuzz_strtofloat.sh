#!/usr/bin/env bash
# Fuzzes the strict number parse against its reference grammar for a given time (default 300 s)
# and prints how many inputs ran without a crash or a disagreement.
# Usage: bench/fuzz_strtofloat.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DVASOREL_FUZZ=ON >/dev/null
cmake --build build-fuzz >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# New inputs go to a scratch corpus; the committed seeds are only read.
if build-fuzz/fuzz/fuzz_strtofloat -max_total_time="$seconds" -max_len=128 -print_final_stats=1 \
     -artifact_prefix="$work/" "$work" fuzz/corpus/strtofloat >"$work/log" 2>&1; then
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/log" | grep -o '[0-9]*$')
  echo "fuzz_strtofloat: $runs inputs in $seconds s, no crash and no disagreement with the reference grammar"
else
  tail -n 30 "$work/log"
  mkdir -p build-fuzz/artifacts && cp "$work"/crash-* build-fuzz/artifacts/ 2>/dev/null || true
  echo "fuzz_strtofloat: FAILED; the input is kept in build-fuzz/artifacts/" >&2
  exit 1
fi
