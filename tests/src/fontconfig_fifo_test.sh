#!/usr/bin/env bash
# A FIFO named like a font in a font folder whose cache is out of date: fontconfig opens it
# while it scans the folder and waits for a writer. The program says on standard error why its
# start waits, and lists the fonts once the FIFO answers (each open for writing lets
# fontconfig's open return; the close gives it an empty file, which is no font).
#   fontconfig_fifo_test.sh PROGRAM FIXTURE_FONTS WORK_DIR
set -uo pipefail
program=$1 fixtures=$2 work=$3
rm -rf "$work"
mkdir -p "$work/fonts"
cp "$fixtures/gwsans-regular.ttf" "$work/fonts/"
fifo="$work/fonts/stuck.ttf"
mkfifo "$fifo"
cat >"$work/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>$work/fonts</dir>
  <cachedir>$work/cache</cachedir>
</fontconfig>
CONF

fail() { echo "FAIL: $*"; cat "$work/stderr.txt"; exit 1; }

FONTCONFIG_FILE="$work/fonts.conf" "$program" --list >"$work/stdout.txt" 2>"$work/stderr.txt" &
app=$!
trap 'kill "$app" 2>/dev/null' EXIT
# The deadline only ends a run that can never succeed.
deadline=$((SECONDS + 90))
until grep -q "^Still waiting for fontconfig to scan the installed fonts" "$work/stderr.txt"; do
  kill -0 "$app" 2>/dev/null || fail "the program ended without saying why it waited"
  [ "$SECONDS" -lt "$deadline" ] || fail "no line on standard error while fontconfig waits"
  sleep 0.1
done
# A writer that does not block: it opens only while fontconfig has the FIFO open for reading.
while kill -0 "$app" 2>/dev/null; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the program did not go on once the FIFO answered"
  /usr/bin/python3 -c '
import errno, os, sys
try:
    os.close(os.open(sys.argv[1], os.O_WRONLY | os.O_NONBLOCK))
except OSError as e:
    if e.errno != errno.ENXIO:
        raise
' "$fifo" || fail "could not write to the FIFO"
  sleep 0.05
done
wait "$app"
status=$?
trap - EXIT
[ "$status" -eq 0 ] || fail "the program exited $status"
grep -q "^GW Sans	Regular" "$work/stdout.txt" || fail "the list lacks GW Sans: $(cat "$work/stdout.txt")"
lines=$(grep -c "^Still waiting for fontconfig" "$work/stderr.txt")
[ "$lines" -eq 1 ] || fail "the line came $lines times"
echo "ok: the start said why it waited and listed the fonts once the FIFO answered"
