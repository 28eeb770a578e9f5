#!/usr/bin/env bash
# Installs what is missing, builds Vantrel and starts it; arguments are Vantrel's switches.
# With --console first, the server without a window (vantreld) starts instead.
set -euo pipefail
cd "$(dirname "$0")/.."

program=vantrel
if [ "${1:-}" = "--console" ]; then
  program=vantreld
  shift
fi
# Both programs hold the IPP printer and the DNS-SD announcement.
if [ "$program" = vantrel ]; then
  scripts/install-deps.sh build ipp dnssd converter desktop
  gui=ON
else
  scripts/install-deps.sh build ipp dnssd converter
  gui=OFF
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTREL_TESTS=OFF -DVANTREL_GUI=$gui >/dev/null
# The default converter is started from beside the program.
cmake --build build --target $program vantrel-convert
exec build/bin/$program "$@"
