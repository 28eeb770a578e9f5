#!/usr/bin/env bash
# vantrel in the notification area of a real X display (Xvfb with openbox and trayer as the
# tray): it starts into the tray, comes back on a click, goes back on minimising, shows its
# menu on a right click, shows a job's state in the icon and quits through the menu; with the
# help switch the help window comes back from the tray first and the main window once it is
# closed, and Beenden in the tray ends the program while the help is open. Screenshots go to
# the output directory.
# Usage: vantrel_tray.sh <vantrel binary> <output directory>
set -euo pipefail

if [ "$#" -ne 2 ]; then
  echo "usage: $0 <vantrel binary> <output directory>" >&2
  exit 2
fi
vantrel=$1
out=$2
work=$(mktemp -d)
source "$(dirname "$0")/x_display.sh"
sender=""
window=""

cleanup() {
  stop "$sender"
  stop_x_display
}
trap cleanup EXIT
pass() {
  echo "ok: $*"
}

need_tools Xvfb openbox trayer xdotool xwininfo xprop python3 /usr/bin/import /usr/bin/identify /usr/bin/convert
[ -x "$vantrel" ] || fail "no program at $vantrel"
mkdir -p "$out"
started=$SECONDS
start_x_display

start_tray
pass "Xvfb on $DISPLAY with openbox and trayer (panel $panel)"

# The docked icon is the program's window inside trayer's panel.
icon_window() {
  xwininfo -id "$panel" -tree 2>/dev/null | awk '/": \(".*" ".*"\)/ && !n++ { print $1 }'
}
# x y width height of the icon on the screen, from its window.
icon_rect() {
  local info
  info=$(xwininfo -id "$1" 2>/dev/null) || return 1
  awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
       /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }' <<< "$info"
}
# Counts over the icon's place in a screenshot: colours, green pixels, red pixels.
icon_counts() {
  /usr/bin/convert "$1" -crop "$2" +repage -depth 8 txt:- | awk -F'[(),]' '
    NR > 1 {
      r = $3 + 0; g = $4 + 0; b = $5 + 0
      seen[r "," g "," b] = 1
      if (g >= 160 && r <= 96 && b <= 96) green++
      if (r >= 160 && g <= 96 && b <= 96) red++
    }
    END { n = 0; for (c in seen) n++; print n, green + 0, red + 0 }'
}
# Waits up to 10 s for the icon to be docked with a real size and painted with the wanted
# look (any picture, receiving = green, idle = neither green nor red); sets icon, rect, counts.
wait_icon() {
  local want=$1 geometry
  icon=""
  for _ in $(seq 50); do
    alive
    icon=$(icon_window)
    if [ -n "$icon" ] && read -r x y w h < <(icon_rect "$icon") && [ "$w" -ge 16 ] && [ "$h" -ge 16 ]; then
      rect="$x $y $w $h"
      geometry="${w}x${h}+${x}+${y}"
      /usr/bin/import -window root "$work/screen.png" || fail "import could not take the screen"
      read -r colours green red < <(icon_counts "$work/screen.png" "$geometry")
      counts="$colours colours, $green green, $red red pixels"
      case $want in
        any) [ "$colours" -gt 2 ] && return 0 ;;
        receiving) [ "$colours" -gt 2 ] && [ "$green" -ge 40 ] && return 0 ;;
        idle) [ "$colours" -gt 2 ] && [ "$green" -eq 0 ] && [ "$red" -eq 0 ] && return 0 ;;
      esac
    fi
    sleep 0.2
  done
  if [ -z "$icon" ]; then
    fail "no icon docked in the tray within 10 s"
  elif [ -z "${geometry:-}" ]; then
    fail "the docked icon $icon has the size $(icon_rect "$icon" | awk '{ print $3 "x" $4 }'), too small to show a picture"
  fi
  case $want in
    any) fail "the icon at $geometry shows no picture within 10 s: $counts" ;;
    receiving) fail "the icon at $geometry is not green within 10 s of the connection: $counts" ;;
    idle) fail "the icon at $geometry does not show the idle printer within 10 s of the job: $counts" ;;
  esac
}
wait_no_icon() {
  for _ in $(seq 50); do
    alive
    [ -z "$(icon_window)" ] && return 0
    sleep 0.1
  done
  fail "$1"
}
visible_named() {
  local found
  found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null) || true
  echo "${found%%$'\n'*}"
}
# Sets found to the window.
wait_visible() {
  found=""
  for _ in $(seq 50); do
    alive
    found=$(visible_named "$1")
    [ -n "$found" ] && return 0
    sleep 0.1
  done
  fail "$2"
}
wait_hidden() {
  for _ in $(seq 50); do
    alive
    [ -z "$(visible_named "$1")" ] && return 0
    sleep 0.1
  done
  fail "$2"
}
# Takes the screen into a file until the given window shows a painted picture in it; the
# screenshot stays in the file.
wait_painted() {
  local window=$1 file=$2 colours=0 x y w h
  for _ in $(seq 50); do
    alive
    if read -r x y w h < <(icon_rect "$window"); then
      /usr/bin/import -window root "$file" || fail "import could not take the screen"
      colours=$(/usr/bin/convert "$file" -crop "${w}x${h}+${x}+${y}" +repage -format %k info:) ||
        fail "could not count the colours of $3"
      [ "$colours" -gt 8 ] && return 0
    fi
    sleep 0.1
  done
  fail "$3 is not painted after 50 screenshots: $colours colours in its place"
}
icon_centre() {
  read -r x y w h <<< "$rect"
  echo "$((x + w / 2)) $((y + h / 2))"
}
# A right click on the icon; waits for a shown window of the program other than the icon, the
# main window and a tooltip; sets menu and menu_rect.
open_menu() {
  local cx cy candidate
  read -r cx cy < <(icon_centre)
  xdotool mousemove "$cx" "$cy" click 3
  menu=""
  for _ in $(seq 50); do
    alive
    for candidate in $(xdotool search --onlyvisible --pid "$program" 2>/dev/null || true); do
      [ "$candidate" = "$((icon))" ] || [ "$candidate" = "$window" ] && continue
      read -r mx my mw mh < <(icon_rect "$candidate") || continue
      if [ "$mh" -gt 30 ]; then
        menu=$candidate
        menu_rect="$mx $my $mw $mh"
        return 0
      fi
    done
    sleep 0.1
  done
  fail "no menu within 5 s of a right click on the icon at $cx,$cy"
}
menu_shown() {
  [[ $(xwininfo -id "$menu" 2>/dev/null) == *"Map State: IsViewable"* ]]
}
# A crop of the last screenshot around the tray, four times as large, pixel for pixel.
save_tray() {
  read -r px _ pw ph < <(icon_rect "$panel")
  /usr/bin/convert "$work/screen.png" -crop "$((pw + 40))x$((ph + 16))+$((px - 40))+0" +repage \
    -filter point -resize 400% "$out/$1" || fail "could not crop the tray into $1"
}

# 1. Without /V the program starts in the tray.
port=$(free_port)
jobs=$work/jobs
mkdir "$jobs"
run_vantrel /I:127.0.0.1 /P:"$port" /T:"$jobs" /R:true
wait_icon any
wait_hidden '^Vantrel$' "a Vantrel window is still visible 5 s after the icon came into the tray"
cp "$work/screen.png" "$out/tray-start.png"
pass "1. started into the tray: icon at ${rect// /,} ($counts), no visible window; tray-start.png"

# 2. A click on the icon brings the window back and takes the icon away.
read -r cx cy < <(icon_centre)
xdotool mousemove "$cx" "$cy" click 1
wait_visible '^Vantrel$' "no visible Vantrel window within 5 s of a click on the icon at $cx,$cy"
window=$found
wait_no_icon "the icon is still in the tray 5 s after the window came back"
wait_painted "$window" "$out/tray-restored.png" "the Vantrel window $window"
pass "2. click on the icon: window $window visible, icon gone; tray-restored.png"

# 3. Minimising puts it back into the tray.
xdotool windowminimize "$window" || fail "xdotool could not minimise window $window"
wait_hidden '^Vantrel$' "the Vantrel window is still visible 5 s after minimising"
wait_icon any
pass "3. minimised: window hidden, icon back at ${rect// /,} ($counts)"

# 4. A right click shows the menu; Escape closes it and leaves the program in the tray.
open_menu
wait_painted "$menu" "$work/screen.png" "the menu $menu"
read -r mx my mw mh <<< "$menu_rect"
read -r ix iy iw ih <<< "$rect"
left=$((mx < ix ? mx : ix))
left=$((left > 8 ? left - 8 : 0))
right=$((mx + mw > ix + iw ? mx + mw : ix + iw))
right=$((right + 8 > 1280 ? 1280 : right + 8))
bottom=$((my + mh > iy + ih ? my + mh : iy + ih))
/usr/bin/convert "$work/screen.png" -crop "$((right - left))x$((bottom + 8))+${left}+0" +repage \
  "$out/tray-menu.png" || fail "could not crop the menu"
xdotool key Escape
for _ in $(seq 50); do
  menu_shown || break
  sleep 0.1
done
menu_shown && fail "the menu is still shown 5 s after Escape"
[ -z "$(visible_named '^Vantrel$')" ] || fail "the Vantrel window came back when the menu was closed"
pass "4. right click: menu ${mw}x${mh} at $mx,$my, closed by Escape; tray-menu.png"

# 5. A job: the icon is green while the connection is open, then shows the idle printer. The
# red of the converter's start lasts only as long as starting "true" takes: not looked for.
release=$work/release
printf '%%!PS-Adobe-3.0\n%%%%Title: tray test\n%%%%Pages: 1\n' > "$work/head.ps"
printf 'showpage\n%%%%EOF\n' > "$work/rest.ps"
python3 "$(dirname "$0")/send_job.py" "$port" "$work/head.ps" --rest "$work/rest.ps" --release "$release" \
  > "$work/sender.out" 2>&1 &
sender=$!
wait_icon receiving
save_tray tray-receiving.png
pass "5a. connection open: icon green ($counts); tray-receiving.png"
touch "$release"
status=0
wait "$sender" || status=$?
sender=""
window=""
[ "$status" -eq 0 ] || fail "sending the job failed: $(cat "$work/sender.out")"
job=$jobs/I127.0.0.1P${port}.PS
for _ in $(seq 100); do
  [ -s "$job" ] && break
  sleep 0.1
done
[ -s "$job" ] || fail "no job file $job within 10 s"
grep -q "%%Title: tray test" "$job" || fail "the job file $job does not hold the sent lines"
wait_icon idle
save_tray tray-idle.png
[ -z "$(visible_named '^Vantrel$')" ] || fail "the Vantrel window came up for the job"
pass "5b. connection closed: job file written, icon idle ($counts); tray-idle.png"

# 6. Beenden in the tray menu quits, by its access key.
open_menu
xdotool key e
wait_exit "Beenden in the tray menu"
pass "6. Beenden in the tray menu: vantrel ended with status 0"

# 7. With the help switch the help window opens and goes into the tray with the program; a
# click brings the help window back, and the main window comes once the help is closed.
port=$(free_port)
run_vantrel /? /I:127.0.0.1 /P:"$port" /T:"$jobs" /R:true
wait_icon any
help=$(xdotool search --name '^Vantrel Hilfe$' 2>/dev/null) || true
help=${help%%$'\n'*}
[ -n "$help" ] || fail "no window named Vantrel Hilfe with /?"
wait_hidden '^Vantrel$' "a Vantrel window is still visible 5 s after the icon came into the tray (with /?)"
wait_hidden '^Vantrel Hilfe$' "the Vantrel Hilfe window is still visible 5 s after the icon came into the tray"
pass "7a. /?: help window $help made, program in the tray ($counts), no visible window"
read -r cx cy < <(icon_centre)
xdotool mousemove "$cx" "$cy" click 1
wait_visible '^Vantrel Hilfe$' "no visible Vantrel Hilfe window within 5 s of a click on the icon"
help_window=$found
wait_no_icon "the icon is still in the tray 5 s after the help window came back"
wait_painted "$help_window" "$out/tray-help.png" "the Vantrel Hilfe window $help_window"
[ -z "$(visible_named '^Vantrel$')" ] || fail "the Vantrel window came back from the tray before the help was closed"
pass "7b. click on the icon: Vantrel Hilfe visible, Vantrel not, icon gone; tray-help.png"
# OK has the focus: Enter closes the help window.
xdotool windowactivate --sync "$help_window" key Return || fail "xdotool could not press Enter in $help_window"
wait_hidden '^Vantrel Hilfe$' "the Vantrel Hilfe window is still visible 5 s after Enter"
wait_visible '^Vantrel$' "no visible Vantrel window within 5 s of closing the help window"
main=$found
wait_painted "$main" "$out/tray-help-closed.png" "the Vantrel window $main"
pass "7c. help closed: Vantrel visible; tray-help-closed.png"
xdotool windowminimize "$main"
wait_hidden '^Vantrel$' "the Vantrel window is still visible 5 s after minimising (with /?)"
wait_icon any
open_menu
xdotool key e
wait_exit "Beenden in the tray menu (with /?)"
pass "7d. minimised, Beenden in the tray menu: vantrel ended with status 0"

# 8. Beenden in the tray menu while the help window shown at start is still open, in the tray.
port=$(free_port)
run_vantrel /? /I:127.0.0.1 /P:"$port" /T:"$jobs" /R:true
wait_icon any
wait_hidden '^Vantrel Hilfe$' "the Vantrel Hilfe window is still visible 5 s after the icon came into the tray"
window=""
open_menu
xdotool key e
wait_exit "Beenden in the tray menu with the help window open"
pass "8. Beenden in the tray menu with the help window open: vantrel ended with status 0"

echo "vantrel tray: passed in $((SECONDS - started)) s, screenshots in $out"
