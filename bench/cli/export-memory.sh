#!/usr/bin/env bash
# Peak memory of `glyphwise --export` (wait4's maximum resident set, through bench_spawn) for
# pictures from the usual line up to the largest the export makes, and for one it refuses:
# the refusal must cost no more than the usual line, since the size is known before anything
# is drawn. Each case runs three times; the median is printed, with the picture's size.
#   bench/cli/export-memory.sh [build-dir] [family] [style]
set -euo pipefail
build=${1:-build}
family=${2:-DejaVu Sans}
style=${3:-Book}
program="$build/src/glyphwise"
spawn="$build/bench/tools/bench_spawn"
[ -x "$program" ] && [ -x "$spawn" ] || { echo "build it first: cmake --build $build --target glyphwise bench_spawn"; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export XDG_CONFIG_HOME="$scratch"   # no settings file: the defaults
unset DISPLAY

ws() { printf 'W%.0s' $(seq "$1"); }
cases=(
  "the usual line, 48 pt|--size=48"
  "the usual line, 1000 pt|--size=1000"
  "16 W at 1000 pt (near the widest)|--size=1000|--text=$(ws 16)"
  "300 W at 1000 pt (refused)|--size=1000|--text=$(ws 300)"
)
printf '%-36s %12s  %s\n' "export" "peak memory" "picture"
for entry in "${cases[@]}"; do
  IFS='|' read -r -a fields <<<"$entry"
  name=${fields[0]}
  options=("${fields[@]:1}")
  peaks=()
  for _ in 1 2 3; do
    figures=$("$spawn" "$program" --export "$family" "$style" "${options[@]}" -o "$scratch/out.png" 2>/dev/null || true)
    peaks+=("$(awk '{print $3}' <<<"$figures")")
  done
  median=$(printf '%s\n' "${peaks[@]}" | sort -n | sed -n 2p)
  picture=$( [ -s "$scratch/out.png" ] && file -b "$scratch/out.png" | grep -o '[0-9]* x [0-9]*' || echo "none")
  printf '%-36s %9s KiB  %s\n' "$name" "$median" "$picture"
  rm -f "$scratch/out.png"
done
