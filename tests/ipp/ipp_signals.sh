#!/usr/bin/env bash
# With the IPP printer running (/E:), SIGTERM ends both programs as it does without it: the
# desktop program by the signal's own action, vantreld in order with exit 0.
#
#   ipp_signals.sh VANTRELD VANTREL WORK_DIR
set -euo pipefail
vantreld=$(realpath "$1")
vantrel=$(realpath "$2")
work=$(realpath -m "$3")
rm -rf "$work"
mkdir -p "$work/spool"
# Away from the machine's system bus, and so from a DNS-SD daemon on it.
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent
export QT_QPA_PLATFORM=offscreen

pid=""
cleanup() {
  if [ -n "$pid" ]; then
    kill -KILL "$pid" 2>/dev/null || true
  fi
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  tail -n 40 "$work"/*.log >&2 || true
  exit 1
}
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
answers() { python3 -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 1).close()' "$1" 2>/dev/null; }

# Starts the program, waits until its IPP printer answers, sends SIGTERM and sets status to its
# exit status; a program that does not end within the bound fails the test.
terminate() {
  local name=$1
  shift
  local ipp_port
  ipp_port=$(free_port)
  "$@" /I:127.0.0.1 /P:"$(free_port)" /E:"$ipp_port" /T:"$work/spool" /R:true >"$work/$name.log" 2>&1 &
  pid=$!
  until answers "$ipp_port"; do
    kill -0 "$pid" 2>/dev/null || fail "$name ended before its IPP printer answered"
    sleep 0.1
  done
  kill -TERM "$pid"
  timeout 60 tail --pid="$pid" -f /dev/null || fail "$name did not end within 60 s of SIGTERM"
  status=0
  wait "$pid" || status=$?
  pid=""
}

echo "=== vantrel"
terminate vantrel "$vantrel" /V
[ "$status" = 143 ] || fail "vantrel ended with $status, not by SIGTERM (143)"
echo "=== vantreld"
terminate vantreld "$vantreld"
[ "$status" = 0 ] || fail "vantreld ended with $status, not 0"
echo "IPP signals passed"
