#!/bin/sh
# Compiles the Windows-only sources that need no Qt (registry, device namespace, key state),
# with the plain C++ they rest on, using the MinGW-w64 cross compiler against the real Windows
# headers, and links them into a small probe program against the Windows import libraries.
# Nothing is run: this only proves that the Windows side builds.
set -e
cd "$(dirname "$0")/.."
CXX=${MINGW_CXX:-x86_64-w64-mingw32-g++}
if ! command -v "$CXX" >/dev/null 2>&1; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO=sudo
    $SUDO apt-get update -qq || true
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends g++-mingw-w64-x86-64
fi

OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT

# The Windows build of kt_ports_core: every plain source except the *_other.cpp stand-ins.
SOURCES="ports/registry.cpp ports/registry_export.cpp ports/registry_export_file.cpp
ports/utf16.cpp ports/port_discovery.cpp ports/key_state.cpp
ports/registry_win32.cpp ports/device_namespace_win32.cpp ports/key_state_win32.cpp"

FLAGS="-std=c++20 -Wall -Wextra -Werror -I."
for src in $SOURCES; do
    echo "  $CXX $src"
    $CXX $FLAGS -c "$src" -o "$OUT/$(basename "$src" .cpp).o"
done

cat > "$OUT/probe.cpp" <<'PROBE'
#include "ports/device_namespace.h"
#include "ports/key_state.h"
#include "ports/system_registry.h"

int main() {
    kestrova::TrackedKeyState fed;
    const auto registry = kestrova::makeSystemRegistry("KESTROVA.INI");
    const auto devices = kestrova::makeSystemDeviceNamespace();
    const auto keys = kestrova::makeSystemKeyState(fed);
    return registry && devices && keys ? 0 : 1;
}
PROBE
$CXX $FLAGS -c "$OUT/probe.cpp" -o "$OUT/probe.o"
$CXX -static "$OUT"/*.o -o "$OUT/probe.exe" -ladvapi32
echo "Windows compile check passed."
