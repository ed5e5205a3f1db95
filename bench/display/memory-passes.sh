#!/usr/bin/env bash
# Resident and peak memory of the program at its first frame, then after each wheel pass
# through the whole list (every face drawn once per pass), on a private Xvfb with the font sets
# of bench/setup-fonts.sh: slow passes (each notch once the screen answered the last), then
# fast ones (bursts of ten notches 1 ms apart). Each pass reports its own peak.
# Usage: bench/display/memory-passes.sh [build] [passes] [sets...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
passes=${2:-3}
shift 2 || shift $# || true
sets=("$@")
[ ${#sets[@]} -gt 0 ] || sets=(1k 10k)
tool="$build/bench/display/first_frame"
[ -x "$tool" ] || { echo "build it first: cmake --build $build --target first_frame glyphwise"; exit 1; }
for set in "${sets[@]}"; do
  for speed in slow fast; do
    echo "== $set faces, $speed passes"
    flags=()
    [ "$speed" = slow ] || flags=(--fast)
    FONTCONFIG_FILE=$("$here/font-set.sh" "$set") "$tool" --area 240,150,520,280 --passes "$passes" \
      "${flags[@]}" -- "$build/src/glyphwise"
  done
done
