#!/usr/bin/env bash
# `kvlrtr-cli identify` on 1 MiB of mixed frames (every protocol's take and query in turn, a
# little junk between rounds), the best of several runs, beside the 30 MB/s it must reach, and
# `read --protocol pesa-4` on the same bytes (one reader where identify runs them all).
#   bench/identify_rate.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-7}
cli="$build/bin/kvlrtr-cli"

input=$(mktemp)
round=$(mktemp)
trap 'rm -f "$input" "$round"' EXIT
for protocol in leitch utah pro-bell sony gvg-name bts pesa-4 pesa-6 esbus nvision videoquip \
    quartz tekron probel-matrix ross-nk gvg-number; do
    for source in 1 5 9; do
        "$cli" frame --protocol "$protocol" --source "$source" --destination 7 --format raw
        "$cli" frame --protocol "$protocol" --op query --destination 7 --format raw 2>/dev/null || true
    done
    printf '\xfe\x7f\xb0'
done >"$round"
while (($(stat -c %s "$input") < 1048576)); do cat "$round" >>"$input"; done
truncate -s 1048576 "$input"

best() {
    local best_ns=0 t0 t1
    for ((i = 0; i < runs; ++i)); do
        t0=$(date +%s%N)
        "$@" <"$input" >/dev/null 2>&1 || true
        t1=$(date +%s%N)
        if ((best_ns == 0 || t1 - t0 < best_ns)); then best_ns=$((t1 - t0)); fi
    done
    echo "$best_ns"
}
identify_ns=$(best "$cli" identify)
read_ns=$(best "$cli" read --protocol pesa-4)
awk -v i="$identify_ns" -v r="$read_ns" 'BEGIN {
    printf "1 MiB of mixed frames, the best of the runs (process start included)\n"
    printf "  identify (every reader)   %7.1f MB/s   %5.2fx the 30 MB/s floor\n", 1048576 / i * 1e3, 1048576 / i * 1e3 / 30
    printf "  read --protocol pesa-4    %7.1f MB/s\n", 1048576 / r * 1e3
}'
