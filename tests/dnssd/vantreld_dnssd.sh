#!/usr/bin/env bash
# vantreld found by DNS-SD, in a network namespace of its own with a private system bus and
# Avahi daemon on lo (never on a real network): the raw port as _pdl-datastream._tcp with its
# TXT records, the IPP printer as _ipp._tcp with its _print subtype and a TXT record without a
# TLS key whose adminurl answers; a second vantreld takes
# Avahi's alternative name; the announcer moves with the port as applies do and withdraws; the
# announcement comes back after the daemon restarts; without a daemon, and without a bus, one
# status line says so and nothing else about it.
#
#   vantreld_dnssd.sh VANTRELD ANNOUNCER_DRIVER WORK_DIR
set -euo pipefail

source "$(dirname "$0")/../support/private_network.sh"

vantreld=$(realpath "$1")
driver=$(realpath "$2")
work=$(realpath -m "$3")
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work/spool"

source "$here/../support/background_processes.sh"

source "$here/private_avahi.sh"

# avahi-browse's parseable lines of resolved services of a type: =;if;proto;name;type;domain;host;address;port;txt
resolved() { within 30 avahi-browse -rtp "$1" 2>/dev/null | grep '^=' || true; }
# The type shows a service of this name (as avahi-browse escapes it) on this port.
# The name goes through the environment: awk -v would read its backslashes as escapes.
announced() {
  resolved "$1" | name=$2 awk -F';' -v port="$3" '$4 == ENVIRON["name"] && $9 == port { found = 1 } END { exit !found }'
}
in_subtype() {
  within 30 avahi-browse -tp "$1" 2>/dev/null | name=$2 awk -F';' '$1 == "+" && $4 == ENVIRON["name"] { found = 1 } END { exit !found }'
}
gone() { ! resolved "$1" | awk -F';' -v port="$2" '$9 == port { found = 1 } END { exit !found }'; }
has_line() { grep -qxF -- "$1" "$2"; }
start_vantreld() {
  local log=$1
  shift
  "$vantreld" /I:127.0.0.1 /T:"$work/spool" "$@" >"$work/$log" 2>&1 &
  pids+=($!)
  vantreld_pid=$!
}

start_bus
start_avahi

echo "=== the raw port and the IPP printer are announced"
raw_port=$(free_port)
ipp_port=$(free_port)
start_vantreld first.log /P:"$raw_port" /E:"$ipp_port"
first_pid=$vantreld_pid
await "$first_pid" announced _pdl-datastream._tcp Vantrel "$raw_port"
await "$first_pid" announced _ipp._tcp Vantrel "$ipp_port"
# A subtype is browsed, not resolved: its service is the _ipp._tcp one above.
await "$first_pid" in_subtype _print._sub._ipp._tcp Vantrel
txt=$(resolved _pdl-datastream._tcp | awk -F';' -v port="$raw_port" '$9 == port { print $10 }')
for record in '"txtvers=1"' '"qtotal=1"' '"ty=Vantrel PDF"' '"product=(Vantrel PDF)"' \
  '"pdl=application/pdf,application/postscript,text/plain,image/png,image/jpeg,image/pwg-raster,image/urf"'; do
  [[ "$txt" == *"$record"* ]] || fail "no TXT record $record in: $txt"
done
await "$first_pid" has_line "DNS-SD   :Port $raw_port angekündigt als \"Vantrel\" (_pdl-datastream._tcp)" "$work/first.log"
# The IPP printer offers no TLS, and the page its record names answers.
ipp_txt=$(resolved _ipp._tcp | awk -F';' -v port="$ipp_port" '$9 == port { print $10 }')
[[ "$ipp_txt" == *'"rp=ipp/print"'* ]] || fail "no IPP TXT record: $ipp_txt"
[[ "$ipp_txt" != *'"TLS='* ]] || fail "a TLS key in the IPP printer's TXT record: $ipp_txt"
adminurl=$(grep -o '"adminurl=[^"]*"' <<<"$ipp_txt" | sed 's/^"adminurl=//; s/"$//')
[ -n "$adminurl" ] || fail "no adminurl in: $ipp_txt"
# Its host is this machine's name, which nothing here resolves: the page is asked for at the
# printer's address.
page=$(within 30 python3 -c 'import sys, urllib.request; print(urllib.request.urlopen(sys.argv[1]).read().decode())' \
  "http://127.0.0.1:$ipp_port/${adminurl#http://*/}") || fail "$adminurl does not answer"
[[ "$page" == *Vantrel* ]] || fail "$adminurl answers: $page"

echo "=== a second vantreld takes the alternative name"
second_port=$(free_port)
start_vantreld second.log /P:"$second_port"
second_pid=$vantreld_pid
# avahi-browse writes the blank as \032 and # as \035.
await "$second_pid" announced _pdl-datastream._tcp 'Vantrel\032\0352' "$second_port"
await "$second_pid" has_line "DNS-SD   :Port $second_port angekündigt als \"Vantrel #2\" (_pdl-datastream._tcp)" \
  "$work/second.log"
announced _pdl-datastream._tcp Vantrel "$raw_port" || fail "the first announcement went"

echo "=== gone when vantreld ends"
kill "$second_pid"
finished "$second_pid" 60 "the second vantreld after SIGTERM"
[ "$status" = 0 ] || fail "the second vantreld ended with $status"
await "$first_pid" gone _pdl-datastream._tcp "$second_port"

echo "=== the announcement follows the port, and goes"
mkfifo "$work/commands"
"$driver" <"$work/commands" >"$work/driver.log" 2>&1 &
pids+=($!)
driver_pid=$!
exec 3>"$work/commands"
on_port() { ! gone _pdl-datastream._tcp "$1"; }
for binding in "127.0.0.1 $(free_port)" "0.0.0.0 $(free_port)"; do
  echo "announce $binding" >&3
  port=${binding#* }
  await "$driver_pid" on_port "$port"
  [ -z "${previous:-}" ] || await "$driver_pid" gone _pdl-datastream._tcp "$previous"
  previous=$port
done
echo "withdraw" >&3
await "$driver_pid" gone _pdl-datastream._tcp "$previous"
exec 3>&-
finished "$driver_pid" 60 "the announcer's driver after its input ended"
[ "$status" = 0 ] || fail "the announcer's driver ended with $status"

echo "=== announced again once a restarted daemon runs"
stop_avahi
await "$first_pid" has_line "DNS-SD   :Avahi-Daemon beendet, Ankündigung folgt, sobald er wieder läuft" "$work/first.log"
start_avahi
await "$first_pid" announced _pdl-datastream._tcp Vantrel "$raw_port"
kill "$first_pid"
finished "$first_pid" 60 "the first vantreld after SIGTERM"
[ "$status" = 0 ] || fail "the first vantreld ended with $status"
stop_avahi

# Nothing but the one line speaks of DNS-SD, Avahi or D-Bus: not PAPPL, not the libraries.
one_line() {
  local log=$1 reason=$2
  local expected="DNS-SD   :kein Avahi-Daemon erreichbar ($reason), Vantrel wird im Netz nicht angekündigt"
  [ "$(grep -ciE 'dns-?sd|avahi|d-?bus' "$work/$log")" = 1 ] && has_line "$expected" "$work/$log" ||
    fail "not the one line '$expected' in $log"
}

echo "=== without a daemon: one line, and the printer serves"
ipp_port=$(free_port)
start_vantreld no-daemon.log /P:0 /E:"$ipp_port"
await "$vantreld_pid" grep -q "^URI      :ipp://127.0.0.1:$ipp_port/ipp/print$" "$work/no-daemon.log"
within 60 ipptool -T 30 -t "ipp://127.0.0.1:$ipp_port/ipp/print" get-printer-attributes.test >"$work/ipptool.log" 2>&1 ||
  fail "the IPP printer does not answer without a daemon"
# The reason is the client library's: "Daemon not running" once the bus has dropped the
# daemon's name, another one while it goes.
reason=$(sed -n 's/^DNS-SD   :kein Avahi-Daemon erreichbar (\(.*\)), .*$/\1/p' "$work/no-daemon.log")
one_line no-daemon.log "$reason"
kill "$vantreld_pid"
finished "$vantreld_pid" 60 "vantreld without a daemon after SIGTERM"
[ "$status" = 0 ] || fail "vantreld without a daemon ended with $status"

echo "=== without a system bus: the same"
ipp_port=$(free_port)
DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/no-bus start_vantreld no-bus.log /P:0 /E:"$ipp_port"
await "$vantreld_pid" grep -q "^URI      :ipp://127.0.0.1:$ipp_port/ipp/print$" "$work/no-bus.log"
grep -q '^DNS-SD   :kein Avahi-Daemon erreichbar' "$work/no-bus.log" || fail "no line without a bus"
reason=$(sed -n 's/^DNS-SD   :kein Avahi-Daemon erreichbar (\(.*\)), .*$/\1/p' "$work/no-bus.log")
one_line no-bus.log "$reason"
kill "$vantreld_pid"
finished "$vantreld_pid" 60 "vantreld without a bus after SIGTERM"
[ "$status" = 0 ] || fail "vantreld without a bus ended with $status"
echo "PASS"
