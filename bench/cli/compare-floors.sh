#!/usr/bin/env bash
# The command line against fontconfig's own commands, whole processes in turn, on the font sets
# of bench/setup-fonts.sh: `glyphwise --export` (the sample picture of one face, to PNG) against
# `fc-match` naming the same face, and `glyphwise --list` against `fc-list`. Without a settings
# file (the defaults); the picture goes to /dev/shm, so the disk's own delays stay out of it.
#   bench/cli/compare-floors.sh [build] [runs] [sets...]      (default: build 40 1k 10k)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
runs=${2:-40}
shift 2 || shift $#
sets=("$@")
[ ${#sets[@]} -gt 0 ] || sets=(1k 10k)
glyphwise="$build/src/glyphwise"
spawn="$build/bench/tools/bench_spawn"
[ -x "$glyphwise" ] && [ -x "$spawn" ] \
  || { echo "build them first: cmake --build $build --target glyphwise bench_spawn"; exit 1; }
scratch=$(mktemp -d /dev/shm/glyphwise-floors.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

for set in "${sets[@]}"; do
  conf=$("$here/font-set.sh" "$set")
  echo "== $set faces ($(FONTCONFIG_FILE=$conf fc-list | wc -l) fontconfig entries), load $(cut -d' ' -f1-3 /proc/loadavg)"
  "$here/interleave.py" --spawn "$spawn" --runs "$runs" --env "FONTCONFIG_FILE=$conf" \
    --env "XDG_CONFIG_HOME=$scratch" \
    "fc-match=fc-match 'DejaVu Sans:style=Book'" \
    "export=$glyphwise --export 'DejaVu Sans' Book -o $scratch/sample.png"
  "$here/interleave.py" --spawn "$spawn" --runs "$runs" --env "FONTCONFIG_FILE=$conf" \
    --env "XDG_CONFIG_HOME=$scratch" "fc-list=fc-list" "list=$glyphwise --list"
done
