#!/usr/bin/env bash
# Writes the template of every text that the program and the kit translate (B_TRANSLATE and
# B_TRANSLATE_MARK in src/ and platform/): po/make-pot.sh [OUTPUT], po/glyphwise.pot by default.
# References name files only, so the template changes with the texts, not with every edit.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
output=$(realpath -m "${1:-$root/po/glyphwise.pot}")
version=$(sed -n 's/^project(Glyphwise VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
cd "$root"
find src platform \( -name '*.cpp' -o -name '*.h' \) -print | LC_ALL=C sort |
  xgettext --files-from=- --output="$output" --from-code=UTF-8 --language=C++ \
    --keyword= --keyword=B_TRANSLATE --keyword=B_TRANSLATE_MARK \
    --add-comments=TRANSLATORS: --add-location=file \
    --package-name=Glyphwise --package-version="$version" --msgid-bugs-address=glyphwise@localhost \
    --copyright-holder="the Glyphwise developers"
