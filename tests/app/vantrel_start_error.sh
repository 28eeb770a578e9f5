#!/usr/bin/env bash
# vantrel started with a port that is no number, on a real X display (Xvfb with openbox), first
# without a tray, then with trayer as the tray: the main window comes up at once with the error
# box in front of it, whatever the tray and /V (with the help switch, once the help window shown
# first is closed); once the box is confirmed, Beenden in the main
# menu and closing the window each end the program with status 0. A screenshot of the box goes
# to the output directory.
# Usage: vantrel_start_error.sh <vantrel binary> <output directory>
set -euo pipefail

if [ "$#" -ne 2 ]; then
  echo "usage: $0 <vantrel binary> <output directory>" >&2
  exit 2
fi
vantrel=$1
out=$2
work=$(mktemp -d)
source "$(dirname "$0")/x_display.sh"

trap stop_x_display EXIT
pass() {
  echo "ok: $*"
}

need_tools Xvfb openbox trayer xdotool xprop xwininfo python3 /usr/bin/import
[ -x "$vantrel" ] || fail "no program at $vantrel"
mkdir -p "$out"
started=$SECONDS
start_x_display

window_type() {
  xprop -id "$1" _NET_WM_WINDOW_TYPE 2>/dev/null | sed -n 's/.*= //p'
}
viewable() {
  [[ $(xwininfo -id "$1" 2>/dev/null) == *"Map State: IsViewable"* ]]
}
# The box and the main window carry the same title, "Vantrel"; the box is the dialog of the
# two. Waits until both are shown; sets box and main.
wait_box() {
  local candidate
  for _ in $(seq 100); do
    alive
    box=""
    main=""
    for candidate in $(xdotool search --onlyvisible --name '^Vantrel$' 2>/dev/null || true); do
      case $(window_type "$candidate") in
        *_NET_WM_WINDOW_TYPE_DIALOG*) box=$candidate ;;
        *_NET_WM_WINDOW_TYPE_NORMAL*) main=$candidate ;;
      esac
    done
    [ -n "$box" ] && [ -n "$main" ] && return 0
    sleep 0.1
  done
  fail "$1: no error box in front of a visible main window within 10 s (box '${box}', main window '${main}')"
}
# The box belongs to the main window and lies above it in the window manager's stacking.
check_box_in_front() {
  local transient stacking
  transient=$(xprop -id "$box" WM_TRANSIENT_FOR | sed -n 's/.*window id # //p')
  [ "$((transient))" = "$((main))" ] || fail "$1: the box $box belongs to '$transient', not to the main window $main"
  stacking=$(xprop -root _NET_CLIENT_LIST_STACKING | sed -n 's/.*# //p' | tr -d ' ' | tr ',' '\n')
  local box_place main_place
  box_place=$(grep -n -x "$(printf '0x%x' "$box")" <<< "$stacking" | cut -d: -f1)
  main_place=$(grep -n -x "$(printf '0x%x' "$main")" <<< "$stacking" | cut -d: -f1)
  [ -n "$box_place" ] && [ -n "$main_place" ] && [ "$box_place" -gt "$main_place" ] ||
    fail "$1: the box is not stacked above the main window: $(xprop -root _NET_CLIENT_LIST_STACKING)"
}
wait_gone() {
  for _ in $(seq 50); do
    alive
    viewable "$1" || return 0
    sleep 0.1
  done
  fail "$2"
}
# Waits for a menu of the program other than the main window to be shown.
wait_menu() {
  local candidate
  for _ in $(seq 50); do
    alive
    for candidate in $(xdotool search --onlyvisible --pid "$program" 2>/dev/null || true); do
      [ "$((candidate))" = "$((main))" ] && continue
      [[ $(window_type "$candidate") == *_NET_WM_WINDOW_TYPE_DROPDOWN_MENU* ]] && return 0
    done
    sleep 0.1
  done
  fail "$1: no Datei menu within 5 s of Alt+D"
}

# With the help switch the help window comes first, alone; Enter on its OK closes it.
close_help() {
  local help=""
  for _ in $(seq 100); do
    alive
    help=$(xdotool search --onlyvisible --name '^Vantrel Hilfe$' 2>/dev/null) || true
    help=${help%%$'\n'*}
    [ -n "$help" ] && break
    sleep 0.1
  done
  [ -n "$help" ] || fail "$1: no visible Vantrel Hilfe window within 10 s"
  [ -z "$(xdotool search --onlyvisible --name '^Vantrel$' 2>/dev/null)" ] ||
    fail "$1: a Vantrel window is shown while the help window shown at start is open"
  xdotool windowactivate --sync "$help" key Return || fail "$1: xdotool could not press Enter in the help window"
  wait_gone "$help" "$1: the help window is still shown 5 s after Enter"
}

# One start: its name, how the program is ended (Beenden or closed), then the switches.
run_case() {
  local name=$1 ending=$2
  shift 2
  run_vantrel /I:127.0.0.1 /T:"$work" /R:true "$@"
  if [[ " $* " == *" /? "* ]]; then
    close_help "$name"
  fi
  wait_box "$name"
  check_box_in_front "$name"
  if [ ! -s "$out/start-error.png" ]; then
    /usr/bin/import -window root "$out/start-error.png" || fail "import could not take the screen"
  fi
  xdotool windowactivate --sync "$box" key Return || fail "$name: xdotool could not press Enter in the box"
  wait_gone "$box" "$name: the box is still shown 5 s after Enter"
  viewable "$main" || fail "$name: the main window went with the box"
  xdotool windowactivate --sync "$main" || fail "$name: xdotool could not activate the main window"
  case $ending in
    Beenden)
      xdotool key alt+d
      wait_menu "$name"
      xdotool key e
      ;;
    closed)
      xdotool key alt+F4
      ;;
  esac
  wait_exit "$name: $ending"
  pass "$name ($*): box $box in front of window $main, confirmed; $ending ended vantrel with status 0"
}

for ending in Beenden closed; do
  run_case "no tray" "$ending" /P:abc
  run_case "no tray, /V" "$ending" /V /P:abc
done
run_case "no tray, help" Beenden /? /P:abc
start_tray
pass "trayer docks icons now (panel $panel)"
for ending in Beenden closed; do
  run_case "tray" "$ending" /P:abc
  run_case "tray, /V" "$ending" /P:abc /V
done
run_case "tray, help" closed /P:abc /?

echo "vantrel start error: passed in $((SECONDS - started)) s, screenshot $out/start-error.png"
