#!/usr/bin/env bash
# Set up, build and run every test.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
velv_install_packages
werror=OFF
[ -n "${CI:-}" ] && werror=ON
velv_build build -DVELV_WERROR=$werror
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" "$@"
