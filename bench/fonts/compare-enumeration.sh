#!/usr/bin/env bash
# Times the whole enumeration process against plain fc-list, then prints the list's memory
# and the memory after drawing every face once. Usage: bench/fonts/compare-enumeration.sh [build]
set -euo pipefail
build=${1:-build}
enumerate="$build/bench/fonts/font_enumerate"
[ -x "$enumerate" ] || { echo "build $enumerate first (cmake --build $build --target font_enumerate)"; exit 1; }

fc-list > /dev/null   # warm the caches for both
if command -v hyperfine > /dev/null; then
  hyperfine --warmup 3 --runs 30 -N "fc-list" "$enumerate" 2>/dev/null || hyperfine --warmup 3 --runs 30 "fc-list" "$enumerate"
else
  runs=30
  for cmd in "fc-list" "$enumerate"; do
    start=$(date +%s%N)
    for _ in $(seq $runs); do $cmd > /dev/null; done
    end=$(date +%s%N)
    echo "$cmd: $(( (end - start) / runs / 1000 )) us per run"
  done
fi
"$enumerate" --quiet --draw
