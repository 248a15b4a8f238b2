#!/bin/sh
# Lists every include that runs from a room up to a room above it (cmake/rooms.txt gives the
# order) and fails when there is one, so the rooms keep their shape.
cd "$(dirname "$0")/.."
rooms=$(grep '^[a-z]' cmake/rooms.txt)
files=""
for room in $rooms; do
    files="$files $(find "$room" -maxdepth 1 -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.h.in' \) 2>/dev/null)"
    # A folder below a room that is not a room of its own belongs to it (app/about/resources).
    for sub in $(find "$room" -mindepth 1 -type d 2>/dev/null); do
        echo "$rooms" | grep -qx "$sub" || files="$files $(find "$sub" -type f \( -name '*.h' -o -name '*.cpp' \))"
    done
done
# shellcheck disable=SC2086
awk -v rooms="$rooms" '
BEGIN {
    n = split(rooms, list, /[ \n]+/)
    for (i = 1; i <= n; i++) rank[list[i]] = i
}
# The room of a path: the longest room name that is a folder prefix of it.
function roomOf(path,    best, r) {
    best = ""
    for (r in rank)
        if (index(path, r "/") == 1 && length(r) > length(best)) best = r
    return best
}
FNR == 1 { here = roomOf(FILENAME) }
/^[ \t]*#[ \t]*include[ \t]*"/ {
    inc = $0
    sub(/^[^"]*"/, "", inc); sub(/".*$/, "", inc)
    there = roomOf(inc)
    if (there != "" && here != "" && rank[there] > rank[here]) {
        printf "%s:%d: %s (%s) includes %s (%s), a room above it\n", FILENAME, FNR, FILENAME, here, inc, there
        bad++
    }
}
END {
    if (bad) { printf "%d include(s) run up the rooms; see cmake/rooms.txt\n", bad; exit 1 }
    print "Rooms in order: no include runs up."
}' $files
