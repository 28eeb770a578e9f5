#!/usr/bin/env bash
# The IPP printer against ipptool's own conformance files (no FAIL allowed), a 36-page PDF and
# a PWG raster job that must arrive whole, and a job that waits for its job file without
# holding up another client's.
#
#   ipp_conformance.sh IPP_TEST_PRINTER WORK_DIR
set -euo pipefail
printer_program=$(realpath "$1")
work=$(realpath -m "$2")
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work/jobs" "$work/documents"
# PAPPL stays away from the machine's system bus, and so from a DNS-SD daemon on it.
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent

source "$here/../support/background_processes.sh"
printer_pid=""
printer_has_line() { grep -q -- "$1" "$work/printer.log"; }
# ipptool with every wait of its own bounded: each request (-T) and the whole run.
run_ipptool() { within 300 ipptool -T 60 "$@"; }

start_printer() {  # start_printer [PORT]
  port=${1:-$(free_port)}
  "$printer_program" "$work/jobs" "$port" "$work/pappl.log" >"$work/printer.log" 2>&1 &
  printer_pid=$!
  pids+=("$printer_pid")
  await "$printer_pid" printer_has_line '^ready$'
  # At once: the conformance files want printer-up-time at 1 or more even in the first second.
  uri="ipp://127.0.0.1:$port/ipp/print"
}

stop_printer() {
  kill "$printer_pid"
  finished "$printer_pid" 60 "the printer after SIGTERM"
  [ "$status" = 0 ] || fail "the printer ended with $status after SIGTERM"
  printer_pid=""
}

# The documents the conformance files print, made here: they are not packaged.
cd "$work/documents"
"$here/make_ipp_documents.sh" .
# Beside the documents, so that the files they name are found here.
for suite in ipp-1.1.test ipp-2.0.test ipp-everywhere.test; do cp "/usr/share/cups/ipptool/$suite" .; done

start_printer
first_uuid=$(run_ipptool -tv "$uri" get-printer-attributes.test | sed -n 's/.*printer-uuid (uri) = //p')
[ -n "$first_uuid" ] || fail "no printer-uuid"

for suite in ipp-1.1.test ipp-2.0.test ipp-everywhere.test; do
  echo "=== $suite"
  if ! run_ipptool -t -f document-a4.pdf "$uri" "$suite" >"$work/$suite.out" 2>&1; then
    grep -E "FAIL|EXPECTED|GOT" "$work/$suite.out" | head -40 >&2 || true
    fail "$suite"
  fi
  grep -c "\[PASS\]" "$work/$suite.out" | sed "s/^/PASS: /"
  grep -c "\[SKIP\]" "$work/$suite.out" | sed "s/^/SKIP: /" || true
done

echo "=== 36 pages through print-job.test"
job_file="$work/jobs/I127.0.0.1P$port.PS"
run_ipptool -t -f document-36.pdf "$uri" print-job.test >"$work/print-job.log" 2>&1 || fail "print-job.test"
await "$printer_pid" printer_has_line "^end $job_file $(stat -c %s document-36.pdf) whole"
cmp document-36.pdf "$job_file" || fail "the job file is not the PDF sent"
[ "$(pdfinfo "$job_file" | sed -n 's/^Pages: *//p')" = 36 ] || fail "not 36 pages"

echo "=== a PWG raster job arrives whole, as PWG raster"
raster=pwg-raster-samples-300dpi/sgray-8/document-a4-sgray-8-300dpi.pwg
ends=$(grep -c "^end $job_file" "$work/printer.log")
run_ipptool -t -f "$raster" "$uri" print-job.test >"$work/print-raster.log" 2>&1 || fail "print-job.test with raster"
more_ends() { [ "$(grep -c "^end $job_file" "$work/printer.log")" -gt "$ends" ]; }
await "$printer_pid" more_ends
grep "^end $job_file" "$work/printer.log" | tail -n 1 | grep -q " whole$" || fail "the raster job did not end whole"
[ "$(head -c 4 "$job_file")" = RaS2 ] || fail "the raster job file is no PWG raster"
# Every page of the document is in the job file, each with its page header.
pages_of() { grep -a -o PwgRaster "$1" | wc -l; }
[ "$(pages_of "$job_file")" = "$(pages_of "$raster")" ] || fail "raster pages: $(pages_of "$job_file") of $(pages_of "$raster")"

echo "=== a job waiting for its job file holds up no other client's job"
# The test printer admits a job named "wait" only once a later job has ended: its client waits
# meanwhile, as a raw sender does, and the other client's job must pass it.
run_ipptool -t -d job_name=wait -f document-a4.pdf "$uri" "$here/named-job.test" >"$work/wait.log" 2>&1 &
waiting_pid=$!
pids+=("$waiting_pid")
await "$printer_pid" printer_has_line "^waiting .*IPP-Job  :wait "
run_ipptool -t -d job_name=passes -f document-a4.pdf "$uri" "$here/named-job.test" >"$work/passes.log" 2>&1 ||
  fail "the other client's job did not pass the waiting one"
await "$printer_pid" printer_has_line "^admitted .*IPP-Job  :wait "
finished "$waiting_pid" 120 "the waiting job"
[ "$status" = 0 ] || fail "the waiting job did not complete once its job file was free"

echo "=== the UUID stays across starts; a spool left by a killed printer goes at the next start"
stop_printer
# The number of a process that has ended, and of one that runs (this shell).
true &
dead_pid=$!
wait "$dead_pid"
mkdir "$work/jobs/vantrel-ipp-$dead_pid-stale" "$work/jobs/vantrel-ipp-$$-alive"
touch "$work/jobs/vantrel-ipp-$dead_pid-stale/1-1.pdf"
start_printer "$port"
[ ! -e "$work/jobs/vantrel-ipp-$dead_pid-stale" ] || fail "the spool of an ended process is still there"
[ -d "$work/jobs/vantrel-ipp-$$-alive" ] || fail "the spool of a running process was removed"
second_uuid=$(run_ipptool -tv "$uri" get-printer-attributes.test | sed -n 's/.*printer-uuid (uri) = //p')
[ "$first_uuid" = "$second_uuid" ] || fail "printer-uuid changed: $first_uuid $second_uuid"
stop_printer
grep -q '^stopped$' "$work/printer.log" || fail "no clean stop"
echo "ipp conformance passed"
