#!/usr/bin/env bash
# vantrel as a screen reader meets it: on a real X display (Xvfb with openbox), in a session of
# its own with the accessibility bus started. First the line view's tests that need Qt to pass
# accessibility events on, which it does only on such a bus; then vantrel_a11y.py reads the
# main window through AT-SPI (the views with their text, caret and change events, the link and
# its action, the logo, the Port field and the panels). The link handler is a stand-in that
# notes the links it is asked to open.
# Usage: vantrel_a11y.sh <vantrel binary> <line_view_test binary>
set -euo pipefail

if [ "$#" -ne 2 ]; then
  echo "usage: $0 <vantrel binary> <line_view_test binary>" >&2
  exit 2
fi
# Everything below runs on a session bus of its own, which ends with this script.
if [ -z "${VANTREL_A11Y_SESSION:-}" ]; then
  command -v dbus-run-session > /dev/null || {
    echo "FAIL: dbus-run-session is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  }
  exec env VANTREL_A11Y_SESSION=1 dbus-run-session -- "$0" "$@"
fi
vantrel=$1
line_view_test=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
source "$here/x_display.sh"
launcher=""

cleanup() {
  stop "$program"
  stop "$launcher"
  stop_x_display
}
trap cleanup EXIT

need_tools Xvfb openbox xprop dbus-send /usr/libexec/at-spi-bus-launcher /usr/bin/python3
/usr/bin/python3 -c 'import pyatspi' 2> /dev/null || fail "pyatspi is missing (scripts/install-deps.sh installs it)"
[ -x "$vantrel" ] || fail "no program at $vantrel"
[ -x "$line_view_test" ] || fail "no program at $line_view_test"
start_x_display

# The accessibility bus first, so that Qt finds it at the program's start.
unset AT_SPI_BUS_ADDRESS
/usr/libexec/at-spi-bus-launcher --launch-immediately > "$work/launcher.out" 2>&1 &
launcher=$!
# Asked of the session bus itself: a call to the launcher's name would have the session bus
# start a second launcher while the first is still coming up.
a11y_bus() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2> /dev/null | grep -q 'boolean true'
}
for _ in $(seq 100); do
  a11y_bus && break
  kill -0 "$launcher" 2> /dev/null || fail "at-spi-bus-launcher ended at once: $(cat "$work/launcher.out")"
  sleep 0.1
done
a11y_bus || fail "no accessibility bus within 10 s"

mkdir -m 700 "$work/runtime"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work/runtime

tests=(MadeWhileAScreenReaderListens ScreenReadersHearOfEveryChange)
status=0
timeout -k 5 120 "$line_view_test" "${tests[@]}" > "$work/line_view_test.out" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  cat "$work/line_view_test.out" >&2
  [ "$status" -ne 124 ] || fail "line view tests on the accessibility bus: no end within 120 s"
  fail "line view tests on the accessibility bus"
fi
for test in "${tests[@]}"; do
  grep -q "^PASS   : .*::$test()" "$work/line_view_test.out" || {
    cat "$work/line_view_test.out" >&2
    fail "$test did not run on the accessibility bus"
  }
done
echo "ok: line view events on the accessibility bus"

# The desktop's link handler, as Qt looks for it on the PATH.
mkdir "$work/bin"
cat > "$work/bin/xdg-open" <<SH
#!/bin/sh
printf '%s\n' "\$@" >> "$work/opened"
SH
chmod +x "$work/bin/xdg-open"

port=$(free_port)
mkdir "$work/jobs"
PATH="$work/bin:$PATH" "$vantrel" /V /I:127.0.0.1 /P:"$port" /T:"$work/jobs" /R:true > "$work/vantrel.out" 2>&1 &
program=$!

status=0
/usr/bin/python3 "$here/vantrel_a11y.py" "$port" "$work/opened" || status=$?
kill -0 "$program" 2> /dev/null || fail "vantrel ended while it was read"
[ "$status" -eq 0 ] || fail "the window as AT-SPI shows it is not as it should be"
echo "vantrel a11y: passed"
