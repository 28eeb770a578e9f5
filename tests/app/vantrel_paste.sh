#!/usr/bin/env bash
# A large copy pasted by another program on a real X display (Xvfb with openbox): the line
# view's test that reads it with xclip while the GUI thread waits.
# Usage: vantrel_paste.sh <line_view_test binary>
set -euo pipefail

if [ "$#" -ne 1 ]; then
  echo "usage: $0 <line_view_test binary>" >&2
  exit 2
fi
line_view_test=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
source "$here/x_display.sh"
trap stop_x_display EXIT

need_tools Xvfb openbox xprop xclip
[ -x "$line_view_test" ] || fail "no program at $line_view_test"
start_x_display

test=ALargeCopyIsPastedWhileTheGuiThreadWaits
status=0
QT_QPA_PLATFORM=xcb timeout -k 5 240 "$line_view_test" "$test" > "$work/line_view_test.out" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  cat "$work/line_view_test.out" >&2
  [ "$status" -ne 124 ] || fail "the paste test: no end within 240 s"
  fail "the paste test"
fi
grep -q "^PASS   : .*::$test()" "$work/line_view_test.out" || {
  cat "$work/line_view_test.out" >&2
  fail "$test did not run on the X display"
}
echo "ok: a large copy pasted while the GUI thread waits"
