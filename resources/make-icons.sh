#!/usr/bin/env bash
# Renders the PNG icons from glyphwise.svg (needs rsvg-convert, Debian's librsvg2-bin). The PNGs
# are kept in the repository so that a build needs no SVG renderer.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 32 48 128; do
    rsvg-convert -w "$size" -h "$size" glyphwise.svg -o "icons/glyphwise-$size.png"
done
