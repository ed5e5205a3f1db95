#!/usr/bin/env bash
# The command line in Japanese and in C: --help and the messages on standard error follow the
# language, the output meant for programs (--version, --list) stays as it is, and a catalogue
# folder named by GLYPHWISE_LOCALEDIR takes the place of the build tree's.
#   command_line_test.sh PROGRAM WORK_DIR
set -uo pipefail
program=$1 work=$2
fail() { echo "FAIL: $*"; exit 1; }
rm -rf "$work" && mkdir -p "$work/empty" || fail "cannot make $work"
locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$' || { echo "SKIP: no ja_JP.UTF-8 locale"; exit 77; }
unset LC_ALL LC_MESSAGES LANGUAGE GLYPHWISE_LOCALEDIR
export XDG_CONFIG_HOME="$work/config"

in_japanese() { LANG=ja_JP.UTF-8 "$@"; }
in_c() { LANG=C "$@"; }

help=$(in_japanese "$program" --help) || fail "--help in Japanese failed"
[ "$(head -n 1 <<<"$help")" = "使い方: glyphwise                 フォントブラウザーを起動します" ] \
  || fail "--help in Japanese begins: $(head -n 1 <<<"$help")"
grep -q '^  -h, --help         このヘルプを表示します$' <<<"$help" || fail "--help in Japanese: $help"
help=$(in_c "$program" --help) || fail "--help in C failed"
[ "$(head -n 1 <<<"$help")" = "Usage: glyphwise                 start the font browser" ] \
  || fail "--help in C begins: $(head -n 1 <<<"$help")"

in_japanese "$program" --bogus >"$work/out.txt" 2>"$work/err.txt"
status=$?
[ "$status" = 2 ] || fail "a bad option exited $status"
[ "$(cat "$work/err.txt")" = 'glyphwise: 不明なオプション "--bogus" です (--help を参照)' ] \
  || fail "a bad option in Japanese: $(cat "$work/err.txt")"
in_c "$program" --size=x --export >/dev/null 2>"$work/err.txt"
[ "$(cat "$work/err.txt")" = 'glyphwise: bad size "x": a whole number from 1 to 1000 is needed' ] \
  || fail "a bad size in C: $(cat "$work/err.txt")"

# For programs and bug reports: the same in every language.
version=$(in_japanese "$program" --version) || fail "--version failed"
[ "$(head -n 1 <<<"$version")" = "Glyphwise 0.561" ] || fail "--version in Japanese: $version"
grep -q '^translators found: [0-9]*$' <<<"$version" || fail "--version in Japanese: $version"

# A folder without catalogues: the English texts.
err=$(LANG=ja_JP.UTF-8 GLYPHWISE_LOCALEDIR="$work/empty" "$program" --bogus 2>&1 >/dev/null)
[ "$err" = 'glyphwise: unknown option "--bogus" (see --help)' ] || fail "with an empty GLYPHWISE_LOCALEDIR: $err"
echo "PASS"
