#!/usr/bin/env bash
# Without a display to open (DISPLAY naming a server that is not there, WAYLAND_DISPLAY naming a
# compositor that is not there, X11 chosen with only WAYLAND_DISPLAY set, or the X11 backend's
# module missing or broken), the program says why on standard error and ends with status 1 at once.
#   no_display.sh PROGRAM WORK_DIR
set -uo pipefail
program=$1 work=$2
mkdir -p "$work"
config=$(mktemp -d "$work/config.XXXXXX")
trap 'rm -rf "$config"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# A display number no server has taken (servers started meanwhile pick the lowest free ones).
number=4000
while [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ]; do number=$((number + 1)); done

run() {   # run WHAT EXPECTED-LINE ENV...: the program must end with status 1, saying the line
  local what=$1 expected=$2 status
  shift 2
  # The timeout only ends a program that would hang for ever.
  env -u DISPLAY -u WAYLAND_DISPLAY -u GLYPHWISE_DISPLAY "$@" XDG_CONFIG_HOME="$config" \
    timeout 60 "$program" >"$work/stdout.txt" 2>"$work/stderr.txt"
  status=$?
  [ "$status" = 124 ] && fail "$what: the program still ran after a minute"
  [ "$status" = 1 ] || fail "$what: exit status $status, not 1"
  grep -qF "$expected" "$work/stderr.txt" || fail "$what: no \"$expected\" on standard error: $(cat "$work/stderr.txt")"
  grep -qF "no screen to show windows on" "$work/stderr.txt" || fail "$what: no word of what to do"
}
run "DISPLAY=:$number" "cannot open the X display \":$number\"" DISPLAY=":$number"
runtime=$(mktemp -d "$work/runtime.XXXXXX")
run "WAYLAND_DISPLAY=gone" "cannot connect to the Wayland compositor \"gone\"" WAYLAND_DISPLAY=gone XDG_RUNTIME_DIR="$runtime"
run "X11 chosen, WAYLAND_DISPLAY only" "DISPLAY is not set" WAYLAND_DISPLAY=wayland-0 GLYPHWISE_DISPLAY=x11
rmdir "$runtime"
mkdir -p "$work/no-backends" "$work/broken-backends"
run "no backend module" "the x11 display backend is not installed (looked for $work/no-backends/x11.so)" \
  DISPLAY=":$number" GLYPHWISE_BACKENDS="$work/no-backends"
echo "not a module" >"$work/broken-backends/x11.so"
run "a broken backend module" "cannot load the x11 display backend: $work/broken-backends/x11.so" \
  DISPLAY=":$number" GLYPHWISE_BACKENDS="$work/broken-backends"
echo "PASS: no display, status 1"
