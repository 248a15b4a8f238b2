#!/bin/sh
# Joins two Wine serial ports end to end for the Windows tests: `start com5 com6` links
# $WINEPREFIX/dosdevices/com5 and com6 to the two ends of a pseudo-terminal pair kept by
# socat; `stop com5 com6` ends socat and removes the links.
set -e
ACTION=$1
A=$2
B=$3
PREFIX=${WINEPREFIX:-$HOME/.wine}
DEV="$PREFIX/dosdevices"
PIDFILE="$PREFIX/kestrova-com-pair-$A-$B.pid"

case "$ACTION" in
start)
    mkdir -p "$DEV"
    rm -f "$DEV/$A" "$DEV/$B"
    socat pty,raw,echo=0,link="$DEV/$A" pty,raw,echo=0,link="$DEV/$B" >/dev/null 2>&1 &
    echo $! >"$PIDFILE"
    i=0
    while [ ! -e "$DEV/$A" ] || [ ! -e "$DEV/$B" ]; do
        i=$((i + 1))
        if [ $i -gt 100 ]; then
            echo "socat did not make $DEV/$A and $DEV/$B" >&2
            exit 1
        fi
        sleep 0.05
    done
    ;;
stop)
    if [ -f "$PIDFILE" ]; then
        kill "$(cat "$PIDFILE")" 2>/dev/null || true
        rm -f "$PIDFILE"
    fi
    rm -f "$DEV/$A" "$DEV/$B"
    ;;
*)
    echo "usage: $0 start|stop comA comB" >&2
    exit 2
    ;;
esac
