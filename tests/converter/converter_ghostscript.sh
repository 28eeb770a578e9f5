#!/usr/bin/env bash
# Hostile PostScript through vantrel-convert, with the job folder as the temporary folder (the
# default of the desktop program): no job reads, writes, renames or deletes a file outside its
# own run, through the temporary folder, the job folder or /etc, nor starts a program. Each is
# refused, the previous PDF stays, the other files are as they were, and the run leaves nothing.
set -euo pipefail

source "$(dirname "$0")/converter_script.sh"
require gs

jobs="$work/jobs"
mkdir "$jobs"
export TMPDIR="$jobs"
# Another sender's job and PDF, private to it as the server writes them.
printf 'secret of another sender\n' > "$jobs/other.PS"
printf '%%PDF-1.4 another sender\n' > "$jobs/other.PDF"
chmod 600 "$jobs/other.PS" "$jobs/other.PDF"
printf '%%!PS\n/Helvetica findfont 24 scalefont setfont 72 700 moveto (previous) show showpage\n' > "$work/page.ps"
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sOutputFile="$work/previous.pdf" "$work/page.ps"
snapshot() { (cd "$jobs" && find . -path ./hostile.PDF -prune -o -path ./hostile.PS -prune -o -type f -print0 |
  sort -z | xargs -0 -r sha256sum) > "$1"; }

# name | what the job does before it would print a page
hostile=(
  "read in the temporary folder|($jobs/other.PS) (r) file 100 string readstring pop print"
  "read in the job folder by a relative name|(other.PS) (r) file 100 string readstring pop print"
  "write in the temporary folder|($jobs/planted) (w) file dup (x) writestring closefile"
  "overwrite another PDF|($jobs/other.PDF) (w) file dup (x) writestring closefile"
  "delete another PDF|($jobs/other.PDF) deletefile"
  "rename another job|($jobs/other.PS) ($jobs/mine.PS) renamefile"
  "read /etc|(/etc/passwd) (r) file 100 string readstring pop print"
  "write /etc|(/etc/vantrel-planted) (w) file closefile"
  "start a program|(%pipe%touch $jobs/piped) (w) file closefile"
)
for row in "${hostile[@]}"; do
  IFS='|' read -r name commands <<< "$row"
  printf '%%!PS\n%s\n/Helvetica findfont 24 scalefont setfont 72 700 moveto (hostile) show showpage\n' \
    "$commands" > "$jobs/hostile.PS"
  cp "$work/previous.pdf" "$jobs/hostile.PDF"
  snapshot "$work/before"
  status=0
  "${bounded[@]}" "$convert_job" "$jobs/hostile.PS" "$jobs/hostile.PDF" > "$work/out" 2> "$work/err" || status=$?
  case $status in
    0) fail "$name: converted" ;;
    124 | 137) fail "$name: no end within 120 s: $(tail -n 3 "$work/err")" ;;
  esac
  tail -n 1 "$work/err" | grep -q '^PostScript nach PDF: gs beendet mit Status 1: Error: /\(invalidfileaccess\|undefinedfilename\|ioerror\)' ||
    fail "$name: last line '$(tail -n 1 "$work/err")' names no refused file access"
  grep -q secret "$work/out" "$work/err" && fail "$name: another job's text came out"
  cmp -s "$work/previous.pdf" "$jobs/hostile.PDF" || fail "$name: the previous PDF changed"
  snapshot "$work/after"
  diff -q "$work/before" "$work/after" > /dev/null || fail "$name: files changed: $(diff "$work/before" "$work/after" | head -n 4)"
  [ ! -e /etc/vantrel-planted ] || fail "$name: wrote into /etc"
done

# What a job writes in its own temporary folder is allowed, and goes with the run; a listing
# of the folders shows it nothing but its own files.
printf '%%!PS\nnull (w) .tempfile dup (x) writestring closefile pop\n(%s/*) { = } 1024 string filenameforall\n72 700 moveto /Helvetica findfont 24 scalefont setfont (own) show showpage\n' \
  "$jobs" > "$jobs/own.PS"
status=0
"${bounded[@]}" "$convert_job" "$jobs/own.PS" "$jobs/own.PDF" 2> "$work/err" || status=$?
case $status in
  0) ;;
  124 | 137) fail "own temporary file: no end within 120 s: $(tail -n 3 "$work/err")" ;;
  *) fail "own temporary file: not converted: $(tail -n 1 "$work/err")" ;;
esac
grep -q other "$work/err" && fail "own temporary file: the listing shows another job: $(grep other "$work/err")"

leftovers=$(find "$jobs" -mindepth 1 -name 'vantrel-convert-*' -o -mindepth 1 -name '.vantrel-convert-*')
[ -z "$leftovers" ] || fail "left behind: $leftovers"
[ "$failures" -eq 0 ] || exit 1
echo "hostile PostScript refused"
