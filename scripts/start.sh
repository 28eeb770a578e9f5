#!/usr/bin/env bash
# Installs what is missing, builds Vantrel and starts it; arguments are Vantrel's switches.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh cmake ninja-build g++ libasio-dev ghostscript
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVANTREL_TESTS=OFF >/dev/null
cmake --build build --target vantreld
exec build/bin/vantreld "$@"
