#!/bin/sh
# Installs what is missing, builds, and runs every test: the Windows programs under Wine, the
# unit and widget tests, the same tests under AddressSanitizer + UndefinedBehaviorSanitizer,
# and a short fuzz run.
set -e
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/check-rooms.sh
./scripts/windows-compile-check.sh
./scripts/windows-tests.sh
export QT_QPA_PLATFORM=offscreen

./scripts/build.sh
(cd build && ctest --output-on-failure -j2 --timeout 300)

BUILD_DIR=build-asan BUILD_TYPE=Debug ./scripts/build.sh -DKT_SANITIZE=ON
(cd build-asan && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure -j2 --timeout 600)

FUZZ_SECONDS=${FUZZ_SECONDS:-30} ./scripts/fuzz.sh
echo "All tests passed."
