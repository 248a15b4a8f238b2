#!/bin/sh
# The Windows build under Wine: the plain C++ rooms, their tests and the tests of the
# Windows-only sources, built with MinGW-w64 as Windows programs and run by Wine in a fresh,
# throw-away prefix. Qt for Windows is not at hand here, so the Qt parts are only
# compile-checked (scripts/windows-compile-check.sh). Fails when a Windows test fails.
set -e
cd "$(dirname "$0")/.."
START=$(date +%s)

PKGS="wine wine64 g++-mingw-w64-x86-64-posix googletest socat"
missing=""
for p in $PKGS; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO=sudo
    $SUDO apt-get update -qq || true
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
fi

BUILD_DIR=${WINDOWS_BUILD_DIR:-build-windows}
LAUNCHER=""
if command -v ccache >/dev/null 2>&1; then
    LAUNCHER="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
fi
cmake -S . -B "$BUILD_DIR" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-wine.cmake \
    -DCMAKE_BUILD_TYPE=Release $LAUNCHER >/dev/null
cmake --build "$BUILD_DIR" -j2

# A fresh prefix every run, so no value written by an earlier run can make a test pass.
WINEPREFIX=$(mktemp -d /tmp/kestrova-wine.XXXXXX)
export WINEPREFIX
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# Wine's ANSI code page follows the host's locale.
export LANG=C.UTF-8
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
# The server is kept running between the test programs: each start of a program is then cheap.
wineserver -p >/dev/null 2>&1
wine wineboot --init >/dev/null 2>&1

(cd "$BUILD_DIR" && ctest --output-on-failure --timeout 300)
echo "Windows tests under Wine passed in $(($(date +%s) - START)) s."
