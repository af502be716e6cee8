#!/usr/bin/env bash
# kvlrtr-cli crosspoint-test on the Pesa simulated router over a pseudo-terminal, beside its
# floor: a plain loop that writes the same frames on the same line and reads each answer
# (build/bin/crosspoint_floor). Runs alternate; each prints its own time, the companion its
# time from the report (the port's open and the process start left out).
#   bench/crosspoint_rate.sh [BUILD_DIR] [DESTINATIONS] [SOURCES] [RUNS]
set -euo pipefail
build=${1:-build}
destinations=${2:-16}
sources=${3:-64}
runs=${4:-5}
cli="$build/bin/kvlrtr-cli"
floor="$build/bin/crosspoint_floor"

scratch=$(mktemp -d)
"$cli" simulate --protocol pesa-4 --pty >"$scratch/router" &
router=$!
trap 'kill "$router" 2>/dev/null; wait "$router" 2>/dev/null; rm -rf "$scratch"' EXIT
for ((i = 0; i < 100; ++i)); do
    device=$(head -n 1 "$scratch/router")
    [[ $device == /dev/* ]] && break
    sleep 0.05
done
[[ $device == /dev/* ]] || { echo "the simulated router printed no device" >&2; exit 1; }

test_times=()
floor_times=()
for ((run = 0; run < runs; ++run)); do
    "$cli" crosspoint-test --device "$device" --settings 38400,N,8,1 --protocol pesa-4 \
        --destinations "1-$destinations" --sources "1-$sources" --levels 1 --interval-ms 0 \
        --report "$scratch/run.json" --yes 2>/dev/null
    test_times+=("$(sed -n 's/.*"seconds": \([0-9.]*\).*/\1/p' "$scratch/run.json" | head -1)")
    floor_times+=("$("$floor" "$device" "$destinations" "$sources")")
done
printf '%s\n' "${test_times[@]}" | sort -n >"$scratch/test"
printf '%s\n' "${floor_times[@]}" | sort -n >"$scratch/floor"
crosspoints=$((destinations * sources))
paste "$scratch/test" "$scratch/floor" | awk -v n="$runs" -v c="$crosspoints" '
    { t[NR] = $1; f[NR] = $2 }
    END {
        m = int((n + 1) / 2)
        printf "a Pesa crosspoint test of %d crosspoints (take + status query each), %d runs\n", c, n
        printf "  kvlrtr-cli crosspoint-test  %8.1f crosspoints/s (median %.3f s, %.3f to %.3f)\n", c / t[m], t[m], t[1], t[n]
        printf "  plain write-then-read loop  %8.1f crosspoints/s (median %.3f s, %.3f to %.3f)\n", c / f[m], f[m], f[1], f[n]
        printf "  ratio                       %8.2fx the floor (medians)\n", t[m] / f[m]
    }'
