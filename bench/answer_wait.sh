#!/usr/bin/env bash
# send --read-ms 2000 against a router that answers at once (the Pesa simulated router on a
# pseudo-terminal), beside its floor: a plain C++ program that writes the same query on the
# same line and reads the answer (build/bin/answer_floor). Calls alternate in blocks. A Qt Core
# "hello" program (build/bin/qt_hello) shows how much of a call is the start of a Qt program.
#   bench/answer_wait.sh [BUILD_DIR] [CALLS]
set -euo pipefail
build=${1:-build}
calls=${2:-200}
cli="$build/bin/kvlrtr-cli"
floor="$build/bin/answer_floor"
hello="$build/bin/qt_hello"

out=$(mktemp)
"$cli" simulate --protocol pesa-4 --pty >"$out" &
router=$!
trap 'kill "$router" 2>/dev/null; wait "$router" 2>/dev/null; rm -f "$out"' EXIT
for ((i = 0; i < 100; ++i)); do
    device=$(head -n 1 "$out")
    [[ $device == /dev/* ]] && break
    sleep 0.05
done
[[ $device == /dev/* ]] || { echo "the simulated router printed no device" >&2; exit 1; }

now_ns() { date +%s%N; }
block=10
send_ns=0
floor_ns=0
hello_ns=0
for ((done = 0; done < calls; done += block)); do
    t0=$(now_ns)
    for ((i = 0; i < block; ++i)); do
        "$cli" send --device "$device" --protocol pesa-4 --op query --destination 12 \
            --read-ms 2000 --format raw >/dev/null
    done
    t1=$(now_ns)
    for ((i = 0; i < block; ++i)); do
        "$floor" "$device" >/dev/null
    done
    t2=$(now_ns)
    for ((i = 0; i < block; ++i)); do
        "$hello" >/dev/null
    done
    t3=$(now_ns)
    send_ns=$((send_ns + t1 - t0))
    floor_ns=$((floor_ns + t2 - t1))
    hello_ns=$((hello_ns + t3 - t2))
done
awk -v s="$send_ns" -v f="$floor_ns" -v h="$hello_ns" -v n="$calls" 'BEGIN {
    printf "a Pesa status query answered at once, %d calls each\n", n
    printf "  kvlrtr-cli send --read-ms 2000   %8.2f ms a call\n", s / n / 1e6
    printf "  plain write-then-read program    %8.2f ms a call\n", f / n / 1e6
    printf "  Qt Core hello (start-up alone)   %8.2f ms a call\n", h / n / 1e6
    printf "  ratio                            %8.2fx the floor (target 1.2x)\n", s / f
    printf "  ratio beside floor + Qt start-up %8.2fx\n", s / (f + h)
}'
