#!/bin/sh
# Installs what building, running and testing need on Debian 12. Safe to run again.
set -e
PKGS="cmake g++ make qt6-base-dev qt6-serialport-dev libgl-dev googletest libgtest-dev \
clang libclang-rt-14-dev xvfb xdotool x11-utils imagemagick fonts-dejavu-core g++-mingw-w64-x86-64 ccache \
libqt6sql6-sqlite libqt6sql6-psql postgresql sqlite3 libxml2-utils \
qt6-charts-dev qt6-svg-dev libqt6opengl6-dev chromium"
missing=""
for p in $PKGS; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
# The live page's test drives Chromium with puppeteer-core from npm. Node.js may come from
# outside Debian (NodeSource, whose nodejs carries npm and conflicts with Debian's npm), so the
# command is looked for; without it, Debian's are installed.
command -v npm >/dev/null 2>&1 || missing="$missing nodejs npm"
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
$SUDO apt-get update -qq || true
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
