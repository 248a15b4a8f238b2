#!/bin/bash
# Makes the README's pictures of the real program under a virtual X display:
#   docs/main-window-demo.png       the demo (--demo) after the operator sent 44
#   docs/interface-dialog-xvfb.png  the interface dialog that start-up opens when the saved
#                                   port is missing, with the simulator's port tested
#
#   screenshots.sh KESTROVA_TESTER [DOCS_FOLDER]
#
# Needs xvfb-run, xdotool and ImageMagick's import. The demo's settings file is made in a
# temporary configuration folder, so the user's own is not touched.
set -eu

TESTER=$(realpath "${1:?usage: screenshots.sh KESTROVA_TESTER [DOCS_FOLDER]}")
DOCS=$(realpath "${2:-$(dirname "$0")/../../docs}")

for tool in xvfb-run xdotool import; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed"; exit 1; }
done

if [ "${KT_SHOTS_INNER:-}" = 1 ]; then
    work=$KT_SHOTS_WORK
    wait_for_file() {
        for _ in $(seq 1 400); do
            [ -e "$1" ] && return 0
            sleep 0.1
        done
        return 1
    }
    wait_until_quiet() {
        local last="" same=0 now
        for _ in $(seq 1 150); do
            now=$(cat "$1" 2>/dev/null)
            if [ "$now" = "$last" ]; then
                same=$((same + 1))
                [ $same -ge 15 ] && return 0
            else
                same=0
                last=$now
            fi
            sleep 0.1
        done
    }

    # 1. The demo: start-up opens COM40 on the simulated PIN-pad and tests it; then 44.
    XDG_CONFIG_HOME=$work/config "$TESTER" --demo --pane-dump "$work/demo-pane.txt" &
    tester=$!
    wait_for_file "$work/demo-pane.txt"
    window=$(timeout 10 xdotool search --sync --onlyvisible --name '^Kestrova Tester( |$)' | head -n 1)
    [ -n "$window" ] || { echo "the main window did not show"; exit 1; }
    xdotool windowfocus --sync "$window"
    # The demo selects its first line, a comment: type the command over it.
    xdotool key ctrl+a
    xdotool type --delay 50 44
    xdotool key Return
    sleep 0.5
    wait_until_quiet "$work/demo-pane.txt"
    import -window "$window" "$DOCS/main-window-demo.png"
    kill "$tester"
    wait "$tester" || true

    # 2. A saved port that is not there: the interface dialog comes up at start-up. Pick the
    # simulator's entry with the keyboard and press TEST.
    printf '[PortMap]\r\nCOM40=simulator\r\n[COMSettings]\r\nComPort= 99\r\n' >"$work/dialog.INI"
    "$TESTER" --settings "$work/dialog.INI" &
    tester=$!
    dialog=$(timeout 20 xdotool search --sync --onlyvisible --name '^Interface selection$' | head -n 1)
    xdotool windowfocus --sync "$dialog"
    sleep 0.5
    xdotool key End
    sleep 0.3
    xdotool key Tab space # the TEST button follows the list in the tab order
    sleep 3
    import -window root "$DOCS/interface-dialog-xvfb.png"
    kill "$tester"
    wait "$tester" || true
    exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kt-shots.XXXXXX")
trap 'rm -rf "$work"' EXIT
KT_SHOTS_INNER=1 KT_SHOTS_WORK="$work" QT_QPA_PLATFORM=xcb timeout 120 \
    xvfb-run -a -s "-screen 0 800x600x24" "$0" "$TESTER" "$DOCS"
echo "wrote $DOCS/main-window-demo.png and $DOCS/interface-dialog-xvfb.png"
