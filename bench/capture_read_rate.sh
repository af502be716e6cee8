#!/usr/bin/env bash
# `kvlrtr-cli read --capture` on a pcapng of a serial line (link type USER0, Pesa frames both
# ways, the direction in each packet's flags) beside `tshark -r FILE -T fields -e data.data` on
# the same file (the floor: read must take at most twice tshark's time), interleaved runs: the
# median time with its interquartile range, and the rate beside tshark's as the medians' ratio
# with the interquartile range of the runs' own ratios.
#   bench/capture_read_rate.sh [BUILD_DIR] [MB] [RUNS]
set -euo pipefail
build=${1:-build}
megabytes=${2:-100}
runs=${3:-3}
cli="$build/bin/kvlrtr-cli"
capture=$(mktemp --suffix=.pcapng)
trap 'rm -f "$capture"' EXIT
source "$(dirname "$0")/spread.sh"

python3 - "$capture" "$megabytes" <<'PY'
import struct, sys
path, megabytes = sys.argv[1], int(sys.argv[2])
def block(kind, body):
    body += b"\0" * (-len(body) % 4) + struct.pack("<HH", 0, 0)
    return struct.pack("<II", kind, len(body) + 12) + body + struct.pack("<I", len(body) + 12)
def option(code, value):
    return struct.pack("<HH", code, len(value)) + value + b"\0" * (-len(value) % 4)
frames = [b"H0120050050050002:\r\n", b"Y012><\r\n", b"01200000000000000\r\n"]
with open(path, "wb") as out:
    out.write(block(0x0A0D0D0A, struct.pack("<IHHq", 0x1A2B3C4D, 1, 0, -1)))
    out.write(block(1, struct.pack("<HHI", 147, 0, 0) + option(2, b"/dev/ttyS0") + option(9, b"\x06")))
    time, size, i, pending = 1800000000000000, 0, 0, []
    while size < megabytes * 1000000:
        frame = frames[i % 3]
        body = struct.pack("<IIIII", 0, time >> 32, time & 0xFFFFFFFF, len(frame), len(frame)) + frame
        body += b"\0" * (-len(body) % 4) + option(2, struct.pack("<I", 1 if i % 3 == 2 else 2))
        packet = block(6, body)
        pending.append(packet)
        size, i, time = size + len(packet), i + 1, time + 1000
        if len(pending) > 10000:
            out.write(b"".join(pending))
            pending = []
    out.write(b"".join(pending))
PY

seconds() {
    local t0 t1
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    t1=$(date +%s%N)
    awk -v t=$((t1 - t0)) 'BEGIN { print t / 1e9 }'
}
reads=() tsharks=()
for ((i = 0; i < runs; ++i)); do
    reads+=("$(seconds "$cli" read --capture "$capture" --protocol pesa-4)")
    tsharks+=("$(seconds tshark -r "$capture" -T fields -e data.data)")
done
printf 'a %d MB pcapng of a serial line, %d interleaved runs each: median (interquartile range)\n' \
    "$megabytes" "$runs"
read -r median low high < <(spread_of "${reads[@]}")
printf '  kvlrtr-cli read --capture   %7.2f s (%.2f-%.2f)\n' "$median" "$low" "$high"
read -r median low high < <(spread_of "${tsharks[@]}")
printf '  tshark -e data.data         %7.2f s (%.2f-%.2f)\n' "$median" "$low" "$high"
# The rate beside tshark's is tshark's time over read's.
read -r ratio low high < <(ratio_beside "${tsharks[*]}" "${reads[*]}")
printf "  rate                        %7.2fx tshark's (runs %.2f-%.2f; floor 0.5x)\n" \
    "$ratio" "$low" "$high"
