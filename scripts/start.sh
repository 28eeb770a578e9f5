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
if [ "$program" = vantrel ]; then
  scripts/install-deps.sh cmake ninja-build g++ libasio-dev ghostscript pkg-config libpango1.0-dev libcairo2-dev img2pdf cups-filters qt6-base-dev qt6-translations-l10n fonts-dejavu-core fonts-liberation2
  gui=ON
else
  scripts/install-deps.sh cmake ninja-build g++ libasio-dev ghostscript pkg-config libpango1.0-dev libcairo2-dev img2pdf cups-filters fonts-dejavu-core
  gui=OFF
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTREL_TESTS=OFF -DVANTREL_GUI=$gui >/dev/null
# The default converter is started from beside the program.
cmake --build build --target $program vantrel-convert
exec build/bin/$program "$@"
