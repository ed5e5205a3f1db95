#!/usr/bin/env bash
# The catalogues against the sources: po/glyphwise.pot is what xgettext finds now, every text
# handed to B_TRANSLATE is one xgettext can find, ja.po translates every text of it (none
# missing, none empty, none fuzzy), and every catalogue compiles with its formats matching.
#   catalogue_test.sh SOURCE_DIR WORK_DIR
set -uo pipefail
source_dir=$1 work=$2
fail() { echo "FAIL: $*"; exit 1; }
rm -rf "$work" && mkdir -p "$work" || fail "cannot make $work"

"$source_dir/po/make-pot.sh" "$work/fresh.pot" 2>"$work/xgettext.txt" || { cat "$work/xgettext.txt"; fail "xgettext"; }
# Only the creation date may differ.
strip_date() { grep -v '^"POT-Creation-Date: ' "$1"; }
diff -u <(strip_date "$source_dir/po/glyphwise.pot") <(strip_date "$work/fresh.pot") >"$work/pot.diff" \
  || { cat "$work/pot.diff"; fail "po/glyphwise.pot is not what the sources say: run po/make-pot.sh"; }

# B_TRANSLATE(name) is invisible to xgettext: a text in a table is marked where it stands and
# translated with B_TRANSLATE_NOCOLLECT. Comments may stand before the literal.
hidden=$(cd "$source_dir" && find src platform \( -name '*.cpp' -o -name '*.h' \) ! -name Catalog.h -print0 |
  xargs -0 perl -0777 -ne 'while (/\bB_TRANSLATE(?:_MARK)?\(\s*+(?:(?:\/\/[^\n]*\n|\/\*.*?\*\/)\s*+)*+([^"\s])/gs) { my $at = substr($_, 0, pos($_));
    my $line = ($at =~ tr/\n//) + 1; print "$ARGV:$line\n"; }')
[ -z "$hidden" ] || fail "B_TRANSLATE of something other than a string literal at: $hidden"

for po in "$source_dir"/po/*.po; do
  msgfmt --check --output-file=/dev/null "$po" 2>"$work/msgfmt.txt" || { cat "$work/msgfmt.txt"; fail "msgfmt --check $(basename "$po")"; }
done
# Untranslated and fuzzy entries count as missing for msgcmp.
msgcmp "$source_dir/po/ja.po" "$work/fresh.pot" 2>"$work/msgcmp.txt" \
  || { cat "$work/msgcmp.txt"; fail "ja.po does not translate every text"; }
echo "PASS"
