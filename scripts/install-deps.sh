#!/usr/bin/env bash
# Installs what Vantrel needs on Debian 12, as root: every package below without arguments,
# else those of the purposes named (build, ipp, dnssd, converter, desktop, package, tests); an
# argument that names no purpose is a package of its own. start.sh, package.sh and test.sh
# name their purposes here, so what they install cannot drift apart. Only what is missing is
# installed, so a machine that has everything is left alone.
set -euo pipefail

declare -A purposes
# Compiling any of the programs: vantreld and the desktop program both link the core (Asio),
# the IPP printer and the DNS-SD announcement.
purposes[build]="cmake ninja-build g++ pkg-config libasio-dev"
# The IPP printer (PAPPL, which brings libcups).
purposes[ipp]="libpappl-dev"
# The DNS-SD announcement (libavahi-client).
purposes[dnssd]="libavahi-client-dev"
# The default converter, vantrel-convert: Pango and Cairo for text, with a monospaced font and
# a CJK font for its fallback; Ghostscript, img2pdf with Pillow and cups-filters (rastertopdf,
# bannertopdf; texttopdf and imagetopdf as the bench's reference) for the rest.
purposes[converter]="libpango1.0-dev libcairo2-dev ghostscript img2pdf python3-pil cups-filters fonts-dejavu-core
  fonts-noto-cjk"
# The desktop program: Qt Widgets and Network, Qt's German texts, its fonts; libxcb for the
# clipboard selection it serves itself.
purposes[desktop]="qt6-base-dev qt6-translations-l10n fonts-dejavu-core fonts-liberation2 libxcb1-dev"
# The Debian packages: dpkg-dev and file are what CPack computes the dependencies from the
# binaries with; gzip packs the man pages.
purposes[package]="dpkg-dev file gzip"
# Every test, by the tools its scripts call:
# - the C++ tests and the format check (git lists the files);
# - PDFs read back (pdfinfo, pdftotext, pdfimages), test pictures and screenshots (imagemagick),
#   processes looked for by name (pgrep), helpers in Debian's python3;
# - the desktop program on a real X display: Xvfb, openbox, trayer, xdotool, xprop and
#   xwininfo (x11-utils), xclip to paste from it, and AT-SPI on a session bus of its own;
# - what the packages install, checked: desktop-file-validate, systemd-analyze, man, file;
# - the IPP printer: ipptool, a private CUPS with its filters (cups-core-drivers brings pstops
#   and CUPS's format rules, which a desktop gets with the cups package), a Debian document;
# - DNS-SD: a private system bus and Avahi daemon in a network namespace of its own
#   (dbus-daemon, avahi-daemon, ip), browsed with avahi-browse.
purposes[tests]="libgtest-dev libgmock-dev clang-format git poppler-utils imagemagick procps python3
  xvfb xauth x11-utils xdotool xclip openbox trayer at-spi2-core python3-pyatspi gir1.2-atspi-2.0 dbus-x11
  desktop-file-utils systemd man-db file
  cups-ipp-utils cups-daemon cups-client cups-core-drivers debian-refcard
  avahi-daemon avahi-utils dbus-daemon iproute2"

if [ "$#" -eq 0 ]; then
  set -- build ipp dnssd converter desktop package tests
fi
packages=()
for argument in "$@"; do
  if [ -n "${purposes[$argument]+set}" ]; then
    packages+=(${purposes[$argument]})
  else
    packages+=("$argument")
  fi
done

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    [[ " ${missing[*]} " == *" $package "* ]] || missing+=("$package")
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
