#!/usr/bin/env bash
# vantreld's IPP printer (/E:) with the default converter: an IPP job takes the raw job's way
# into TEMP/I<client>P<IPP port>.PS and its PDF, with its name and user in the Connect block;
# /E: equal to /P: is a binding error with the raw port's exit; a private CUPS prints a
# Debian document through a driverless queue (lpadmin -m everywhere) into a PDF with every page,
# and a colour document with copies, pages, paper and gray asked for into a PDF that follows
# them, after which SIGTERM ends vantreld with 0.
#
#   vantreld_ipp.sh VANTRELD CONVERTER WORK_DIR
set -euo pipefail
vantreld=$(realpath "$1")
converter=$(realpath "$2")
work=$(realpath -m "$3")
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work/spool" "$work/documents"
# Away from the machine's system bus, and so from a DNS-SD daemon on it.
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent

source "$here/../support/background_processes.sh"
pages() { pdfinfo "$1" 2>/dev/null | sed -n 's/^Pages: *//p'; }
has_pages() { [ "$(pages "$1")" = "$2" ]; }
count_at_least() { [ "$(grep -c -- "$1" "$2")" -ge "$3" ]; }

cd "$work/documents"
"$here/make_ipp_documents.sh" . >/dev/null 2>&1

echo "=== /E: equal to /P:"
port=$(free_port)
status=0
within 60 "$vantreld" /I:127.0.0.1 /P:"$port" /E:"$port" /T:"$work/spool" >"$work/same-port.log" 2>&1 || status=$?
[ "$status" = 75 ] || fail "exit $status, not 75"
grep -q "Binding Error" "$work/same-port.log" || fail "no Binding Error block"

echo "=== an IPP job becomes a job file and a PDF"
raw_port=$(free_port)
ipp_port=$(free_port)
"$vantreld" /I:127.0.0.1 /P:"$raw_port" /E:"$ipp_port" /T:"$work/spool" /R:"$converter" >"$work/vantreld.log" 2>&1 &
pids+=($!)
vantreld_pid=$!
await "$vantreld_pid" grep -q "ipp://127.0.0.1:$ipp_port/ipp/print" "$work/vantreld.log"
uri="ipp://127.0.0.1:$ipp_port/ipp/print"
job_file="$work/spool/I127.0.0.1P$ipp_port.PS"
within 300 ipptool -T 60 -t -f document-36.pdf -d job-name=Sechsunddreissig "$uri" print-job.test >"$work/print-job.log" 2>&1 ||
  fail "print-job.test"
await "$vantreld_pid" has_pages "$work/spool/I127.0.0.1P$ipp_port.PDF" 36
cmp document-36.pdf "$job_file" || fail "the job file is not the PDF sent"
grep -q "^IPP-Job  :.* (.*)$" "$work/vantreld.log" || fail "no IPP-Job line"
grep -q "^Peer IP  :127.0.0.1$" "$work/vantreld.log" || fail "no Peer IP line"

echo "=== CUPS prints a Debian document through a driverless queue"
document=$(ls /usr/share/doc/debian-refcard/refcard-en-a4.pdf* | head -n 1)
case "$document" in
  *.gz) gunzip -c "$document" >refcard.pdf ;;
  *) cp "$document" refcard.pdf ;;
esac
expected=$(pages refcard.pdf)
[ "${expected:-0}" -ge 2 ] || fail "the document has ${expected:-no} pages"
cups_port=$(free_port)
# CUPS runs its filters as the user lp, which must reach the spooled document: not below a
# build folder that may lie in root's home (a fresh machine's clone does), but in /tmp.
cups=$(mktemp -d /tmp/vantrel-cups.XXXXXX)
scratch+=("$cups")
chmod 0755 "$cups"
mkdir -p "$cups"/{spool,cache,state,log,tmp}
cat >"$cups/cupsd.conf" <<EOF
Listen 127.0.0.1:$cups_port
LogLevel debug
Browsing Off
DefaultAuthType None
<Location />
  Order allow,deny
  Allow from 127.0.0.1
</Location>
<Location /admin>
  Order allow,deny
  Allow from 127.0.0.1
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
cat >"$cups/cups-files.conf" <<EOF
ServerRoot $cups
RequestRoot $cups/spool
CacheDir $cups/cache
StateDir $cups/state
TempDir $cups/tmp
AccessLog $work/cups-access.log
ErrorLog $work/cups-error.log
PageLog $cups/log/page_log
Printcap $cups/printcap
FileDevice No
EOF
cupsd -f -c "$cups/cupsd.conf" -s "$cups/cups-files.conf" &
pids+=($!)
cupsd_pid=$!
export CUPS_SERVER="127.0.0.1:$cups_port"
# lpstat -r exits with 0 either way; only its words tell.
cupsd_runs() { [ "$(within 30 lpstat -r)" = "scheduler is running" ]; }
await "$cupsd_pid" cupsd_runs
within 120 lpadmin -p Vantrel -E -v "$uri" -m everywhere || fail "lpadmin"
runs=$(grep -c "^Programm :" "$work/vantreld.log")
within 60 lp -d Vantrel -t Referenzkarte refcard.pdf >/dev/null || fail "lp"
await "$vantreld_pid" count_at_least "^Programm :" "$work/vantreld.log" $((runs + 1))
await "$vantreld_pid" has_pages "$work/spool/I127.0.0.1P$ipp_port.PDF" "$expected"
pdftotext "$work/spool/I127.0.0.1P$ipp_port.PDF" "$work/refcard.txt"
grep -q "dpkg-query" "$work/refcard.txt" || fail "the PDF does not hold the text"

echo "=== CUPS passes a job's options on, and the PDF follows them"
# Four pages in colour, each naming itself; two copies of pages 2 and 3 on Letter in gray.
for page in 1 2 3 4; do
  printf '%%!PS\n1 0 0 setrgbcolor 72 72 300 300 rectfill\n'
  printf '0 0 1 setrgbcolor /Helvetica findfont 48 scalefont setfont 72 600 moveto (Seite %s) show showpage\n' "$page"
done >four.ps
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sPAPERSIZE=a4 -sOutputFile=four.pdf four.ps
runs=$(grep -c "^Programm :" "$work/vantreld.log")
within 60 lp -d Vantrel -t Optionen -n 2 -o page-ranges=2-3 -o media=na_letter_8.5x11in \
  -o print-color-mode=monochrome four.pdf >/dev/null || fail "lp with options"
await "$vantreld_pid" count_at_least "^Programm :" "$work/vantreld.log" $((runs + 1))
pdf="$work/spool/I127.0.0.1P$ipp_port.PDF"
await "$vantreld_pid" has_pages "$pdf" 4
pdfinfo "$pdf" | grep -q "^Page size: *612 x 792 pts" || fail "not on Letter: $(pdfinfo "$pdf" | grep "Page size")"
order=$(pdftotext "$pdf" - | grep -o 'Seite [0-9]' | tr -d 'Seite ' | tr '\n' ' ')
[ "$order" = "2 3 2 3 " ] || fail "pages $order, 2 3 2 3 expected"
"$here/../support/pdf_is_gray.py" "$pdf" || fail "the PDF is not gray"

echo "=== SIGTERM after CUPS printed through it: a clean end"
kill -TERM "$vantreld_pid"
finished "$vantreld_pid" 60 "vantreld after SIGTERM"
[ "$status" = 0 ] || fail "vantreld ended with $status after SIGTERM"
echo "vantreld IPP passed"
