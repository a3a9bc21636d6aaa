#!/usr/bin/env bash
# Set up, build and start Velvane.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
velv_install_packages
velv_build build
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: starting Velvane in a virtual X server (xvfb-run)."
    exec xvfb-run -a -s "-screen 0 1280x900x24" build/velvane "$@"
fi
exec build/velvane "$@"
