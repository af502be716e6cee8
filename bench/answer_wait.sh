#!/usr/bin/env bash
# send --read-ms 2000 against a router that answers at once (the Pesa simulated router on a
# pseudo-terminal), beside its floor: a plain C++ program that writes the same query on the
# same line and reads the answer (build/bin/answer_floor). Calls alternate in blocks. A Qt Core
# "hello" program (build/bin/qt_hello) shows how much of a call is the start of a Qt program.
# Each figure is the median over the blocks with its interquartile range, each ratio the
# medians' with the interquartile range of the blocks' own ratios.
#   bench/answer_wait.sh [BUILD_DIR] [CALLS]
set -euo pipefail
build=${1:-build}
calls=${2:-200}
cli="$build/bin/kvlrtr-cli"
floor="$build/bin/answer_floor"
hello="$build/bin/qt_hello"
source "$(dirname "$0")/spread.sh"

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
sends=() floors=() hellos=() floors_and_hellos=()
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
    # milliseconds a call in this block
    sends+=("$(awk -v t=$((t1 - t0)) -v n=$block 'BEGIN { print t / n / 1e6 }')")
    floors+=("$(awk -v t=$((t2 - t1)) -v n=$block 'BEGIN { print t / n / 1e6 }')")
    hellos+=("$(awk -v t=$((t3 - t2)) -v n=$block 'BEGIN { print t / n / 1e6 }')")
    floors_and_hellos+=("$(awk -v t=$((t3 - t1)) -v n=$block 'BEGIN { print t / n / 1e6 }')")
done
figure() {  # caption, values...
    local caption=$1
    shift
    read -r median low high < <(spread_of "$@")
    printf '  %-32s %8.2f ms a call (%.2f-%.2f)\n' "$caption" "$median" "$low" "$high"
}
printf 'a Pesa status query answered at once, %d calls each, in blocks of %d: median ' "$calls" "$block"
printf '(interquartile range) over the blocks\n'
figure "kvlrtr-cli send --read-ms 2000" "${sends[@]}"
figure "plain write-then-read (floor)" "${floors[@]}"
figure "Qt Core hello (start-up alone)" "${hellos[@]}"
read -r ratio low high < <(ratio_beside "${sends[*]}" "${floors[*]}")
printf '  %-32s %8.2fx the floor (blocks %.2f-%.2f; target 1.2x)\n' "ratio" "$ratio" "$low" "$high"
read -r ratio low high < <(ratio_beside "${sends[*]}" "${floors_and_hellos[*]}")
printf '  %-32s %8.2fx (blocks %.2f-%.2f)\n' "ratio beside floor + Qt start-up" "$ratio" "$low" "$high"
