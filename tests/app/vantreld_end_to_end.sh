#!/usr/bin/env bash
# vantreld as a process with real print data: jobs arrive byte for byte (or with CR LF line
# ends under /L) and become PDFs through the default converter beside vantreld, which names
# in the status log the printer language it cannot convert; job files that cannot be opened
# are named in the log; converters stay within /K and /Z; the help, bad switches and bindings
# with their exit statuses, and shutdown by signal.
set -euo pipefail

vantreld=$1
send_job="$(dirname "$0")/send_job.py"
converter="$(realpath "$(dirname "$vantreld")")/vantrel-convert"
work=$(mktemp -d)
# Away from the machine's system bus: vantreld announces its port to an Avahi daemon there.
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent
declare -A server_pid server_port
cleanup() {
  local pid pid_file
  for pid in "${server_pid[@]}"; do
    kill -KILL "$pid" 2>/dev/null || true
  done
  # A converter that outlived a failed run must not outlive the test.
  for pid_file in "$work"/stall/*.pid; do
    [ -f "$pid_file" ] && kill -KILL "$(cat "$pid_file")" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  local log
  echo "FAIL: $*" >&2
  for log in "$work"/*/log; do
    echo "--- status log $log ---" >&2
    cat "$log" >&2
  done
  exit 1
}

# Runs the command until it succeeds, at most the given number of seconds.
await() {
  local seconds=$1
  shift
  for _ in $(seq $((seconds * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  "$@"
}
has_line() { grep -qxF -- "$1" "$2"; }
# A whole line that starts with the prefix and goes on after it (a reason follows).
has_line_starting() {
  awk -v prefix="$1" 'index($0, prefix) == 1 && length($0) > length(prefix) { found = 1 } END { exit !found }' "$2"
}
has_lines_at_least() { [ -f "$2" ] && [ "$(wc -l < "$2")" -ge "$1" ]; }
process_gone() { [ ! -e "/proc/$1" ]; }
source "$(dirname "$0")/../support/process_state.sh"

# Starts vantreld on 127.0.0.1 with the log in DIR/log; the switches follow the name.
start_server() {
  local name=$1
  shift
  mkdir -p "$work/$name"
  server_port[$name]=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  "$vantreld" /I:127.0.0.1 /P:"${server_port[$name]}" "$@" > "$work/$name/log" &
  server_pid[$name]=$!
  await 10 grep -qs "Binding Changed" "$work/$name/log" || fail "$name: vantreld did not start listening"
}

# Ends vantreld by the signal and checks it exits with status 0.
stop_server() {
  local name=$1 signal=$2 pid=${server_pid[$1]} status=0
  kill -"$signal" "$pid"
  await 30 process_ended "$pid" || fail "$name: vantreld did not end on SIG$signal"
  wait "$pid" || status=$?
  unset "server_pid[$name]"
  [ "$status" -eq 0 ] || fail "$name: vantreld ended with status $status on SIG$signal"
}

job_file() { echo "$work/$1/I$2P${server_port[$1]}.PS"; }
pdf_file() { local job; job=$(job_file "$1" "$2"); echo "${job%.PS}.PDF"; }
# A converter may write the PDF where it stands while it runs; the trailer comes last.
pdf_complete() { tail -c 7 "$1" 2>/dev/null | grep -qa "%%EOF" && pdfinfo "$1" > /dev/null 2>&1; }

# The help: 52 lines, exit 0.
"$vantreld" /? > "$work/help"
[ "$(wc -l < "$work/help")" -eq 52 ] || fail "help has $(wc -l < "$work/help") lines"
[ "$(head -n 1 "$work/help")" = "Aufrufparameter:" ] || fail "help starts wrongly"

# vantreld run to its end with the switches: its exit status in $status, its log and its
# errors in $work/refused/. A vantreld that serves anyway is ended after a while and fails.
run_to_end() {
  mkdir -p "$work/refused"
  status=0
  timeout 30 "$vantreld" /T:"$work" "$@" > "$work/refused/log" 2> "$work/refused/error" || status=$?
  [ "$status" -ne 124 ] || fail "vantreld $* kept running"
}

# Switch values it cannot take: exit 2, standard error names the switch, and nothing is
# logged as if it were to go on. A port text is a port as a whole: no field cuts it.
for case in "/P:abc|/P: 'abc' ist kein gültiger Integerwert" \
            "/P:100019187|/P: '100019187' ist kein gültiger Wert" \
            "/P:2147483648|/P: '2147483648' ist kein gültiger Integerwert" \
            "/P:70000|/P: '70000' ist kein gültiger Wert" \
            "/K:0|/K: '0' ist kein gültiger Wert" \
            "/Z:x|/Z: 'x' ist kein gültiger Integerwert"; do
  run_to_end /I:127.0.0.1 "${case%%|*}"
  [ "$status" -eq 2 ] || fail "${case%%|*} gave exit status $status"
  grep -qxF -- "${case#*|}" "$work/refused/error" || fail "${case%%|*} error text: $(cat "$work/refused/error")"
  [ ! -s "$work/refused/log" ] || fail "${case%%|*} logged: $(cat "$work/refused/log")"
done

# Converters past /Z are ended: one by SIGTERM (it notes that), one that ignores SIGTERM by
# SIGKILL after the grace. Started first, so the grace passes while the other cases run.
mkdir -p "$work/stall"
cat > "$work/stall/converter" <<'SH'
#!/bin/sh
mark="$(dirname "$0")/$(basename "$1")"
echo $$ > "$mark.pid"
case "$1" in
  *I127.0.0.3P*)
    trap '' TERM
    exec sleep 60 ;;
esac
trap 'touch "$mark.term"; kill $! 2>/dev/null; exit 1' TERM
sleep 60 &
echo $! > "$mark.sleeper.pid"
wait
SH
chmod +x "$work/stall/converter"
start_server stall /T:"$work/stall" /R:"$work/stall/converter" /K:2 /Z:1
echo "stalling job" > "$work/stall.job"
for source in 127.0.0.2 127.0.0.3; do
  python3 "$send_job" "${server_port[stall]}" "$work/stall.job" --source "$source" || fail "sending a stalling job failed"
done

# Print data as queues send it: a 5-page PDF made from PostScript, that PDF through
# Ghostscript's ps2write as a CUPS queue's generic PostScript driver does (LF-only text
# PostScript that reads its data by count), and a hand-written page with CR LF line ends.
cat > "$work/pages.ps" <<'PS'
%!PS-Adobe-3.0
%%Pages: 5
%%EndComments
/Helvetica findfont 24 scalefont setfont
1 1 5 {
  72 700 moveto (Vantrel page ) show 2 string cvs show
  showpage
} for
%%EOF
PS
ps2pdf "$work/pages.ps" "$work/pages.pdf"
gs -q -dNOPAUSE -dBATCH -sDEVICE=ps2write -o "$work/pages_ps2write.ps" "$work/pages.pdf"
if grep -q $'\r' "$work/pages_ps2write.ps"; then
  fail "ps2write output is not LF-only"
fi
printf '%s\r\n' '%!PS-Adobe-3.0' '%%Pages: 1' '%%EndComments' '%%Page: 1 1' \
  '/Helvetica findfont 24 scalefont setfont' \
  '72 700 moveto (Vantrel end-to-end page) show' \
  '72 650 moveto (Umlaute: \344\366\374) show' 'showpage' > "$work/page_crlf.ps"
printf '%%%%EOF' >> "$work/page_crlf.ps"

start_server plain /T:"$work/plain"
python3 "$send_job" "${server_port[plain]}" "$work/pages_ps2write.ps" || fail "sending the ps2write job failed"
python3 "$send_job" "${server_port[plain]}" "$work/pages.pdf" --source 127.0.0.2 || fail "sending the PDF job failed"
python3 "$send_job" "${server_port[plain]}" "$work/page_crlf.ps" --source 127.0.0.3 || fail "sending the CR LF job failed"

cmp "$work/pages_ps2write.ps" "$(job_file plain 127.0.0.1)" || fail "the ps2write job was not written byte for byte"
cmp "$work/pages.pdf" "$(job_file plain 127.0.0.2)" || fail "the PDF job was not written byte for byte"
cmp "$work/page_crlf.ps" "$(job_file plain 127.0.0.3)" || fail "the CR LF job was not written byte for byte"

pdf=$(pdf_file plain 127.0.0.1)
await 60 pdf_complete "$pdf" || fail "no complete PDF from the ps2write job"
pdfinfo "$pdf" | grep -q "^Pages: *5$" || fail "the ps2write job's PDF: $(pdfinfo "$pdf" | grep Pages)"
pdftotext "$pdf" - | grep -q "Vantrel page 5" || fail "the ps2write job's PDF lacks its last page's text"
pdf=$(pdf_file plain 127.0.0.2)
await 60 pdf_complete "$pdf" || fail "no complete PDF from the PDF job"
pdfinfo "$pdf" | grep -q "^Pages: *5$" || fail "the PDF job's PDF: $(pdfinfo "$pdf" | grep Pages)"
pdf=$(pdf_file plain 127.0.0.3)
await 60 pdf_complete "$pdf" || fail "no complete PDF from the CR LF job"
pdftotext "$pdf" - | grep -q "Vantrel end-to-end page" || fail "the CR LF job's PDF lacks the page text"

# A text job, then a PCL job from the same sender: the text's PDF stays, and the status log
# says why no new one came.
printf 'Vantrel text job\f\xc4rger mit Umlauten\n' > "$work/text.job"
printf '\eE\e&l0OVantrel PCL job\eE' > "$work/pcl.job"
python3 "$send_job" "${server_port[plain]}" "$work/text.job" --source 127.0.0.6 || fail "sending the text job failed"
pdf=$(pdf_file plain 127.0.0.6)
await 60 pdf_complete "$pdf" || fail "no complete PDF from the text job"
pdftotext "$pdf" - | grep -q "Ärger mit Umlauten" || fail "the text job's PDF lacks its second page's text"
cp "$pdf" "$work/text.pdf"
python3 "$send_job" "${server_port[plain]}" "$work/pcl.job" --source 127.0.0.6 || fail "sending the PCL job failed"
job=$(job_file plain 127.0.0.6)
await 60 has_line "Fehler   :$converter beendet mit Status 1: Auftrag in PCL: kein Umwandler für dieses Format ($job)" \
  "$work/plain/log" || fail "no error line naming PCL"
cmp "$work/text.pdf" "$pdf" || fail "the PCL job changed the text job's PDF"

job=$(job_file plain 127.0.0.1)
for line in "=======================Connect=======================" \
            "Peer IP  :127.0.0.1" \
            "===================Output opened=====================" \
            "File     :$job" \
            "--------------------DisConnect-----------------------" \
            "===================Run Programm======================" \
            "Programm :$converter" \
            "Parameter:$job ${job%.PS}.PDF"; do
  has_line "$line" "$work/plain/log" || fail "status log lacks: $line"
done

# A FIFO at one sender's job file name: the open must neither block nor take it, and another
# sender's job on the same port goes through meanwhile.
fifo=$(job_file plain 127.0.0.4)
mkfifo "$fifo"
python3 "$send_job" "${server_port[plain]}" "$work/page_crlf.ps" --source 127.0.0.4 --reset &
fifo_sender=$!
await 20 has_line "Peer IP  :127.0.0.4" "$work/plain/log" || fail "the job meant for the FIFO did not connect"
python3 "$send_job" "${server_port[plain]}" "$work/page_crlf.ps" --source 127.0.0.5 || fail "sending the job beside the FIFO failed"
cmp "$work/page_crlf.ps" "$(job_file plain 127.0.0.5)" || fail "the job beside the FIFO was not written byte for byte"
await 20 has_line_starting "Fehler   :$fifo nicht geöffnet: " "$work/plain/log" \
  || fail "no error line for the FIFO at the job file's name"
status=0
wait "$fifo_sender" || status=$?
[ "$status" -eq 0 ] || fail "the job meant for the FIFO was not reset"
[ -p "$fifo" ] || fail "the FIFO at the job file's name was replaced"
if grep -qF -e "File     :$fifo" -e "Parameter:$fifo " "$work/plain/log"; then
  fail "the FIFO was taken as the job file"
fi
# A binding it cannot use ends vantreld instead of a fallback elsewhere, with the system's
# reason in German in the log: 75 (try again later) for an address not on this host and for
# a port taken, on the same or on every address.
for case in "192.0.2.1|${server_port[plain]}|Adresse auf diesem Rechner nicht vorhanden" \
            "127.0.0.1|${server_port[plain]}|Adresse und Port sind bereits belegt" \
            "0.0.0.0|${server_port[plain]}|Adresse und Port sind bereits belegt"; do
  IFS='|' read -r address port reason <<<"$case"
  run_to_end /I:"$address" /P:"$port"
  [ "$status" -eq 75 ] || fail "/I:$address /P:$port gave exit status $status, not 75"
  has_line "==================Binding Error!=====================" "$work/refused/log" \
    || fail "/I:$address /P:$port: no Binding Error block"
  has_line "Grund    :$reason" "$work/refused/log" || fail "/I:$address /P:$port: reason: $(cat "$work/refused/log")"
  [ -s "$work/refused/error" ] || fail "/I:$address /P:$port: nothing on standard error"
done
stop_server plain TERM

# /L: every line end of the same job written as CR LF; CR LF already there stays single.
start_server crlf /T:"$work/crlf" /R:true /L
python3 "$send_job" "${server_port[crlf]}" "$work/pages_ps2write.ps" || fail "sending the ps2write job to /L failed"
python3 "$send_job" "${server_port[crlf]}" "$work/page_crlf.ps" --source 127.0.0.2 || fail "sending the CR LF job to /L failed"
sed 's/$/\r/' "$work/pages_ps2write.ps" > "$work/pages_ps2write_crlf.ps"
cmp "$work/pages_ps2write_crlf.ps" "$(job_file crlf 127.0.0.1)" || fail "/L did not write every line end as CR LF"
cmp "$work/page_crlf.ps" "$(job_file crlf 127.0.0.2)" || fail "/L changed a job with CR LF line ends"
stop_server crlf HUP

# A Temp directory that does not exist: the job is reset and named in the log, nothing runs.
start_server missing /T:"$work/missing/none" /R:true
python3 "$send_job" "${server_port[missing]}" "$work/page_crlf.ps" --reset || fail "the job without a directory was not reset"
job="$work/missing/none/I127.0.0.1P${server_port[missing]}.PS"
await 20 has_line_starting "Fehler   :$job nicht geöffnet: " "$work/missing/log" \
  || fail "no error line for the job file in a missing directory"
if grep -qF -e "File     :$job" -e "Parameter:$job " "$work/missing/log"; then
  fail "the job file in a missing directory counted as opened"
fi
stop_server missing TERM

# /K:2: twelve jobs from twelve senders at once. Each converter takes the lowest free slot
# (mkdir is atomic), so three at once would take slot 3; all wait at a gate, so two hold their
# slots while the other ten must wait for a place.
mkdir -p "$work/bounded/slots"
cat > "$work/bounded/converter" <<'SH'
#!/bin/sh
dir=$(dirname "$0")
slot=1
until mkdir "$dir/slots/$slot" 2>/dev/null; do
  slot=$((slot + 1))
done
echo "$slot" >> "$dir/taken"
tries=0
until [ -e "$dir/gate" ] || [ "$tries" -ge 600 ]; do
  sleep 0.1
  tries=$((tries + 1))
done
rmdir "$dir/slots/$slot"
echo "$1" >> "$dir/ran"
SH
chmod +x "$work/bounded/converter"
start_server bounded /T:"$work/bounded" /R:"$work/bounded/converter" /K:2
echo "small job" > "$work/small.job"
senders=()
for host in $(seq 2 13); do
  python3 "$send_job" "${server_port[bounded]}" "$work/small.job" --source "127.0.0.$host" &
  senders+=($!)
done
for sender in "${senders[@]}"; do
  wait "$sender" || fail "sending one of the twelve jobs failed"
done
await 30 has_lines_at_least 2 "$work/bounded/taken" || fail "fewer than two converters started"
runs=$(grep -cxF "===================Run Programm======================" "$work/bounded/log" || true)
[ "$runs" -eq 2 ] || fail "$runs converters started with /K:2"
touch "$work/bounded/gate"
await 60 has_lines_at_least 12 "$work/bounded/ran" || fail "not all twelve converters ran"
[ "$(sort -un "$work/bounded/taken" | tail -n 1)" -le 2 ] || fail "more than two converters ran at once: slots $(sort -un "$work/bounded/taken" | tr '\n' ' ')"
for host in $(seq 2 13); do
  job_file bounded "127.0.0.$host"
done | sort > "$work/bounded/expected"
sort "$work/bounded/ran" | cmp -s - "$work/bounded/expected" || fail "the converters ran for: $(cat "$work/bounded/ran")"
stop_server bounded TERM

# SIGTERM while a converter runs: vantreld stops listening at once, lets the converter
# finish within its grace, and only then exits with 0. The converter notes whether the
# server that started it still waited for it when it finished.
mkdir -p "$work/grace"
cat > "$work/grace/converter" <<'SH'
#!/bin/sh
dir=$(dirname "$0")
server=$PPID
touch "$dir/started"
tries=0
until [ -e "$dir/gate" ] || [ "$tries" -ge 600 ]; do
  sleep 0.1
  tries=$((tries + 1))
done
state=$(sed 's/^.*) //' "/proc/$server/stat" 2>/dev/null | cut -c1)
if [ -n "$state" ] && [ "$state" != Z ]; then
  touch "$dir/finished_under_server"
fi
SH
chmod +x "$work/grace/converter"
refuses() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
start_server grace /T:"$work/grace" /R:"$work/grace/converter"
python3 "$send_job" "${server_port[grace]}" "$work/small.job" || fail "sending the job before the shutdown failed"
await 30 test -e "$work/grace/started" || fail "the converter before the shutdown did not start"
kill -TERM "${server_pid[grace]}"
await 30 refuses "${server_port[grace]}" || fail "vantreld still listens after SIGTERM"
touch "$work/grace/gate"
await 60 process_ended "${server_pid[grace]}" || fail "vantreld did not end after its converter"
status=0
wait "${server_pid[grace]}" || status=$?
unset "server_pid[grace]"
[ "$status" -eq 0 ] || fail "vantreld ended with status $status after its grace"
[ -e "$work/grace/finished_under_server" ] || fail "vantreld ended before its running converter"

# Back to /Z: both stalled converters are logged once, as past the time limit, and are gone.
for source in 127.0.0.2 127.0.0.3; do
  job=$(job_file stall "$source")
  line="Fehler   :$work/stall/converter nach Ablauf des Zeitlimits abgebrochen ($job)"
  await 30 has_line "$line" "$work/stall/log" || fail "status log lacks: $line"
  reports=$(grep -cF -- "($job)" "$work/stall/log")
  [ "$reports" -eq 1 ] || fail "the converter for $job was reported $reports times"
  pid_file="$work/stall/$(basename "$job").pid"
  await 30 process_gone "$(cat "$pid_file")" || fail "the converter for $job still runs"
done
[ -f "$work/stall/$(basename "$(job_file stall 127.0.0.2)").term" ] || fail "the converter past the time limit got no SIGTERM"
stop_server stall TERM
echo "vantreld end-to-end: passed"
