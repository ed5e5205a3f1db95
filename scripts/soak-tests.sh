#!/usr/bin/env bash
# Runs the whole suite many rounds over under parallel load, to catch tests that fail at random.
# Usage: scripts/soak-tests.sh [build-dir] [rounds] [load-processes] [long-every]
#   long-every: the tests labelled "long" (a whole user session, about a minute and a half) run
#   in the first round and then in every long-every-th round (default 5; 1: every round; 0:
#   never, for soaking them apart with: ctest -L long); every other test runs in every round.
# Stops at the first failing round and keeps its log.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
rounds=${2:-50}
load=${3:-$(nproc)}
long_every=${4:-5}
[ -d "$dir" ] || { echo "no build tree at $dir: run scripts/build.sh $dir first" >&2; exit 2; }
[[ "$long_every" =~ ^[0-9]+$ ]] || { echo "long-every must be a number of rounds, not \"$long_every\"" >&2; exit 2; }

# Busy processes compete with the tests for the cores, as a loaded CI machine would.
load_pids=()
stop_load() { [ ${#load_pids[@]} -eq 0 ] || kill "${load_pids[@]}" 2>/dev/null || true; }
trap stop_load EXIT
for _ in $(seq "$load"); do
  ( while :; do :; done ) &
  load_pids+=($!)
done

# Whether round n (from 1) takes the long tests too.
with_long() { [ "$long_every" -gt 0 ] && [ $((($1 - 1) % long_every)) -eq 0 ]; }

log=$(mktemp -t glyphwise-soak.XXXXXX)
for round in $(seq "$rounds"); do
  select=(-LE long) what="without the long tests"
  if with_long "$round"; then select=() what="the whole suite"; fi
  if ! ctest --test-dir "$dir" --parallel 8 --timeout 600 --output-on-failure "${select[@]}" >"$log" 2>&1; then
    grep -E 'Failed|\*\*\*' "$log" | head -20
    echo "round $round of $rounds ($what) failed; the log is $log" >&2
    exit 1
  fi
  echo "round $round of $rounds passed ($what)"
done
rm -f "$log"
echo "All $rounds rounds passed."
