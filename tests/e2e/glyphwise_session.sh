# Sourced by the end-to-end drags out of Glyphwise: a private Xvfb, the program with the fixture
# fonts at the screen's top left, the processes started here (and only those) ended at exit, and
# waits for conditions under one overall deadline.
#
#   session_begin WORK_DIR [NAME]
#                              makes $T (removed at exit) and starts Xvfb; the screenshots go to
#                              WORK_DIR/shots/NAME (the script's name when none is given)
#   start_glyphwise PROGRAM FONTS_CONF
#   drag_row ROW X Y WAIT...   presses on a row's sample, moves to (X, Y) on the screen, waits
#                              for the condition WAIT... and for the target to take the drop,
#                              releases, waits for the drag's end
# Exit codes: 0 pass, 1 fail, 77 skip (a program the test needs is not installed).

set -uo pipefail
e2e_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# A failed run keeps what the programs said beside its screenshots.
fail() {
  echo "FAIL: $*"
  if [ -n "${T:-}" ] && [ -n "${shots:-}" ]; then
    cp "$T"/*.out "$T"/*.err "$T"/*.log "$shots/" 2>/dev/null
    # The program's own account of its drags with the other programs, the last steps.
    echo "--- the drags' last steps:"
    grep -h '^glyphwise drag' "$T/glyphwise.err" 2>/dev/null | tail -n 30
  fi
  exit 1
}
skip() { echo "SKIP: $*"; exit 77; }

need_program() {   # need_program PROGRAM WHY
  command -v "$1" >/dev/null 2>&1 || skip "$1 is not installed ($2)"
}

# Every wait is for a condition; the deadline only ends a run that can never succeed, early
# enough for the cleanup to run before the test's own timeout.
deadline=$((SECONDS + 100))
in_time() { [ "$SECONDS" -lt "$deadline" ]; }
until_true() {   # until_true WHAT COMMAND...
  local what=$1
  shift
  until "$@"; do
    in_time || fail "$what"
    sleep 0.1
  done
}

pids=()
xvfb="" bus=""
session_cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  # The bus daemon forked away from this shell: wait for it by its process entry.
  if [ -n "$bus" ] && kill "$bus" 2>/dev/null; then
    while kill -0 "$bus" 2>/dev/null && in_time; do sleep 0.1; done
  fi
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  [ -n "${T:-}" ] && rm -rf "$T"
}

# A session bus of the test's own, so that GTK programs find no other instance to hand over to
# and no bus daemon outlives the test.
start_session_bus() {
  need_program dbus-daemon "the programs' session bus"
  dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$T/bus.address" 4>"$T/bus.pid" ||
    fail "no session bus"
  bus_ready() { [ -s "$T/bus.address" ] && [ -s "$T/bus.pid" ]; }
  until_true "the session bus told neither its address nor its process" bus_ready
  bus=$(head -n 1 "$T/bus.pid")
  DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$T/bus.address")
  export DBUS_SESSION_BUS_ADDRESS
}

session_begin() {
  local work=$1 name=${2:-$(basename "$0" .sh)} number
  need_program Xvfb "the X server of the test"
  need_program xdotool "it drives the pointer"
  need_program xprop "it reads the targets' XdndAware"
  [ -x /usr/bin/convert ] || skip "ImageMagick is not installed (screenshots and picture checks)"
  mkdir -p "$work"
  T=$(mktemp -d "$work/session.XXXXXX")
  mkdir -p "$T/home" "$T/run" "$T/config" "$T/drop"
  # Screenshots stay after the run, to be looked at; each test has a folder of its own, as two
  # tests from one script run side by side.
  shots="$work/shots/$name"
  mkdir -p "$shots"
  chmod 700 "$T/run"
  trap session_cleanup EXIT
  # Xvfb picks a free display and writes its number once it takes connections. -noreset: a
  # server whose last client leaves resets and refuses whoever connects meanwhile, and a polling
  # xdotool is often that last client, just as a program starts.
  coproc XVFB { exec Xvfb -displayfd 1 -screen 0 1280x800x24 -nolisten tcp -noreset 2>/dev/null; }
  xvfb=$XVFB_PID
  read -r number <&"${XVFB[0]}" && [ -n "$number" ] || fail "Xvfb did not start"
  export DISPLAY=":$number" HOME="$T/home" XDG_RUNTIME_DIR="$T/run" NO_AT_BRIDGE=1
  start_session_bus
}

# A file's MIME type as its user.mime_type attribute holds it.
mime_type_of() {   # mime_type_of FILE
  /usr/bin/python3 -c 'import os, sys; print(os.getxattr(sys.argv[1], "user.mime_type").decode())' "$1" 2>&1
}

# The colour of a screen pixel in a screenshot, as "r,g,b".
pixel() {   # pixel PNG X Y
  /usr/bin/convert "$1" 2>/dev/null -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
}

# With the program at (0, 0), the list starts at window y 92 and is scrolled by one, so a row's
# view y lands at screen y 91 + y; rows are 74 high at 48 points and the sample starts at x 180.
# Row i's glyph boxes stand on the baseline 74(i+1) - 1 - 9.6 and reach 33.6 above it; a press at
# (265, 91 + 74i + 45) lands inside the fourth glyph of the sample.
row_press_x=265
row_press_y() { echo $((91 + 74 * $1 + 45)); }

app=""
start_glyphwise() {   # start_glyphwise PROGRAM FONTS_CONF
  local program=$1 fonts_conf=$2
  # Line by line, so the test can wait for what the program says.
  # stdbuf preloads its own library before the program's: a sanitizer build must allow that.
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" GLYPHWISE_DRAG_TRACE=1 \
    FONTCONFIG_FILE="$fonts_conf" XDG_CONFIG_HOME="$T/config" stdbuf -oL "$program" >"$T/glyphwise.out" 2>"$T/glyphwise.err" &
  app=$!
  pids+=("$app")
  app_window=""
  find_app() {
    kill -0 "$app" 2>/dev/null || fail "Glyphwise ended before showing a window: $(cat "$T/glyphwise.err")"
    app_window=$(xdotool search --name '^Glyphwise v0\.561$' 2>/dev/null | head -n 1)
    [ -n "$app_window" ]
  }
  until_true "no Glyphwise window" find_app
  place_window "$app_window" 0 0
  # Drawn where it belongs: row 0's sample is dark at the press point.
  drawn() {
    import -window root "$shots/start.png" 2>/dev/null || return 1
    [ "$(pixel "$shots/start.png" "$row_press_x" "$(row_press_y 0)")" = "0,0,0" ]
  }
  until_true "Glyphwise does not show its rows at the top left (see $T/start.png)" drawn
}

# Ends one process started here before the test ends, and forgets it.
stop_process() {   # stop_process PID
  local p kept=()
  kill "$1" 2>/dev/null
  wait "$1" 2>/dev/null
  for p in "${pids[@]}"; do [ "$p" = "$1" ] || kept+=("$p"); done
  pids=("${kept[@]}")
}

# Moves and sizes a window and waits until it is there, so a drop point is surely over it.
place_window() {   # place_window WINDOW X Y [WIDTH HEIGHT]
  local window=$1 x=$2 y=$3 width=${4:-} height=${5:-}
  if [ -n "$width" ]; then
    xdotool windowmove "$window" "$x" "$y" windowsize "$window" "$width" "$height"
  else
    xdotool windowmove "$window" "$x" "$y"
  fi
  placed() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$window")"
    [ "$X" = "$x" ] && [ "$Y" = "$y" ] || return 1
    [ -z "$width" ] || { [ "$WIDTH" = "$width" ] && [ "$HEIGHT" = "$height" ]; }
  }
  until_true "window $window did not move to ($x, $y)" placed
}

# The XDND version a window takes drops with (XdndAware holds it as a number typed ATOM).
xdnd_aware() {   # xdnd_aware WINDOW: true when it takes version 3 or later
  local version
  version=$(xprop -id "$1" -f XdndAware 32c XdndAware 2>/dev/null | sed -n 's/.*= *\([0-9][0-9]*\)$/\1/p')
  [ -n "$version" ] && [ "$version" -ge 3 ]
}

# The drag image is a window of its own, titled "drag", while the drag lasts.
drag_image_shown() { [ -n "$(xdotool search --name '^drag$' 2>/dev/null)" ]; }
drag_image_gone() { ! drag_image_shown; }

# A drag holds XdndSelection until its target says it has finished, and the program takes one
# drag at a time: a busy target (a file manager copying under load) may still be on the last one.
xdnd_selection_free() { [ "$(/usr/bin/python3 "$e2e_dir/xdnd_selection_owner.py" 2>/dev/null)" = 0x0 ]; }

# Whether the target's latest answer since the program's first N drag steps takes the drop: a
# target may refuse until the data it asked for has come (Thunar does), and a release then
# drops nothing. The program tells its steps on stderr (GLYPHWISE_DRAG_TRACE).
drag_steps() { grep -c '^glyphwise drag' "$T/glyphwise.err" || true; }
accepted_since() {   # accepted_since N
  local last
  last=$(grep '^glyphwise drag' "$T/glyphwise.err" | tail -n +$(($1 + 1)) | grep ': status from ' | tail -n 1)
  [[ "$last" == *": accepted" ]]
}

drag_row() {   # drag_row ROW X Y WAIT...
  local row=$1 x=$2 y=$3
  shift 3
  local press_y steps
  press_y=$(row_press_y "$row")
  until_true "the last drag did not finish" xdnd_selection_free
  steps=$(drag_steps)
  xdotool mousemove "$row_press_x" "$press_y" mousedown 1
  # Any move starts the drag; the program polls the mouse until it sees one.
  xdotool mousemove $((row_press_x + 1)) "$press_y"
  until_true "the drag did not start" drag_image_shown
  xdotool mousemove $((row_press_x + 10)) $((press_y + 5)) mousemove "$x" "$y"
  until_true "while the pointer rests over the target: $*" "$@"
  # A last small move, so a fresh status answers a position over the very drop point.
  xdotool mousemove $((x + 2)) $((y + 2))
  until_true "the target never took the drop at ($x, $y)" accepted_since "$steps"
  xdotool mouseup 1
  until_true "the drag image stayed after the release" drag_image_gone
}

# The drag image over the target: the pointer rests on a glyph, and the picture's right border
# is red, because a 459 pixel wide picture is cut to 301 for the drag. The press was 86 pixels
# right of the picture's left edge (265 - 180 + the left margin 1), so that border lies at
# x + 214, give or take a pixel of rounding. The image follows the pointer a moment behind it,
# so a wait takes screenshots until one shows it there (the last one is kept to be looked at).
drag_image_seen() {   # drag_image_seen SCREENSHOT X Y
  local shot=$1 x=$2 y=$3 line
  import -window root "$shot" 2>/dev/null || return 1
  [ "$(pixel "$shot" "$x" "$y")" != "255,255,255" ] || return 1
  # Read whole before the match: piped into grep -q, a writer cut off fails the match.
  line=$(/usr/bin/convert "$shot" -crop "7x1+$((x + 211))+$y" -depth 8 txt:- 2>/dev/null) || return 1
  grep -Eq ' \((2[0-9][0-9]),([0-9]|[1-7][0-9]),([0-9]|[1-7][0-9])\) ' <<<"$line"
}

# The delivered picture of a row in the fixture face at 48 points, "Glyphwise For BeOS!":
# 17 boxes of 24 and two spaces of 12 are 432 wide; with half the size and the margins of 1 the
# picture's rectangle is (0, 0, 458, 48), 459 x 49 pixels. Background white, glyphs black.
picture_width=459
picture_height=49
check_picture() {   # check_picture FILE FORMAT (ImageMagick's name: PNG, JPEG ...)
  local file=$1 format=$2 got probe expected at colour
  got=$(/usr/bin/identify -format '%m %w %h\n' "$file" 2>/dev/null | head -n 1)
  # ImageMagick names some formats by their version too (BMP3).
  [[ "$got" == "$format"* ]] && [ "${got#* }" = "$picture_width $picture_height" ] ||
    fail "$file is \"$got\", not a $format of $picture_width x $picture_height"
  # Probes: inside the first and the last glyph (the last lies beyond the drag image's cut),
  # between two glyphs, in the left margin and below the baseline.
  for probe in "12,20,dark" "420,20,dark" "25,20,light" "0,20,light" "12,44,light"; do
    IFS=, read -r at_x at_y expected <<<"$probe"
    colour=$(/usr/bin/convert "$file" -colorspace Gray -format "%[fx:int(255*p{$at_x,$at_y}.r)]" info:)
    case $expected in
      dark) [ "$colour" -lt 64 ] ;;
      light) [ "$colour" -gt 192 ] ;;
    esac || fail "$file at ($at_x, $at_y) has grey $colour, expected $expected"
  done
}

# The GTK window that takes image data (gtk_image_target.py), at the screen's bottom left.
gtk_x=0 gtk_y=450
start_gtk_target() {   # start_gtk_target SCRIPT OUT_DIR TYPE...
  local script=$1
  shift
  /usr/bin/python3 "$script" "$@" >"$T/gtk.log" 2>&1 &
  gtk_pid=$!
  pids+=("$gtk_pid")
  find_gtk() { gtk_window=$(xdotool search --onlyvisible --name '^image target$' 2>/dev/null | head -n 1); [ -n "$gtk_window" ]; }
  until_true "the GTK window did not show: $(cat "$T/gtk.log")" find_gtk
  place_window "$gtk_window" "$gtk_x" "$gtk_y" 500 300
  until_true "the GTK window takes no drops (no XdndAware)" xdnd_aware "$gtk_window"
}

# Chooses a format in the "DnD format :" menu with two clicks, as a person would: one on the
# field opens its menu (a window titled "OutputFormat", "auto" first, then one item per written
# format in the catalogue's order), one on the item. The field's box lies at window (390..560,
# 30..50) below a menu bar 20 high in the fixture's face. The program says when it took the
# format.
choose_format() {   # choose_format TYPE INDEX (the item's place in the menu, "auto" is 0)
  local type=$1 index=$2 before menu X Y WIDTH HEIGHT SCREEN WINDOW
  before=$(grep -c "^FontView::SetDnDOutputFormat : $type\$" "$T/glyphwise.out")
  xdotool mousemove 430 40 click 1
  find_menu() { menu=$(xdotool search --onlyvisible --name '^OutputFormat$' 2>/dev/null | head -n 1); [ -n "$menu" ]; }
  until_true "the format menu did not open" find_menu
  eval "$(xdotool getwindowgeometry --shell "$menu")"
  # Items are of one height; aim at the middle of the wanted one.
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT * (2 * index + 1) / (2 * (${#formats[@]} + 1))))
  xdotool click 1
  taken() { [ "$(grep -c "^FontView::SetDnDOutputFormat : $type\$" "$T/glyphwise.out")" -gt "$before" ]; }
  until_true "the program did not take $type from the format menu: $(tail -n 3 "$T/glyphwise.out")" taken
}
