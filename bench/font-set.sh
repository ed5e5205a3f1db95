#!/usr/bin/env bash
# Prints the fontconfig file of a font set made by bench/setup-fonts.sh (1k, 10k, base; 3k and 30k when made).
set -euo pipefail
root=${GLYPHWISE_BENCH_FONTS:-$HOME/.cache/glyphwise-bench}
conf="$root/sets/${1:?usage: font-set.sh 1k|3k|10k|30k|base}/fonts.conf"
[ -f "$conf" ] || { echo "no font set $1: run bench/setup-fonts.sh first" >&2; exit 1; }
echo "$conf"
