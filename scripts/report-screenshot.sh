#!/bin/sh
# The shift report as a browser shows it: writes a generated store (build/bench/shift_report_bench),
# its page (kestrova-tester --report ... --html), opens the page in Debian's chromium headless,
# fails on any console message or load failure, and keeps the screenshot as
# docs/shift_report.png. With RESULTS_WINDOW=1 the Results window's picture too
# (docs/results_window.png, from its offscreen test). Build first:
#   cmake --build build -j2 --target kestrova-tester shift_report_bench mainwindow_tests
set -e
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
UNITS=${UNITS:-20000}
command -v chromium >/dev/null || { echo "chromium is not installed (Debian package chromium)"; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$BUILD/bench/shift_report_bench" --store "$tmp/results.db" "$UNITS"
"$BUILD/app/kestrova-tester" --report "$tmp/results.db" --html "$tmp/shift.html" \
    2>/dev/null >"$tmp/report.txt"
cat "$tmp/report.txt"
# Three charts, and a histogram and a chart of the days per measurement and limit set.
sets=$(sed -n 's/^measurements (\([0-9]*\) by limit set):$/\1/p' "$tmp/report.txt")
charts=$((3 + 2 * ${sets:-0}))
# A home of its own: chromium writes its profile there, and no session bus is needed.
HOME="$tmp" timeout 120 chromium --headless=new --no-sandbox --disable-gpu --hide-scrollbars \
    --user-data-dir="$tmp/profile" --enable-logging=stderr --v=0 \
    --window-size=1000,${HEIGHT:-2400} --screenshot="$tmp/shift.png" "file://$tmp/shift.html" \
    >"$tmp/chromium.log" 2>&1
# The page has no script: any console line, or a resource that failed, is an error.
if grep -E "CONSOLE|Failed to load|net::ERR|Uncaught" "$tmp/chromium.log"; then
    echo "the page did not render cleanly (above)"
    exit 1
fi
HOME="$tmp" timeout 120 chromium --headless=new --no-sandbox --disable-gpu \
    --user-data-dir="$tmp/profile" --dump-dom "file://$tmp/shift.html" 2>/dev/null >"$tmp/dom.html"
images=$(grep -o '<img ' "$tmp/dom.html" | wc -l)
[ "$images" -eq "$charts" ] || { echo "the page shows $images charts, not $charts"; exit 1; }
cp "$tmp/shift.png" docs/shift_report.png
echo "docs/shift_report.png: the page as chromium draws it, $charts charts, no errors"
if [ "${RESULTS_WINDOW:-0}" = 1 ]; then
    KT_PICTURES_DIR="$PWD/docs" QT_QPA_PLATFORM=offscreen \
        "$BUILD/app/mainwindow/mainwindow_tests" \
        --gtest_filter='ResultsWindowSections.StationFirmwareAndRepairTablesForYesterdayTodayAndChosenDays' >/dev/null
    echo "docs/results_window.png: the Results window, offscreen"
fi
