#!/usr/bin/env bash
# Lists every face as a whole process (both of the program's lists, as at start) against
# plain fc-list, runs interleaved, on the font sets of bench/setup-fonts.sh; then the list's
# memory. Usage: bench/fonts/compare-enumeration.sh [build] [sets...]   (sets: 1k 10k)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
shift || true
sets=("${@:-1k}")
[ $# -gt 0 ] || sets=(1k 10k)
enumerate="$build/bench/fonts/font_enumerate"
spawn="$build/bench/tools/bench_spawn"
[ -x "$enumerate" ] && [ -x "$spawn" ] \
  || { echo "build them first: cmake --build $build --target font_enumerate bench_spawn"; exit 1; }

for set in "${sets[@]}"; do
  conf=$("$here/font-set.sh" "$set")
  echo "== $set faces ($(FONTCONFIG_FILE=$conf fc-list | wc -l) fontconfig entries)"
  "$here/interleave.py" --spawn "$spawn" --runs 40 --env "FONTCONFIG_FILE=$conf" \
    "fc-list=fc-list" "font_enumerate=$enumerate"
  FONTCONFIG_FILE=$conf "$enumerate" --quiet --stats
done
