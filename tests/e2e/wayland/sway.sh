# A private sway on its headless backend for a test, sourced by the Wayland scripts:
#   start_sway WORK_DIR VIRTUAL_POINTER   starts it, exports WAYLAND_DISPLAY, XDG_RUNTIME_DIR and
#                                         SWAYSOCK, unsets DISPLAY and starts a pointer device
#   stop_sway                             ends both (also from the EXIT trap)
# sway refuses to run as root, so as root it runs as an ordinary user made for the purpose,
# and the test's clients connect to its socket. Nothing here is skipped: a compositor that
# cannot start fails the test with sway's own words.

sway_pid="" pointer_pid="" sway_dir=""

start_sway() {
  local work=$1 pointer_program=$2 runtime socket
  command -v sway >/dev/null || fail "sway is not installed (scripts/install-deps.sh installs it)"
  sway_dir=$(mktemp -d "$work/sway.XXXXXX")
  chmod 755 "$sway_dir"
  runtime="$sway_dir/rt"
  mkdir "$runtime"
  chmod 700 "$runtime"
  {
    echo "output HEADLESS-1 resolution ${SWAY_RESOLUTION:-1280x800} scale ${SWAY_SCALE:-1}"
    echo "default_border none"
    echo "default_floating_border none"
    echo "focus_follows_mouse no"
    echo "xwayland disable"
  } >"$sway_dir/config"
  chmod 644 "$sway_dir/config"
  local as=()
  if [ "$(id -u)" = 0 ]; then
    id gwtest >/dev/null 2>&1 || useradd -m gwtest 2>/dev/null || id gwtest >/dev/null 2>&1 \
      || fail "no user to run sway as (sway will not run as root)"
    chown gwtest "$runtime"
    as=(runuser -u gwtest --)
  fi
  "${as[@]}" env -i PATH="$PATH" HOME=/tmp XDG_RUNTIME_DIR="$runtime" WLR_BACKENDS=headless WLR_RENDERER=pixman \
    WLR_LIBINPUT_NO_DEVICES=1 sway -c "$sway_dir/config" >"$sway_dir/sway.log" 2>&1 &
  sway_pid=$!
  local limit=$((SECONDS + 60))
  socket=""
  while [ -z "$socket" ]; do
    kill -0 "$sway_pid" 2>/dev/null || fail "sway ended at its start: $(tail -n 5 "$sway_dir/sway.log")"
    [ "$SECONDS" -lt "$limit" ] || fail "sway made no socket: $(tail -n 5 "$sway_dir/sway.log")"
    socket=$(cd "$runtime" && ls wayland-* 2>/dev/null | grep -v '\.lock$' | head -n 1)
    [ -n "$socket" ] && [ -S "$runtime/$socket" ] && ls "$runtime"/sway-ipc.*.sock >/dev/null 2>&1 || { socket=""; sleep 0.05; }
  done
  export XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket"
  SWAYSOCK=$(ls "$runtime"/sway-ipc.*.sock | head -n 1)
  export SWAYSOCK
  unset DISPLAY   # so that nothing falls back to X11 unnoticed
  until swaymsg -t get_version >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$limit" ] || fail "sway does not answer on its IPC socket"
    sleep 0.05
  done
  coproc POINTER { exec "$pointer_program"; }
  pointer_pid=$POINTER_PID
  local ready=""
  read -r -t 30 ready <&"${POINTER[0]}"
  [ "$ready" = ready ] || fail "no virtual pointer on sway"
}

# wheel N: N notches of the virtual pointer's wheel, delivered before it returns.
wheel() {
  local done=""
  echo "wheel $1" >&"${POINTER[1]}"
  read -r -t 30 done <&"${POINTER[0]}"
  [ "$done" = done ] || fail "the virtual pointer does not answer"
}

# motion DX DY, press, release: the virtual pointer's own moves and primary button.
pointer_says() {
  local done=""
  echo "$*" >&"${POINTER[1]}"
  read -r -t 30 done <&"${POINTER[0]}"
  [ "$done" = done ] || fail "the virtual pointer does not answer"
}

# smooth V: smooth scrolling of V units down (ten make a notch), as a touchpad sends it.
smooth() {
  local done=""
  echo "smooth $1" >&"${POINTER[1]}"
  read -r -t 30 done <&"${POINTER[0]}"
  [ "$done" = done ] || fail "the virtual pointer does not answer"
}

stop_sway() {
  [ -n "$pointer_pid" ] && kill "$pointer_pid" 2>/dev/null
  [ -n "$sway_pid" ] && kill "$sway_pid" 2>/dev/null && wait "$sway_pid" 2>/dev/null
  pointer_pid="" sway_pid=""
  [ -n "$sway_dir" ] && rm -rf "$sway_dir"
  sway_dir=""
}

# The pointer and the buttons, through sway's seat.
pointer_to() { swaymsg "seat seat0 cursor set $1 $2" >/dev/null; }
click_at() {   # click_at X Y [BUTTON]
  pointer_to "$1" "$2"
  swaymsg "seat seat0 cursor press button${3:-1}" >/dev/null
  swaymsg "seat seat0 cursor release button${3:-1}" >/dev/null
}
# keys ARGS...: wtype's arguments, after a harmless key the client may lose to a new keymap.
keys() { wtype -k Shift_L "$@"; }

# window_rect TITLE: "X Y W H" of the window with that title (logical pixels), or nothing.
window_rect() {
  swaymsg -t get_tree 2>/dev/null | /usr/bin/python3 -c '
import json, sys
def walk(n):
    if n.get("name") == sys.argv[1] and n.get("app_id") is not None and n.get("visible", True):
        r = n["rect"]
        print(r["x"], r["y"], r["width"], r["height"])
        sys.exit(0)
    for c in n.get("nodes", []) + n.get("floating_nodes", []):
        walk(c)
walk(json.load(sys.stdin))
' "$1"
}
