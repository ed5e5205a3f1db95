#!/usr/bin/env bash
# Runs the whole suite many rounds over under parallel load, to catch tests that fail at random.
# Usage: scripts/soak-tests.sh [build-dir] [rounds] [load-processes]
# Stops at the first failing round and keeps its log.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
rounds=${2:-50}
load=${3:-$(nproc)}
[ -d "$dir" ] || { echo "no build tree at $dir: run scripts/build.sh $dir first" >&2; exit 2; }

# Busy processes compete with the tests for the cores, as a loaded CI machine would.
load_pids=()
stop_load() { [ ${#load_pids[@]} -eq 0 ] || kill "${load_pids[@]}" 2>/dev/null || true; }
trap stop_load EXIT
for _ in $(seq "$load"); do
  ( while :; do :; done ) &
  load_pids+=($!)
done

log=$(mktemp -t glyphwise-soak.XXXXXX)
for round in $(seq "$rounds"); do
  if ! ctest --test-dir "$dir" --parallel 8 --timeout 600 --output-on-failure >"$log" 2>&1; then
    grep -E 'Failed|\*\*\*' "$log" | head -20
    echo "round $round of $rounds failed; the log is $log" >&2
    exit 1
  fi
  echo "round $round of $rounds passed"
done
rm -f "$log"
echo "All $rounds rounds passed."
