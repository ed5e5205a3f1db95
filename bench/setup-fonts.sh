#!/usr/bin/env bash
# Installs the representative font set the font benchmarks are measured on (about a thousand
# faces: Latin, CJK, Type 1), plus hyperfine for whole-process timing. Run it when you want
# to reproduce the figures in the README; nothing else needs these packages.
set -euo pipefail

packages=(fonts-noto-core fonts-noto-cjk fonts-ipafont fonts-urw-base35 hyperfine)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
# Build fontconfig's caches now, so the first measurement is not a cache rebuild.
fc-cache
echo "faces installed: $(fc-list | wc -l)"
