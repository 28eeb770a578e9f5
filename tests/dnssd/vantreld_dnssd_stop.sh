#!/usr/bin/env bash
# vantreld stopped while the system bus and the Avahi daemon go away, at a table of moments,
# as at a system shutdown: before the signal, together with it and during the stop, with an
# IPP client in the middle of a request. Each stop ends with status 0 within the unit's grace,
# and no sanitizer report (the cleanup looks). Inside a network namespace of its own, with a
# private bus and daemon on lo.
#
#   vantreld_dnssd_stop.sh VANTRELD WORK_DIR
set -euo pipefail

source "$(dirname "$0")/../support/private_network.sh"

vantreld=$(realpath "$1")
work=$(realpath -m "$2")
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work/spool"

source "$here/../support/background_processes.sh"

source "$here/private_avahi.sh"

# Within the unit's TimeoutStopSec, which is longer.
stop_grace=45

announced() {
  within 30 avahi-browse -rtp _ipp._tcp 2>/dev/null | grep '^=' |
    awk -F';' -v port="$1" '$9 == port { found = 1 } END { exit !found }'
}

# An IPP client that has sent half of its request and waits: the stop must not wait for it.
half_request() {
  rm -f "$work/half-request"
  python3 - "$1" "$work/half-request" <<'EOF' &
import pathlib, socket, sys, time
connection = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
connection.sendall(b"POST /ipp/print HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/ipp\r\n"
                   b"Content-Length: 4096\r\n\r\n\x02\x00\x00\x0b")
pathlib.Path(sys.argv[2]).touch()
time.sleep(600)
EOF
  pids+=($!)
  await "$!" test -e "$work/half-request"
}

end_bus() { kill "$bus_pid"; }
end_avahi() { kill "$avahi_pid"; }
end_both() { kill "$avahi_pid" "$bus_pid"; }
# As a shutdown that stops both before vantreld, and vantreld notices the daemon gone first.
both_gone() {
  end_both
  await "$vantreld_pid" grep -qE "^DNS-SD   :(Avahi-Daemon beendet|kein)" "$work/$log"
}
nothing() { :; }

# moment before the signal | after the signal | with a half request
cases=(
  "end_avahi|nothing|no"
  "end_both|nothing|no"
  "end_bus|nothing|no"
  "both_gone|nothing|no"
  "nothing|end_both|no"
  "nothing|end_avahi|yes"
  "end_both|nothing|yes"
)

number=0
for case in "${cases[@]}"; do
  IFS='|' read -r before after client <<<"$case"
  number=$((number + 1))
  echo "=== $number: $before, the signal, $after; half a request: $client"
  log="stop-$number.log"
  # A bus and a daemon of this case's own; the last case's may have gone or stay.
  kill "${avahi_pid:-}" "${bus_pid:-}" 2>/dev/null || true
  [ -z "${avahi_pid:-}" ] || finished "$avahi_pid" 30 "avahi-daemon of the case before"
  [ -z "${bus_pid:-}" ] || finished "$bus_pid" 30 "the bus of the case before"
  rm -f "$work/system_bus_socket"
  start_bus
  start_avahi
  raw_port=$(free_port)
  ipp_port=$(free_port)
  "$vantreld" /I:127.0.0.1 /T:"$work/spool" /P:"$raw_port" /E:"$ipp_port" >"$work/$log" 2>&1 &
  vantreld_pid=$!
  pids+=("$vantreld_pid")
  await "$vantreld_pid" announced "$ipp_port"
  [ "$client" = no ] || half_request "$ipp_port"
  "$before"
  kill "$vantreld_pid"
  "$after"
  finished "$vantreld_pid" "$stop_grace" "vantreld stopped in case $number"
  [ "$status" = 0 ] || fail "vantreld ended with $status in case $number"
done
echo "PASS"
