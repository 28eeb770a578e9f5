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

source "$(dirname "$0")/../support/background_processes.sh"
answers() { python3 -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 1).close()' "$1" 2>/dev/null; }

# Starts the program, waits until its IPP printer answers, sends SIGTERM and sets status to its
# exit status; a program that does not end within the bound fails the test.
terminate() {
  local name=$1
  shift
  local ipp_port pid
  ipp_port=$(free_port)
  "$@" /I:127.0.0.1 /P:"$(free_port)" /E:"$ipp_port" /T:"$work/spool" /R:true >"$work/$name.log" 2>&1 &
  pid=$!
  pids+=("$pid")
  await "$pid" answers "$ipp_port"
  kill -TERM "$pid"
  finished "$pid" 60 "$name after SIGTERM"
}

echo "=== vantrel"
terminate vantrel "$vantrel" /V
[ "$status" = 143 ] || fail "vantrel ended with $status, not by SIGTERM (143)"
echo "=== vantreld"
terminate vantreld "$vantreld"
[ "$status" = 0 ] || fail "vantreld ended with $status, not 0"
echo "IPP signals passed"
