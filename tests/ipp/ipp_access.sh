#!/usr/bin/env bash
# Who may do what at vantreld's IPP printer, asked from another machine: a network namespace
# of its own holds the printer, a second one the clients, joined by a veth pair. Administrative
# operations only from the printer's machine, a job's operations only by its owner (its user
# from its address), Cancel-My-Jobs for the requester's own jobs from anywhere.
#
#   ipp_access.sh VANTRELD WORK_DIR
set -euo pipefail
source "$(dirname "$0")/../support/private_network.sh"
program=$(realpath "$1")
work=$(realpath -m "$2")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/background_processes.sh"
rm -rf "$work"
mkdir -p "$work/jobs"
trap cleanup EXIT

# Named namespaces live under /run/netns, here a folder of this mount namespace's own.
mkdir -p /run/netns
mount -t tmpfs tmpfs /run/netns
ip link set lo up
ip netns add client
ip link add v0 type veth peer name v1 netns client
ip addr add 10.77.0.1/24 dev v0
ip link set v0 up
ip -n client link set lo up
ip -n client addr add 10.77.0.2/24 dev v1
ip -n client addr add 10.77.0.3/24 dev v1
ip -n client link set v1 up

port=$(free_port)
ipp_port=$(free_port)
DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent "$program" /I:10.77.0.1 /P:"$port" /E:"$ipp_port" /T:"$work/jobs" \
  /R:/bin/true >"$work/vantreld.log" 2>&1 &
server_pid=$!
pids+=("$server_pid")
listening() { grep -q "IPP-Drucker" "$work/vantreld.log"; }
await "$server_pid" listening

echo "=== from another machine"
within 300 ip netns exec client python3 "$here/ipp_access.py" 10.77.0.1 "$ipp_port" remote >"$work/remote.log" 2>&1 ||
  fail "remote access table"
cat "$work/remote.log"
echo "=== from the printer's machine"
within 120 python3 "$here/ipp_access.py" 10.77.0.1 "$ipp_port" local >"$work/local.log" 2>&1 || fail "local access table"
cat "$work/local.log"
kill -TERM "$server_pid"
finished "$server_pid" 60 "vantreld's stop"
[ "$status" = 0 ] || fail "vantreld ended with $status"
echo "ipp access passed"
