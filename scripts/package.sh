#!/usr/bin/env bash
# Builds the Debian packages, vantreld, vantrel and vantrel-convert, into dist/ (Debian 12, as root).
# Installs what is missing first, like the other scripts.
set -euo pipefail
cd "$(dirname "$0")/.."

# dpkg-dev and file are what CPack computes the dependencies from the binaries with.
scripts/install-deps.sh cmake ninja-build g++ libasio-dev qt6-base-dev pkg-config libpango1.0-dev libcairo2-dev \
  libpappl-dev dpkg-dev file gzip

cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DVANTREL_TESTS=OFF -DVANTREL_GUI=ON
cmake --build build-package
rm -rf dist
mkdir -p dist
cpack -G DEB --config build-package/CPackConfig.cmake -B build-package/cpack
mv build-package/cpack/*.deb dist/
ls -l dist/
