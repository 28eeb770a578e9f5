#!/usr/bin/env bash
# Sourced by the DNS-SD tests, inside their own network and mount namespaces: a private system
# bus and an Avahi daemon on it that uses only the loopback interface, so nothing reaches a
# real network. Needs background_processes.sh; gives start_bus, start_avahi and stop_avahi.

# The machine's /run stays out of sight: its system bus socket, and an Avahi daemon's pid file
# and socket, which would make a second daemon refuse to start.
mount -t tmpfs -o mode=0755 tmpfs /run
mkdir -p /run/dbus /run/avahi-daemon
ip link set lo up multicast on

export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$work/system_bus_socket

start_bus() {
  cat >"$work/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$work/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
EOF
  dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile >"$work/bus.log" 2>&1 &
  bus_pid=$!
  pids+=("$bus_pid")
  await "$bus_pid" test -S "$work/system_bus_socket"
}

# Only lo and IPv4; no records of this machine beyond its address, which a browser needs to
# resolve a service.
start_avahi() {
  cat >"$work/avahi.conf" <<EOF
[server]
host-name=vantrel-test
domain-name=local
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo
enable-dbus=yes
disallow-other-stacks=yes
[wide-area]
enable-wide-area=no
[publish]
publish-addresses=yes
publish-hinfo=no
publish-workstation=no
publish-domain=no
[reflector]
enable-reflector=no
EOF
  avahi-daemon -f "$work/avahi.conf" --no-drop-root --no-chroot --no-rlimits --no-proc-title >"$work/avahi.log" 2>&1 &
  avahi_pid=$!
  pids+=("$avahi_pid")
  await "$avahi_pid" grep -q "Server startup complete" "$work/avahi.log"
}

# The bus gives up the daemon's name a moment after the daemon ends; until then a client would
# send to a daemon that is gone.
avahi_on_bus() {
  within 30 dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Avahi 2>/dev/null | grep -q 'boolean true'
}

avahi_off_bus() { ! avahi_on_bus; }

stop_avahi() {
  kill "$avahi_pid"
  finished "$avahi_pid" 30 "avahi-daemon after SIGTERM"
  await "$bus_pid" avahi_off_bus
}
