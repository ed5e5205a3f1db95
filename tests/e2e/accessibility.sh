#!/usr/bin/env bash
# Starts Glyphwise on a private Xvfb inside a session bus of its own with the accessibility bus
# (at-spi2-core) running, and lets an assistive tool (accessibility_check.py, through pyatspi)
# read and drive it: the frame, the menus, the fields, the list's rows, an action's effect on
# the pixels and the "Info" report.
#   accessibility.sh PROGRAM FONTS_CONF WORK_DIR
set -uo pipefail
program=$1 fonts_conf=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"
config=$(mktemp -d "$work/config.XXXXXX")

fail() { echo "FAIL: $*"; exit 1; }
[ -x /usr/libexec/at-spi-bus-launcher ] || fail "at-spi2-core is not installed"
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || fail "python3-pyatspi is not installed"

coproc XVFB { exec Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp -noreset 2>/dev/null; }
xvfb=$XVFB_PID
cleanup() {
  kill "$xvfb" 2>/dev/null
  rm -rf "$config"
}
trap cleanup EXIT
read -r number <&"${XVFB[0]}" && [ -n "$number" ] || fail "Xvfb did not start"
export DISPLAY=":$number"
export XDG_CONFIG_HOME="$config" FONTCONFIG_FILE="$fonts_conf"
unset AT_SPI_BUS_ADDRESS NO_AT_BRIDGE

# Where the session bus names no accessibility service, the program starts as ever and says
# nothing about it.
DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-such-bus" "$program" >"$work/quiet-stdout.txt" 2>"$work/quiet-stderr.txt" &
quiet=$!
deadline=$((SECONDS + 60))
until xdotool search --name '^Glyphwise v0\.561$' >/dev/null 2>&1; do
  kill -0 "$quiet" 2>/dev/null || fail "without an accessibility bus the program ended before showing its window"
  [ "$SECONDS" -lt "$deadline" ] || fail "without an accessibility bus no window came up"
  sleep 0.1
done
kill "$quiet"
wait "$quiet" 2>/dev/null
[ -s "$work/quiet-stderr.txt" ] && { cat "$work/quiet-stderr.txt"; fail "without an accessibility bus the program logged the above"; }

# The session's own buses: everything they start ends with them.
dbus-run-session -- /usr/bin/python3 "$here/accessibility_check.py" "$program" "$work" \
  >"$work/check.txt" 2>&1
status=$?
cat "$work/check.txt"
[ "$status" = 0 ] || fail "the assistive tool's checks failed (see above)"
echo "PASS"
