#!/usr/bin/env bash
# Installs what is missing, builds and starts Glyphwise. Without a display it starts the program
# on a private Xvfb, saves a screenshot of its window to build/glyphwise-screenshot.png, and quits it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
program=build/src/glyphwise

if [ -n "${DISPLAY:-}" ]; then
  exec "$program"
fi

screenshot=build/glyphwise-screenshot.png
number=$((90 + RANDOM % 400))
while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do number=$((number + 1)); done
Xvfb ":$number" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
export DISPLAY=":$number"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

echo "No display: running Glyphwise on the private display $DISPLAY"
errors=$(mktemp)
trap 'kill "$xvfb" 2>/dev/null || true; rm -f "$errors"' EXIT
"$program" 2>"$errors" &
app=$!
window=""
for _ in $(seq 100); do
  kill -0 "$app" 2>/dev/null || break
  window=$(xdotool search --name '^Glyphwise' 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  sleep 0.1
done

if [ -z "$window" ]; then
  status=0
  kill -0 "$app" 2>/dev/null && kill "$app" 2>/dev/null
  wait "$app" || status=$?
  echo "Glyphwise opened no window (exit status $status). Its standard error:" >&2
  cat "$errors" >&2
  exit 1
fi

sleep 1   # let the first frame arrive
import -window root "$screenshot"
echo "Screenshot of the window: $screenshot"
# Quit as a user would (Ctrl+Q); stop it the hard way only if it does not listen.
xdotool windowfocus --sync "$window" key ctrl+q 2>/dev/null || true
for _ in $(seq 50); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill "$app" 2>/dev/null || true
status=0
wait "$app" || status=$?
cat "$errors" >&2
exit "$status"
