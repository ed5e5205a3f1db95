#!/usr/bin/env bash
# Builds the Debian package glyphwise_<version>_<arch>.deb into build-package/.
# Usage: scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
dir=build-package
scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DGLYPHWISE_TESTS=OFF -DGLYPHWISE_BENCH=OFF
(cd "$dir" && cpack -G DEB >/dev/null)
ls "$dir"/glyphwise_*.deb
