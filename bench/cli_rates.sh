#!/usr/bin/env bash
# The companion's rates, each beside its floor:
#  - one `kvlrtr-cli frame` call beside a Qt Core "hello" program (build/bin/qt_hello),
#    in interleaved blocks of calls from a shell loop;
#  - frames a second from `kvlrtr-cli frame --batch`, a sweep of every source and destination
#    pair over several protocols.
#   bench/cli_rates.sh [BUILD_DIR] [CALLS]
set -euo pipefail
build=${1:-build}
calls=${2:-400}
cli="$build/bin/kvlrtr-cli"
hello="$build/bin/qt_hello"

now_ns() { date +%s%N; }

block=20
cli_ns=0
hello_ns=0
for ((done = 0; done < calls; done += block)); do
    t0=$(now_ns)
    for ((i = 0; i < block; ++i)); do
        "$cli" frame --protocol pesa-4 --source 5 --destination 12 >/dev/null
    done
    t1=$(now_ns)
    for ((i = 0; i < block; ++i)); do
        "$hello" >/dev/null
    done
    t2=$(now_ns)
    cli_ns=$((cli_ns + t1 - t0))
    hello_ns=$((hello_ns + t2 - t1))
done
awk -v c="$cli_ns" -v h="$hello_ns" -v n="$calls" 'BEGIN {
    printf "one call, %d calls each from a shell loop\n", n
    printf "  kvlrtr-cli frame   %7.2f ms a call\n", c / n / 1e6
    printf "  Qt Core hello      %7.2f ms a call\n", h / n / 1e6
    printf "  ratio              %7.2fx the hello program\n", c / h
}'

input=$(mktemp)
trap 'rm -f "$input"' EXIT
for protocol in leitch pesa-4 gvg-number pro-bell; do
    for ((s = 1; s <= 1024; s += 4)); do
        for ((d = 1; d <= 1024; d += 16)); do
            echo "--protocol $protocol --source $s --destination $d"
        done
    done
done >"$input"
lines=$(wc -l <"$input")
t0=$(now_ns)
"$cli" frame --batch <"$input" >/dev/null || { echo "cli_rates: the batch reported bad lines" >&2; exit 1; }
t1=$(now_ns)
awk -v n="$lines" -v t="$((t1 - t0))" 'BEGIN {
    printf "batch: %d commands\n  kvlrtr-cli frame --batch %9.0f frames/s (target 100000)\n", n, n / (t / 1e9)
}'
