# What the scripts that run vantrel on a real X display share: sourced, not run. The script
# sets "work" to its scratch directory first; the variables xvfb, wm and program hold the
# processes started here, tray and panel those of start_tray; stop_x_display ends them all.

xvfb=""
wm=""
tray=""
panel=""
program=""

# Ends a process, given its id or nothing: politely first, then for good.
stop() {
  if [ -n "$1" ] && kill -0 "$1" 2>/dev/null; then
    kill -TERM "$1" 2>/dev/null || true
    for _ in $(seq 50); do
      kill -0 "$1" 2>/dev/null || return 0
      sleep 0.1
    done
    kill -KILL "$1" 2>/dev/null || true
  fi
}

# Ends the program, the tray, the window manager and the display, then removes the scratch
# directory: the clean-up at every script's exit, after the processes of its own.
stop_x_display() {
  stop "$program"
  stop "$tray"
  stop "$wm"
  stop "$xvfb"
  rm -rf "$work"
}

fail() {
  echo "FAIL: $*" >&2
  local log
  for log in "$work/vantrel.out" "$work/trayer.out" "$work/xvfb.out"; do
    if [ -s "$log" ]; then
      echo "--- $(basename "$log" .out)'s output ---" >&2
      cat "$log" >&2
    fi
  done
  exit 1
}

# xdotool's --sync waits for the window manager without a bound of its own; a call that does
# not end in time fails as a refused one does.
xdotool() { timeout -k 2 20 xdotool "$@"; }

# Fails unless every tool named is there.
need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" > /dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
  done
}

# Xvfb at 96 dpi on a display it picks itself, exported as DISPLAY, with openbox managing it:
# the window manager gives windows their frame and place and makes minimising and Alt+F4 work.
# Without -noreset the server starts afresh whenever its last client leaves, and a client that
# connects just then (openbox after the first xprop here) is turned away.
start_x_display() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -dpi 96 -nolisten tcp -noreset 3> "$work/display" > "$work/xvfb.out" 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || fail "Xvfb ended at once: $(cat "$work/xvfb.out")"
    sleep 0.1
  done
  [ -s "$work/display" ] || fail "Xvfb reported no display within 10 s"
  DISPLAY=":$(head -n 1 "$work/display")"
  export DISPLAY

  openbox --sm-disable > "$work/openbox.out" 2>&1 &
  wm=$!
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    kill -0 "$wm" 2>/dev/null || fail "openbox ended at once: $(cat "$work/openbox.out")"
    sleep 0.1
  done
  xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id" || fail "openbox did not take the display within 10 s"
}

# vantrel asks once at its start whether there is a tray; the tray is there when the manager
# selection of the screen has an owner.
tray_owner() {
  python3 - <<'PY'
import ctypes
x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XGetSelectionOwner.restype = ctypes.c_ulong
display = x11.XOpenDisplay(None)
atom = x11.XInternAtom(display, b"_NET_SYSTEM_TRAY_S0", 0)
print(x11.XGetSelectionOwner(display, atom))
PY
}

# The tray: trayer as a panel at the top right corner that docks icons by the freedesktop tray
# protocol; returns once it owns the tray selection and its panel window exists (in panel).
start_tray() {
  trayer --edge top --align right --widthtype pixel --width 120 --height 24 --transparent false \
    --tint 0xaaaaaa > "$work/trayer.out" 2>&1 &
  tray=$!
  for _ in $(seq 100); do
    [ "$(tray_owner)" != 0 ] && break
    kill -0 "$tray" 2>/dev/null || fail "trayer ended at once"
    sleep 0.1
  done
  [ "$(tray_owner)" != 0 ] || fail "trayer took no tray selection within 10 s"
  panel=""
  for _ in $(seq 100); do
    panel=$(xwininfo -root -tree | awk '/\("panel" "trayer"\)/ && !n++ { print $1 }')
    [ -n "$panel" ] && break
    sleep 0.1
  done
  [ -n "$panel" ] || fail "no trayer panel window within 10 s"
}

# Fails when the program under test, or the tray once started, has ended.
alive() {
  if [ -n "$tray" ]; then
    kill -0 "$tray" 2>/dev/null || fail "trayer ended"
  fi
  if ! kill -0 "$program" 2>/dev/null; then
    local status=0
    wait "$program" || status=$?
    program=""
    fail "vantrel ended with status $status"
  fi
}

# Waits for the program under test to end by itself, with status 0, after what $1 names.
wait_exit() {
  for _ in $(seq 100); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$program" 2>/dev/null && fail "vantrel still runs 10 s after $1"
  local status=0
  wait "$program" || status=$?
  program=""
  [ "$status" -eq 0 ] || fail "vantrel ended with status $status after $1"
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Starts the vantrel under test with the given switches; its output goes to vantrel.out.
run_vantrel() {
  mkdir -p -m 700 "$work/runtime"
  # This display has no session bus: without "disabled:" libdbus tries to launch one for it,
  # fails, and leaks its read buffer on the way, which LeakSanitizer then reports.
  DBUS_SESSION_BUS_ADDRESS=disabled: XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=xcb \
    "$vantrel" "$@" > "$work/vantrel.out" 2>&1 &
  program=$!
}
