#!/usr/bin/env bash
# Builds the Debian packages, vantreld, vantrel and vantrel-convert, into dist/ (Debian 12, as root).
# Installs what is missing first, like the other scripts.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh build ipp dnssd converter desktop package

cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DVANTREL_TESTS=OFF -DVANTREL_GUI=ON
cmake --build build-package
rm -rf dist
mkdir -p dist
cpack -G DEB --config build-package/CPackConfig.cmake -B build-package/cpack
mv build-package/cpack/*.deb dist/
ls -l dist/
