#!/usr/bin/env bash
# Makes the font sets the benchmarks are measured on, without touching the system's fonts:
# Debian's font packages are downloaded (apt-get download) and unpacked into a private folder,
# renamed copies of their smaller faces bring each set to its size, and each set gets its own
# fontconfig file and cache. Also installs hyperfine and the peer programs the comparisons run.
#
#   bench/setup-fonts.sh            # sets of 1000 and 10000 faces
#   bench/setup-fonts.sh 3k 30k     # also sets of 3000 and 30000 (the 30k set adds 3 GB)
#   FONTCONFIG_FILE=$(bench/font-set.sh 10k) fc-list | wc -l
#
# The sets live in $GLYPHWISE_BENCH_FONTS (default ~/.cache/glyphwise-bench); about 3 GB.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=${GLYPHWISE_BENCH_FONTS:-$HOME/.cache/glyphwise-bench}

fonts=(fonts-noto-core fonts-noto-cjk fonts-ipafont-gothic fonts-ipafont-mincho fonts-dejavu-core
  fonts-dejavu-extra fonts-liberation fonts-liberation2 fonts-urw-base35)
tools=(hyperfine gnome-font-viewer font-manager xdotool xvfb python3-fonttools fontconfig)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
missing=()
for p in "${tools[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The packages' files, unpacked but not installed.
mkdir -p "$root/debs" "$root/base"
if [ ! -e "$root/base/.unpacked" ]; then
  (cd "$root/debs" && apt-get download "${fonts[@]}")
  for deb in "$root"/debs/*.deb; do dpkg-deb -x "$deb" "$root/base"; done
  touch "$root/base/.unpacked"
fi
basedir="$root/base/usr/share/fonts"

# conf <name> <dir>...: a fontconfig file that sees only the given folders. The system's
# rules (aliases, hinting) stay, as a desktop would have them; its font folders do not.
conf() {
  local name=$1
  shift
  mkdir -p "$root/sets/$name"
  {
    echo '<?xml version="1.0"?>'
    echo '<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">'
    echo '<fontconfig>'
    for d in "$@"; do echo "  <dir>$d</dir>"; done
    echo "  <cachedir>$root/cache</cachedir>"
    echo '  <include ignore_missing="yes">/etc/fonts/conf.d</include>'
    echo '</fontconfig>'
  } > "$root/sets/$name/fonts.conf"
}

faces() { FONTCONFIG_FILE="$root/sets/$1/fonts.conf" fc-list | wc -l; }

conf base "$basedir"
FONTCONFIG_FILE="$root/sets/base/fonts.conf" fc-cache
base=$(faces base)

# The copies come from the faces under 2 MB, in turn (the CJK collections stay single).
mapfile -t sources < <(find "$basedir" -type f \( -name '*.ttf' -o -name '*.otf' \) -size -2M | sort)
small=$((1000 - base))
large=$((10000 - 1000))
"$here/fonts/rename-copies.py" "$root/copies-1k" 0 "$small" "${sources[@]}"
"$here/fonts/rename-copies.py" "$root/copies-10k" "$small" "$large" "${sources[@]}"

conf 1k "$basedir" "$root/copies-1k"
conf 10k "$basedir" "$root/copies-1k" "$root/copies-10k"
# The sets asked for beside them: 3k is the 1k set and 2000 copies more, 30k the 10k set and
# 20000 more (their copies are numbered apart from the others').
sets=(1k 10k)
for extra in "$@"; do
  case $extra in
    3k) "$here/fonts/rename-copies.py" "$root/copies-3k" 20000 2000 "${sources[@]}"
        conf 3k "$basedir" "$root/copies-1k" "$root/copies-3k" ;;
    30k) "$here/fonts/rename-copies.py" "$root/copies-30k" 30000 20000 "${sources[@]}"
        conf 30k "$basedir" "$root/copies-1k" "$root/copies-10k" "$root/copies-30k" ;;
    *) echo "unknown set $extra (3k or 30k)" >&2; exit 2 ;;
  esac
  sets+=("$extra")
done
for set in "${sets[@]}"; do
  FONTCONFIG_FILE="$root/sets/$set/fonts.conf" fc-cache
  echo "set $set: $(faces $set) faces ($root/sets/$set/fonts.conf)"
done
