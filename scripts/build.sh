#!/bin/sh
# Configures and builds into build/ (or the folder in BUILD_DIR) with two jobs. A compiler
# cache is used when the machine has one, so rebuilds and second build folders are quick.
set -e
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
LAUNCHER=""
if command -v ccache >/dev/null 2>&1; then
    LAUNCHER="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
fi
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} $LAUNCHER "$@" >/dev/null
cmake --build "$BUILD_DIR" -j2
