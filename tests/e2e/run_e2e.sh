#!/bin/bash
# End to end: the real kestrova-tester under a virtual X display against kestrova-sim on a
# pseudo-terminal. The settings file maps COM40 to the terminal; the test types 44 and Enter
# into the command box and reads the pane through the program's --pane-dump file and the
# session record through --log.
#
#   run_e2e.sh KESTROVA_TESTER KESTROVA_SIM
#
# Exit code 77 (skipped) when xvfb-run or xdotool is missing. Environment:
#   KT_E2E_SCREENSHOT=FILE  also saves a picture of the screen after the exchange
#   KT_E2E_SECONDS=N        overall time limit (default 60)
set -u

TESTER=${1:?usage: run_e2e.sh KESTROVA_TESTER KESTROVA_SIM}
SIM=${2:?usage: run_e2e.sh KESTROVA_TESTER KESTROVA_SIM}
LIMIT=${KT_E2E_SECONDS:-60}

for tool in xvfb-run xdotool; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is not installed"
        exit 77
    fi
done

# --- Inside the virtual display --------------------------------------------------------------
if [ "${KT_E2E_INNER:-}" = 1 ]; then
    work=$KT_E2E_WORK
    dump=$work/pane.txt
    "$TESTER" --settings "$work/e2e.INI" --pane-dump "$dump" --log "$work/session.log" \
        >"$work/tester.log" 2>&1 &
    tester=$!
    trap 'kill "$tester" 2>/dev/null; wait "$tester" 2>/dev/null' EXIT

    # The dump appears once start-up is over (splash, scan, port opened and device tested).
    for _ in $(seq 1 400); do
        [ -e "$dump" ] && break
        kill -0 "$tester" 2>/dev/null || { echo "FAIL: the program ended during start-up"; exit 1; }
        sleep 0.1
    done
    [ -e "$dump" ] || { echo "FAIL: start-up did not finish"; exit 1; }

    window=$(timeout 10 xdotool search --sync --onlyvisible --name '^Kestrova Tester$' | head -n 1)
    [ -n "$window" ] || { echo "FAIL: no main window"; exit 1; }
    xdotool windowfocus --sync "$window"

    # Waits until the pane holds a whole exchange: the decoded line ended by its line end.
    wait_for_exchange() {
        for _ in $(seq 1 150); do
            if grep -q "Decoded response -> .*"$'\r'"\$" "$dump" 2>/dev/null; then
                return 0
            fi
            sleep 0.1
        done
        return 1
    }

    # Waits until the pane has not changed for 1.5 seconds: the receive handler takes one item
    # per pass, so the answers to repeated sends trickle in for a while.
    wait_until_quiet() {
        local last="" same=0
        for _ in $(seq 1 150); do
            local now
            now=$(cat "$dump" 2>/dev/null)
            if [ "$now" = "$last" ]; then
                same=$((same + 1))
                [ $same -ge 15 ] && return 0
            else
                same=0
                last=$now
            fi
            sleep 0.1
        done
        return 1
    }

    # The port on the pseudo-terminal counts as docked, so start-up tested the device and the
    # first 44 is already the ordinary exchange. Clear-before-send is on, so the pane shows
    # one exchange at a time and looks the same after each; the device's own log counts the
    # frames that reached it.
    frames_44() { grep -c "frame <STX>44<ETX><ETX>" "$work/sim.err"; }
    status=0
    check_pane() {
        if ! head -c 28 "$dump" | grep -qF "Sent  --> <STX>44<ETX><ETX>"; then
            echo "FAIL ($1): the pane does not start with the echo"
            status=1
        fi
        for text in " (ACK rcvd)" "Rcvd <--  <STX>44" "(ACK sent)" \
                    "Decoded response -> Firmware/Revision: "; do
            if ! grep -qF -- "$text" "$dump"; then
                echo "FAIL ($1): the pane lacks \"$text\""
                status=1
            fi
        done
        if [ "$(grep -c "Sent  -->" "$dump")" != 1 ] || grep -qF "FAILED" "$dump"; then
            echo "FAIL ($1): the send was repeated or failed"
            status=1
        fi
    }
    # Waits until the device has seen `$1` frames of 44.
    wait_for_frames() {
        for _ in $(seq 1 50); do
            [ "$(frames_44)" -ge "$1" ] && return 0
            sleep 0.1
        done
        return 1
    }

    before=$(frames_44)
    xdotool type --delay 50 44
    xdotool key Return
    wait_for_frames $((before + 1))
    wait_for_exchange || { echo "FAIL: no answer to the first 44"; tr -d '\r' <"$dump"; exit 1; }
    wait_until_quiet
    check_pane "first send"
    if [ "$(frames_44)" != $((before + 1)) ]; then
        echo "FAIL: the first 44 reached the device $(($(frames_44) - before)) times"
        status=1
    fi

    xdotool key Return
    wait_for_frames $((before + 2)) || { echo "FAIL: the second Enter sent nothing"; status=1; }
    wait_for_exchange
    wait_until_quiet
    check_pane "second send"
    if [ "$(frames_44)" != $((before + 2)) ]; then
        echo "FAIL: the second 44 reached the device $(($(frames_44) - before - 1)) times"
        status=1
    fi
    # The session log kept all three exchanges (the device test's and both sends), each
    # line behind its time; the wire trace has the ACKs the program sent.
    stamp='^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3} '
    exchanges=$(grep -cE "${stamp}Sent  --> <STX>44<ETX><ETX> \(ACK rcvd\)" "$work/session.log")
    if [ "$exchanges" != 3 ]; then
        echo "FAIL: the session log holds $exchanges acknowledged 44 echo lines, not 3"
        status=1
    fi
    if [ "$(grep -cE "${stamp}TX 06"$'\r'"\$" "$work/session.wire.log")" -lt 4 ]; then
        echo "FAIL: the wire trace lacks the ACKs sent"
        status=1
    fi
    if [ -n "${KT_E2E_SCREENSHOT:-}" ] && command -v import >/dev/null 2>&1; then
        import -window root "$KT_E2E_SCREENSHOT"
    fi

    echo "--- pane ---"
    tr -d '\r' <"$dump"
    echo "------------"
    exit $status
fi

# --- Outside: the simulated PIN-pad, a settings file, then the display -------------------------
work=$(mktemp -d "${TMPDIR:-/tmp}/kt-e2e.XXXXXX")
sim=
cleanup() {
    [ -n "$sim" ] && kill "$sim" 2>/dev/null && wait "$sim" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

"$SIM" --verbose --link "$work/pinpad" >"$work/sim.out" 2>"$work/sim.err" &
sim=$!
for _ in $(seq 1 100); do
    [ -L "$work/pinpad" ] && break
    sleep 0.05
done
[ -L "$work/pinpad" ] || { echo "FAIL: kestrova-sim made no terminal"; cat "$work/sim.err"; exit 1; }

printf '[PortMap]\r\nCOM40=%s\r\n[COMSettings]\r\nComPort= 40\r\n[MenuSettings]\r\nClearMode= 1\r\n[FileSettings]\r\nLastFileOpened=%s\r\n' \
    "$work/pinpad" "$work/none.txt" >"$work/e2e.INI"

KT_E2E_INNER=1 KT_E2E_WORK="$work" timeout --kill-after=5 "$LIMIT" \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$TESTER" "$SIM"
status=$?
if [ $status -eq 124 ]; then
    echo "FAIL: no result within $LIMIT seconds"
fi
if [ $status -ne 0 ]; then
    echo "--- kestrova-sim ---"
    cat "$work/sim.err"
fi
exit $status
