#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for FUZZ_SECONDS (default 30).
# Fails on any crash or sanitizer report.
set -e
cd "$(dirname "$0")/.."
SECONDS_EACH=${FUZZ_SECONDS:-30}
cmake -S fuzz -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j2
mkdir -p fuzz-out
status=0
for t in build-fuzz/fuzz_*; do
    [ -x "$t" ] || continue
    name=$(basename "$t")
    corpus="fuzz-out/$name"
    mkdir -p "$corpus"
    seeds="fuzz/corpus/${name#fuzz_}"
    [ -d "$seeds" ] || seeds=""
    echo "== $name for ${SECONDS_EACH}s"
    if ! "$t" -max_total_time="$SECONDS_EACH" -max_len=4096 -artifact_prefix="fuzz-out/$name-" \
        -print_final_stats=1 "$corpus" $seeds >"fuzz-out/$name.log" 2>&1; then
        echo "!! $name found a problem:"; tail -40 "fuzz-out/$name.log"; status=1
    else
        grep -E "stat::number_of_executed_units|cov:" "fuzz-out/$name.log" | tail -2
    fi
done
exit $status
