#!/usr/bin/env bash
# Installs what is missing, builds and starts Glyphwise.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
exec build/src/glyphwise
