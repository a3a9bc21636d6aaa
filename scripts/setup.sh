#!/usr/bin/env bash
# Installs the Debian packages Velvane needs to build, test and show its window, and
# configures a build folder. Sourced by run.sh and test.sh.
set -euo pipefail

VELV_PACKAGES=(cmake ninja-build pkg-config g++ qt6-base-dev qt6-base-dev-tools libqt6test6
    qt6-qpa-plugins libpcre2-dev libicu-dev libgtest-dev libgmock-dev libxcb1-dev
    libgl-dev xvfb xauth fonts-noto-cjk rsync dpkg-dev desktop-file-utils appstream
    xdg-utils clang libclang-rt-14-dev fusefat dosfstools exfat-fuse exfatprogs btrfs-progs
    xfsprogs qt6-translations-l10n openssh-server sshfs samba smbnetfs iproute2
    dbus-daemon qt6-wayland weston libtsan2 ccache e2fsprogs)

velv_install_packages() {
    local missing=()
    for p in "${VELV_PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# A compiler cache serves every build folder and every checkout of the machine: paths below the
# checkout are hashed relative to it, so a fresh clone finds the objects of an earlier one.
velv_cache_option() {
    command -v ccache >/dev/null || return 0
    export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
    echo "-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
}

# velv_build <build-folder> [cmake options...]
velv_build() {
    local dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja $(velv_cache_option) "$@"
    cmake --build "$dir" --parallel "$(nproc)"
}
