#!/usr/bin/env bash
# Start-up notification on a private Xvfb: launched with DESKTOP_STARTUP_ID as a launcher sets
# it, Glyphwise sends "remove" with that id from its main window once the window is drawn.
#   startup_notification.sh PROGRAM STARTUP_LISTENER FONTS_CONF WORK_DIR
set -uo pipefail
program=$1 listener=$2 fonts_conf=$3 work=$4
mkdir -p "$work"
config=$(mktemp -d "$work/config.XXXXXX")
fail() { echo "FAIL: $*"; exit 1; }

# -noreset: a server whose last client leaves resets and refuses whoever connects meanwhile.
coproc XVFB { exec Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp -noreset 2>/dev/null; }
xvfb=$XVFB_PID app="" listening=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null
  [ -n "$listening" ] && kill "$listening" 2>/dev/null
  kill "$xvfb" 2>/dev/null
  rm -rf "$config"
}
trap cleanup EXIT
read -r number <&"${XVFB[0]}" && [ -n "$number" ] || fail "Xvfb did not start"
export DISPLAY=":$number"

coproc LISTENER { exec "$listener"; }
listening=$LISTENER_PID
read -r -t 60 ready <&"${LISTENER[0]}" && [ "$ready" = ready ] || fail "the listener did not start"

# An id with a space, a quote and a backslash: the message must quote it.
id='glyphwise-e2e-42 "x"\y_TIME0'
DESKTOP_STARTUP_ID="$id" FONTCONFIG_FILE="$fonts_conf" XDG_CONFIG_HOME="$config" "$program" \
  >"$work/stdout.txt" 2>"$work/stderr.txt" &
app=$!

read -r -t 60 sender message <&"${LISTENER[0]}" || fail "no start-up message came"
expected='remove: ID="glyphwise-e2e-42 \"x\"\\y_TIME0"'
[ "$message" = "$expected" ] || fail "the message was [$message], expected [$expected]"

# From the main window, which is on the screen by then.
window=$(xdotool search --onlyvisible --name '^Glyphwise v0\.561$' 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "no visible main window when the remove came"
[ "$sender" = "$window" ] || fail "the message came from window $sender, the main window is $window"
echo "PASS"
