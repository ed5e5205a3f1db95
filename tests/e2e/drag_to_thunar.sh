#!/usr/bin/env bash
# Drags a picture from a kit window into Thunar's folder view on a private Xvfb, as a person
# would with xdotool, and checks the file Thunar copied from the URI list we offered: name,
# bytes and the folder it landed in.
#   drag_to_thunar.sh DRAG_SOURCE WORK_DIR
set -uo pipefail
e2e_dir=$(cd "$(dirname "$0")" && pwd)
source_program=$1 work=$2
mkdir -p "$work"
T=$(mktemp -d "$work/thunar.XXXXXX")
mkdir -p "$T/home" "$T/drop" "$T/run"
chmod 700 "$T/run"

# A failed run tells what every program said and where the drag stood.
fail() {
  echo "FAIL: $*"
  [ -n "${DISPLAY:-}" ] && {
    echo "--- pointer: $(xdotool getmouselocation 2>&1)"
    echo "--- XdndSelection owner: $(selection_owner)"
    echo "--- windows:"; xwininfo -root -tree 2>&1 | grep -v '^ *$' | head -n 40
  }
  for log in thunar source; do echo "--- $log:"; cat "$T/$log.log" 2>/dev/null; done
  echo "--- drop folder: $(ls -A "$T/drop")"
  echo "--- files the drag wrote: $(cd "$T/run" && find . -path './glyphwise-drops-*' 2>/dev/null)"
  exit 1
}
selection_owner() { /usr/bin/python3 "$e2e_dir/xdnd_selection_owner.py" 2>&1; }

# -noreset: a server whose last client leaves resets and refuses whoever connects meanwhile, and
# a polling xdotool is often that last client, just as a program starts.
coproc XVFB { exec Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp -noreset 2>/dev/null; }
xvfb=$XVFB_PID
pids=()
bus=""
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  # The bus daemon forked away from this shell: wait for it by its process entry.
  if [ -n "$bus" ] && kill "$bus" 2>/dev/null; then
    while kill -0 "$bus" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.1; done
  fi
  kill "$xvfb" 2>/dev/null
  rm -rf "$T"
}
trap cleanup EXIT
read -r number <&"${XVFB[0]}" && [ -n "$number" ] || fail "Xvfb did not start"
export DISPLAY=":$number" HOME="$T/home" XDG_RUNTIME_DIR="$T/run" NO_AT_BRIDGE=1

deadline=$((SECONDS + 90))
in_time() { [ "$SECONDS" -lt "$deadline" ]; }
until_true() {   # until_true WHAT COMMAND...
  local what=$1; shift
  until "$@"; do in_time || fail "$what"; sleep 0.1; done
}

# A session bus of the test's own (killing a dbus-run-session would leave its daemon and Thunar).
dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$T/bus.address" 4>"$T/bus.pid" || fail "no session bus"
bus_ready() { [ -s "$T/bus.address" ] && [ -s "$T/bus.pid" ]; }
until_true "the session bus told neither its address nor its process" bus_ready
bus=$(head -n 1 "$T/bus.pid")
export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$T/bus.address")
thunar "$T/drop" >"$T/thunar.log" 2>&1 &
pids+=($!)
find_thunar() { fm=$(xdotool search --onlyvisible --class thunar 2>/dev/null | head -n 1); [ -n "$fm" ]; }
until_true "Thunar showed no window" find_thunar
xdotool windowmove "$fm" 400 0 windowsize "$fm" 800 600
placed() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$fm")"
  [ "$X $Y $WIDTH $HEIGHT" = "400 0 800 600" ]
}
until_true "Thunar's window did not move beside the drag source" placed

GLYPHWISE_DRAG_TRACE=1 "$source_program" >"$T/source.log" 2>&1 &
pids+=($!)
# Mapped, not only made: a press on a window not yet on the screen goes to the one below.
find_source() { src=$(xdotool search --onlyvisible --name '^drag source$' 2>/dev/null | head -n 1); [ -n "$src" ]; }
until_true "the drag source showed no window" find_source

# The drag image is a window of its own, titled "drag", while the button is held.
owned() { [ -n "$(xdotool search --name '^drag$' 2>/dev/null)" ]; }
fetched() { compgen -G "$T/run/glyphwise-drops-*/drag-*/Glyphwise_image_clip.png" >/dev/null; }

xdotool mousemove 100 50 mousedown 1
until_true "the drag did not start" owned
# Into the empty part of the folder view: Thunar asks for the URI list as the pointer moves.
xdotool mousemove 110 55 mousemove 700 400
until_true "Thunar never asked for the URI list" fetched
xdotool mousemove 702 402
# Thunar refuses until the URI list has come; a release before its next answer drops nothing.
# The drag source tells each step on stderr.
accepted() { [[ "$(grep ': status from ' "$T/source.log" | tail -n 1)" == *": accepted" ]]; }
until_true "Thunar never took the drop" accepted
xdotool mouseup 1
copied() { [ "$(cat "$T/drop/Glyphwise_image_clip.png" 2>/dev/null)" = "picture as image/png" ]; }
until_true "no copy of the picture in the folder: $(ls -A "$T/drop")" copied
[ "$(ls -A "$T/drop")" = "Glyphwise_image_clip.png" ] || fail "other files in the folder: $(ls -A "$T/drop")"
echo "PASS"
