#!/usr/bin/env bash
# vantrel as a process on a real X display (Xvfb with openbox): a small PostScript job in, a PDF
# out through ps2pdf, a PNG screenshot of the main window with its frame, then quit by Alt+F4.
# Usage: vantrel_screenshot.sh <vantrel binary> <output png>
set -euo pipefail

if [ "$#" -ne 2 ]; then
  echo "usage: $0 <vantrel binary> <output png>" >&2
  exit 2
fi
vantrel=$1
png=$2
work=$(mktemp -d)
source "$(dirname "$0")/x_display.sh"

trap stop_x_display EXIT

need_tools Xvfb openbox xdotool xwininfo xprop ps2pdf python3 /usr/bin/import /usr/bin/identify /usr/bin/convert
[ -x "$vantrel" ] || fail "no program at $vantrel"
start_x_display

port=$(free_port)
jobs=$work/jobs
mkdir "$jobs"
run_vantrel /V /I:127.0.0.1 /P:"$port" /T:"$jobs" /R:ps2pdf

window=""
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --name '^Vantrel$' 2>/dev/null | head -n 1) || true
  [ -n "$window" ] && break
  if ! kill -0 "$program" 2>/dev/null; then
    status=0
    wait "$program" || status=$?
    program=""
    fail "vantrel ended with status $status before showing its window"
  fi
  sleep 0.2
done
[ -n "$window" ] || fail "no visible window named Vantrel within 20 s"

cat > "$work/page.ps" <<'PS'
%!PS-Adobe-3.0
%%Pages: 1
%%EndComments
%%Page: 1 1
/Helvetica findfont 24 scalefont setfont
72 700 moveto (Vantrel screenshot page) show
showpage
%%EOF
PS

python3 "$(dirname "$0")/send_job.py" "$port" "$work/page.ps" || fail "sending the job failed"

# Once the PDF is there, the converter block is in the status log.
job=$jobs/I127.0.0.1P${port}.PS
pdf=$jobs/I127.0.0.1P${port}.PDF
for _ in $(seq 200); do
  [ -s "$pdf" ] && break
  sleep 0.1
done
[ -s "$pdf" ] || fail "no PDF from ps2pdf within 20 s"
[ -f "$job" ] || fail "no job file $job"
cmp -s "$work/page.ps" "$job" || fail "job file differs from the sent job"
# Time for the last changes to be painted.
sleep 1

# The window's frame, from the window manager's extents around the client's place on the screen.
geometry=$(xwininfo -id "$window")
x=$(awk '/Absolute upper-left X:/ { print $4 }' <<< "$geometry")
y=$(awk '/Absolute upper-left Y:/ { print $4 }' <<< "$geometry")
width=$(awk '/Width:/ { print $2 }' <<< "$geometry")
height=$(awk '/Height:/ { print $2 }' <<< "$geometry")
read -r left right top bottom < <(xprop -id "$window" _NET_FRAME_EXTENTS | sed -n 's/.* = //p' | tr -d ',') ||
  fail "openbox set no frame extents on the window"
crop="$((width + left + right))x$((height + top + bottom))+$((x - left))+$((y - top))"
/usr/bin/import -window root "$work/screen.png" || fail "import could not take the screen"
/usr/bin/convert "$work/screen.png" -crop "$crop" +repage "$png" || fail "could not crop the screen to $crop"

# A real picture: a PNG of the frame's size with more than a handful of colours.
read -r format size colours < <(/usr/bin/identify -format '%m %wx%h %k\n' "$png") || fail "identify cannot read $png"
[ "$format" = PNG ] || fail "$png is $format, not PNG"
[ "$size" = "$((width + left + right))x$((height + top + bottom))" ] || fail "$png is $size, the window $crop"
[ "$colours" -gt 16 ] || fail "$png has only $colours colours"

# Alt+F4 through the window manager closes the main window, which quits the program.
xdotool windowactivate --sync "$window" key alt+F4 || fail "xdotool could not press Alt+F4 on the window"
for _ in $(seq 100); do
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$program" 2>/dev/null && fail "vantrel still runs 10 s after Alt+F4"
status=0
wait "$program" || status=$?
program=""
[ "$status" -eq 0 ] || fail "vantrel ended with status $status after Alt+F4"
echo "vantrel screenshot: passed, $png ($size, $colours colours)"
