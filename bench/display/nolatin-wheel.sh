#!/usr/bin/env bash
# CPU per wheel notch over the top of a list whose first screens are faces without Latin,
# named in other scripts (bench/fonts/nolatin-copies.py): the name column, drawn in the system
# font, falls back for every character of those names, and every notch brings rows not drawn
# before. The copies join each of the sets of bench/setup-fonts.sh, so the cost per notch can
# be compared across the sets' sizes: it should not grow with the installed faces.
# Usage: bench/display/nolatin-wheel.sh [build] [notches] [sets...]   (default 1k 10k 30k)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
notches=${2:-60}
shift 2 || shift $# || true
sets=("$@")
[ ${#sets[@]} -gt 0 ] || sets=(1k 10k 30k)
root=${GLYPHWISE_BENCH_FONTS:-$HOME/.cache/glyphwise-bench}
copies="$root/copies-nolatin"
/usr/bin/python3 "$here/fonts/nolatin-copies.py" "$copies" 400 "$root/base/usr/share/fonts"
for set in "${sets[@]}"; do
  source=$("$here/font-set.sh" "$set")
  mkdir -p "$root/sets/nolatin-$set"
  sed "s|</cachedir>|</cachedir>\n  <dir>$copies</dir>|" "$source" > "$root/sets/nolatin-$set/fonts.conf"
  FONTCONFIG_FILE="$root/sets/nolatin-$set/fonts.conf" fc-cache
  echo "== nolatin-$set: $(FONTCONFIG_FILE="$root/sets/nolatin-$set/fonts.conf" fc-list | wc -l) faces"
  "$here/display/wheel-notch.py" --build "$build" --set "nolatin-$set" --fresh --notches "$notches" \
    --pace 50 --no-redraw
done
