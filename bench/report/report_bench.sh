#!/bin/bash
# The size of a report page and the time it takes to become interactive in headless
# Chromium, for a results file of N synthetic records (default 100000): generated
# instances of three densities, about 60% solved, the rest out of fuel, fuel and wall
# times spread over four orders of magnitude, every field a batch writes.
#
# Usage: bench/report/report_bench.sh VEK [N]
#   VEK  the built vek (build/release/vek)
#   N    how many records
# Prints the time and peak memory of vek report, the page's size and the milliseconds
# from navigation start until the page's script had drawn every plot and filled the table
# (its data-interactive-ms), for VEK_REPORT_BENCH_LOADS loads (default 3; 0: no browser).
set -euo pipefail
vek=$(realpath "$1")
count=${2:-100000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

awk -v n="$count" 'BEGIN {
    srand(17);
    for (i = 0; i < n; ++i) {
        seed = "";
        v = i;
        for (b = 0; b < 8; ++b) { seed = seed sprintf("%02x", v % 256); v = int(v / 256); }
        for (b = 8; b < 32; ++b) seed = seed "00";
        density = 4000 + 200 * (i % 3);
        solved = rand() < 0.6;
        fuel = solved ? int(10 ^ (3 + 4 * rand())) : 100000000;
        printf "{\"index\":%d,\"seed\":\"%s\",\"variables\":200,\"density\":%d,\"clauses\":%d," \
               "\"fuel_budget\":100000000,\"outcome\":\"%s\",\"fuel_used\":%d,\"signature\":%d," \
               "\"memory_current\":0,\"memory_total\":20480,\"memory_peak\":13183,\"wall_seconds\":%.6f," \
               "\"reports\":%d,\"verified\":true,\"vek_version\":\"0.1.0\",\"plugin\":\"/opt/vek/lib/vek/libkelvane.so\"," \
               "\"plugin_sha256\":\"4a9eb1076b309277f3eedbae2f4b6fb8a4bfca09d02ca3b65d57c4015e9fe771\"," \
               "\"hyperparameters\":null,\"timeout_seconds\":null,\"memory_limit_bytes\":4294967296," \
               "\"memory_limit_default\":true,\"user_seconds\":%.6f,\"system_seconds\":0.000125," \
               "\"peak_rss_bytes\":%d,\"host\":\"node%d\",\"cpu_model\":\"AMD EPYC 7763 64-Core Processor\"," \
               "\"cpus\":128,\"kernel\":\"6.1.0-18-amd64\"}\n",
               i, seed, density, density / 5, solved ? "solved" : "fuel-exhausted", fuel,
               int(rand() * 2147483647), fuel / 2e7, solved ? 1 : 0, fuel / 2.2e7,
               3400000 + 4096 * (i % 1024), i % 4;
    }
}' > "$work/results.jsonl"

/usr/bin/time -f "vek report: %e s, peak %M KB" "$vek" report "$work/results.jsonl" -o "$work/report.html"
echo "records: $count, page: $(stat -c %s "$work/report.html") bytes"
[ "${VEK_REPORT_BENCH_LOADS:-3}" -gt 0 ] || exit 0

sandbox=()
[ "$(id -u)" -ne 0 ] || sandbox=(--no-sandbox)
for run in $(seq "${VEK_REPORT_BENCH_LOADS:-3}"); do
    profile=$(mktemp -d -p "$work")
    ms=$(timeout 120 chromium --headless --disable-gpu --no-first-run \
        --disable-background-networking --disable-component-update --disable-sync \
        --user-data-dir="$profile" "${sandbox[@]}" --dump-dom "file://$work/report.html" \
        2>/dev/null | grep -o 'data-interactive-ms="[0-9]*"' | grep -o '[0-9]*')
    echo "load $run: interactive after ${ms} ms"
done
