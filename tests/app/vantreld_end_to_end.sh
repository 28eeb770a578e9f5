#!/usr/bin/env bash
# vantreld as a process: a real PostScript job in, a PDF out through Ghostscript's ps2pdf;
# the help, a bad first apply, and shutdown by signal.
set -euo pipefail

vantreld=$1
work=$(mktemp -d)
server=""
cleanup() {
  if [ -n "$server" ] && kill -0 "$server" 2>/dev/null; then
    kill -KILL "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  echo "--- status log ---" >&2
  cat "$work/log" >&2 2>/dev/null || true
  exit 1
}

# The help: 28 lines, exit 0.
"$vantreld" /? > "$work/help"
[ "$(wc -l < "$work/help")" -eq 28 ] || fail "help has $(wc -l < "$work/help") lines"
[ "$(head -n 1 "$work/help")" = "Aufrufparameter:" ] || fail "help starts wrongly"

# A port text that is no integer text: the error on standard error, exit 2.
status=0
"$vantreld" /I:127.0.0.1 /P:abc /T:"$work" > /dev/null 2> "$work/error" || status=$?
[ "$status" -eq 2 ] || fail "bad port gave exit status $status"
grep -qx "'abc' ist kein gültiger Integerwert" "$work/error" || fail "bad port error text: $(cat "$work/error")"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$vantreld" /I:127.0.0.1 /P:"$port" /T:"$work" > "$work/log" &
server=$!
for _ in $(seq 100); do
  grep -q "Binding Changed" "$work/log" 2>/dev/null && break
  sleep 0.1
done
grep -q "Binding Changed" "$work/log" || fail "vantreld did not start listening"

# Text-only PostScript: the job file's CR LF line ends leave it intact.
cat > "$work/page.ps" <<'PS'
%!PS-Adobe-3.0
%%Pages: 1
%%EndComments
%%Page: 1 1
/Helvetica findfont 24 scalefont setfont
72 700 moveto (Vantrel end-to-end page) show
72 650 moveto (Umlaute: \344\366\374) show
showpage
%%EOF
PS

# Send as a printer queue does: the whole job, a half-close, then wait for the close.
python3 "$(dirname "$0")/send_job.py" "$port" "$work/page.ps" || fail "sending the job failed"

job="$work/I127.0.0.1P${port}.PS"
pdf="$work/I127.0.0.1P${port}.PDF"
[ -f "$job" ] || fail "no job file"
python3 - "$work/page.ps" "$job" <<'PY' || fail "job file differs from the sent job with CR LF line ends"
import sys
sent, written = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
sys.exit(0 if written == sent.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n") else 1)
PY

# ps2pdf runs on its own; wait, bounded, for a PDF that pdfinfo accepts.
for _ in $(seq 300); do
  if [ -s "$pdf" ] && pdfinfo "$pdf" > "$work/pdfinfo" 2>/dev/null; then
    break
  fi
  sleep 0.1
done
grep -q "^Pages: *1$" "$work/pdfinfo" || fail "no valid one-page PDF: $(cat "$work/pdfinfo" 2>/dev/null)"
pdftotext "$pdf" - | grep -q "Vantrel end-to-end page" || fail "the PDF lacks the page text"

for line in "=======================Connect=======================" \
            "===================Output opened=====================" \
            "File     :$job" \
            "--------------------DisConnect-----------------------" \
            "===================Run Programm======================" \
            "Programm :ps2pdf" \
            "Parameter:$job $pdf"; do
  grep -qxF -- "$line" "$work/log" || fail "status log lacks: $line"
done

# SIGTERM ends it as the quit action does, with exit status 0.
kill -TERM "$server"
status=0
wait "$server" || status=$?
server=""
[ "$status" -eq 0 ] || fail "vantreld ended with status $status"
echo "vantreld end-to-end: passed"
