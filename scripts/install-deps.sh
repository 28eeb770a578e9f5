#!/usr/bin/env bash
# Installs what building, running and testing Vantrel needs, on Debian 12, as root.
# Only what is missing is installed, so a machine that has everything is left alone.
set -euo pipefail

packages=(cmake ninja-build g++ clang-format libasio-dev libgtest-dev libgmock-dev ghostscript poppler-utils python3
  qt6-base-dev qt6-translations-l10n xvfb xauth x11-utils imagemagick xdotool openbox trayer fonts-dejavu-core fonts-liberation2
  at-spi2-core python3-pyatspi gir1.2-atspi-2.0 dbus-x11)
# The default converter: Pango and Cairo for text and PNG; Ghostscript, img2pdf and
# cups-filters (rastertopdf, bannertopdf) for the rest.
packages+=(pkg-config libpango1.0-dev libcairo2-dev img2pdf cups-filters)
# The package check: the menu entry, the service unit and the man pages.
packages+=(desktop-file-utils systemd man-db file)
# The IPP printer (PAPPL) and its tests: ipptool, a private CUPS, a Debian document to print.
packages+=(pkg-config libpappl-dev cups-ipp-utils cups-daemon cups-client debian-refcard)
# The raw port's DNS-SD announcement (libavahi-client), and its test: a private system bus and
# Avahi daemon in a network namespace of its own (dbus-daemon, avahi-daemon, ip), browsed with
# avahi-browse.
packages+=(libavahi-client-dev avahi-daemon avahi-utils dbus-daemon iproute2)
if [ "$#" -gt 0 ]; then
  packages=("$@")
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get -o DPkg::Lock::Timeout=300 update -q
# The tests start an Avahi daemon only inside a network namespace of their own: installing one
# must not start it on the machine's network. Debian's maintainer scripts ask policy-rc.d
# before starting a service; one that says no stands there for this install only, so no
# service it brings is started.
policy=/usr/sbin/policy-rc.d
if [[ " ${missing[*]} " == *" avahi-daemon "* ]] && [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
  $sudo chmod 0755 "$policy"
  trap '$sudo rm -f "$policy"' EXIT
fi
DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=300 install -y -q --no-install-recommends "${missing[@]}"
