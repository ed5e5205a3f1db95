#!/usr/bin/env bash
# The command-line jobs draw no window: --list, --export and --version must not load the window
# system's libraries (the X11 backend is a module of its own), even with a display named.
#   command_line_libraries.sh PROGRAM FONTS_CONF WORK_DIR
set -uo pipefail
program=$1 fonts_conf=$2 work=$3
fail() { echo "FAIL: $*"; exit 1; }
mkdir -p "$work" && rm -f "$work"/*.png "$work"/loader.*
config=$(mktemp -d "$work/config.XXXXXX")
trap 'rm -rf "$config"' EXIT

check() {   # check WHAT ARGS...: the job succeeds and the loader opened no X library for it
  local what=$1
  shift
  FONTCONFIG_FILE="$fonts_conf" XDG_CONFIG_HOME="$config" DISPLAY=:0 LD_DEBUG=files \
    LD_DEBUG_OUTPUT="$work/loader" "$program" "$@" >/dev/null 2>"$work/stderr.txt" \
    || fail "$what: $(cat "$work/stderr.txt")"
  cat "$work"/loader.* >"$work/loads.txt" && rm -f "$work"/loader.*
  grep -q "file=.*libfontconfig" "$work/loads.txt" || fail "$what: the loader's record holds no libraries"
  if grep -E "file=[^ ]*(libX11|libxcb|libXext|/x11\.so)" "$work/loads.txt" | head -n 3 | grep .; then
    fail "$what loaded the window system's libraries"
  fi
}
check "--list" --list
check "--export" --export "GW Sans" Regular -o "$work/sample.png"
check "--version" --version
echo "PASS: no window system loaded by the command line"
