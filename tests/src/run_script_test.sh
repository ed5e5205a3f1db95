#!/usr/bin/env bash
# scripts/run.sh on a machine without a display, with a program that fails before it opens a
# window: the script must fail too and show what the program wrote to standard error.
#   run_script_test.sh RUN_SCRIPT WORK_DIR
set -uo pipefail
run_script=$1 work=$2
mkdir -p "$work"
tree=$(mktemp -d "$work/run.XXXXXX")
trap 'rm -rf "$tree"' EXIT

# A copy of the script in a tree of its own, where installing and building do nothing.
mkdir -p "$tree/scripts" "$tree/build/src"
cp "$run_script" "$tree/scripts/run.sh"
printf '#!/bin/sh\nexit 0\n' > "$tree/scripts/install-deps.sh"
printf '#!/bin/sh\nexit 0\n' > "$tree/scripts/build.sh"
printf '#!/bin/sh\necho "cannot open the display connection" >&2\nexit 3\n' > "$tree/build/src/glyphwise"
chmod +x "$tree/scripts/"*.sh "$tree/build/src/glyphwise"

env -u DISPLAY "$tree/scripts/run.sh" >"$tree/stdout.txt" 2>"$tree/stderr.txt"
status=$?
if [ "$status" -eq 0 ]; then
  echo "FAIL: run.sh exited 0 although the program opened no window"
  exit 1
fi
if ! grep -q "cannot open the display connection" "$tree/stderr.txt"; then
  echo "FAIL: run.sh did not show the program's standard error:"
  cat "$tree/stdout.txt" "$tree/stderr.txt"
  exit 1
fi
echo "ok: run.sh exited $status and showed the program's standard error"
