#!/bin/sh
# Compiles the Windows side with the MinGW-w64 cross compiler against the real Windows headers:
#  1. the Windows-only sources that need no Qt (registry, device namespace, key state, the
#     serial port's system calls), with the plain C++ they rest on, linked into a small probe
#     program against the Windows import libraries;
#  2. every other source written for Windows (a *_win32.cpp or *_windows.cpp file, or one that
#     tests _WIN32 or Q_OS_WIN), syntax-checked against Debian's Qt headers, since Qt for
#     Windows is not at hand here. New Windows sources are found by these rules on their own.
# Nothing is run here; scripts/windows-tests.sh runs the Qt-free parts under Wine.
set -e
cd "$(dirname "$0")/.."
CXX=${MINGW_CXX:-x86_64-w64-mingw32-g++-posix}
if ! command -v "$CXX" >/dev/null 2>&1; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO=sudo
    $SUDO apt-get update -qq || true
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends g++-mingw-w64-x86-64-posix
fi

OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT

# The Windows build of kt_ports_core (every plain source except the *_other.cpp stand-ins),
# of kt_link_rules' system calls and of the outside-file reader the export file uses.
SOURCES="ports/registry.cpp ports/registry_export.cpp ports/registry_export_file.cpp
ports/utf16.cpp ports/port_discovery.cpp ports/key_state.cpp
ports/registry_win32.cpp ports/device_namespace_win32.cpp ports/key_state_win32.cpp
link/port_numbering.cpp link/port_naming_windows.cpp link/os_bytes_waiting_windows.cpp
platform/bounded_read.cpp platform/bounded_read_windows.cpp platform/windows_text.cpp"

FLAGS="-std=c++20 -Wall -Wextra -Werror -I."
for src in $SOURCES; do
    echo "  $CXX $src"
    $CXX $FLAGS -c "$src" -o "$OUT/$(echo "$src" | tr / _ | sed 's/\.cpp$//').o"
done

cat > "$OUT/probe.cpp" <<'PROBE'
#include "link/os_bytes_waiting.h"
#include "link/port_numbering.h"
#include "ports/device_namespace.h"
#include "ports/key_state.h"
#include "ports/system_registry.h"

int main() {
    kestrova::TrackedKeyState fed;
    const auto registry = kestrova::makeSystemRegistry("KESTROVA.INI");
    const auto devices = kestrova::makeSystemDeviceNamespace();
    const auto keys = kestrova::makeSystemKeyState(fed);
    (void)kestrova::SystemPortNaming();
    return registry && devices && keys && kestrova::OsBytesWaiting(nullptr) == 0 ? 0 : 1;
}
PROBE
$CXX $FLAGS -c "$OUT/probe.cpp" -o "$OUT/probe.o"
$CXX -static "$OUT"/*.o -o "$OUT/probe.exe" -ladvapi32

# The rest of the Windows side, against the Qt headers.
QT=${QT_INCLUDE_DIR:-/usr/include/x86_64-linux-gnu/qt6}
QT_FLAGS="-isystem $QT"
for module in QtCore QtGui QtWidgets QtSerialPort QtNetwork; do
    QT_FLAGS="$QT_FLAGS -isystem $QT/$module"
done
# Test headers that hold Windows code are checked through a file that includes them.
echo '#include "tests/link/qt_test_support.h"' > "$OUT/test_headers.cpp"
ROOMS=$(grep '^[a-z]' cmake/rooms.txt)
OTHERS=$( (find $ROOMS -name '*_win32.cpp' -o -name '*_windows.cpp'
    grep -rlE --include='*.cpp' '_WIN32|Q_OS_WIN' $ROOMS || true
    # Checks that the serial handle type it passes on is the one Qt gives on Windows.
    echo link/qt_serial_component.cpp) | sort -u)
for src in $OTHERS "$OUT/test_headers.cpp"; do
    case " $(echo $SOURCES) " in
    *" $src "*) continue ;;
    esac
    echo "  $CXX -fsyntax-only $src"
    $CXX $FLAGS $QT_FLAGS -fsyntax-only "$src"
done
echo "Windows compile check passed."
