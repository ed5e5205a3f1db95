#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need, only when missing.
# A minimal Debian has none of them: CPack's DEB generator, for one, needs file (it finds the
# binaries to hand to dpkg-shlibdeps with it), and the test that nothing opens a display strace.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libfreetype-dev libharfbuzz-dev libfontconfig-dev libunibreak-dev libfribidi-dev fonts-dejavu-core
  libpng-dev zlib1g-dev libjpeg62-turbo-dev libtiff-dev libwebp-dev libgif-dev
  libx11-dev libxext-dev
  libwayland-dev wayland-protocols libxkbcommon-dev libdecor-0-dev
  sway grim wtype wl-clipboard
  xvfb xdotool x11-utils openbox xclip libxfixes-dev
  thunar dbus-bin dbus-daemon python3-gi gir1.2-gtk-3.0
  uim uim-xim uim-anthy anthy locales
  python3-fonttools python3-gi gir1.2-gtk-3.0
  pngcheck libtiff-tools webp imagemagick libharfbuzz-bin strace
  dpkg-dev file
  appstream desktop-file-utils lintian libglib2.0-bin xdg-utils
  gettext fonts-ipafont-gothic
  libatk1.0-dev libatk-bridge2.0-dev at-spi2-core python3-pyatspi
)

# Input method tests type Japanese through uim and Anthy, which need a Japanese UTF-8 locale.
ensure_japanese_locale() {
  locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$' && return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo sed -i 's/^# *ja_JP.UTF-8 UTF-8/ja_JP.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Without the locale only the input method tests skip, so a failure here is not fatal.
japanese_locale() {
  ensure_japanese_locale || echo "Could not make the ja_JP.UTF-8 locale: the input method tests will skip." >&2
}

if [ ${#missing[@]} -eq 0 ]; then
  japanese_locale
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
japanese_locale
