#!/usr/bin/env bash
# The companion's peak memory on the largest inputs it takes, each beside its floor: the input
# itself, and the companion's own footprint on an input of a few bytes.
#  - decode and read --hex - of 64 MiB on standard input (their limit), as hex text and raw;
#  - frame --batch with one line of 256 MiB, which it refuses past 64 KiB.
# Peak memory is the maximum resident set /usr/bin/time reports. Each is measured in RUNS
# interleaved runs, the floor in each: the median with its interquartile range, and each
# ratio to the floor the medians' with the interquartile range of the runs' own ratios.
#   bench/input_memory.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-3}
source "$(dirname "$0")/spread.sh"
cli="$build/bin/kvlrtr-cli"
[[ -x /usr/bin/time ]] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mib=$((1 << 20))
# 64 MiB of hex text, a Pesa answer's bytes over and over; the same answers raw; one long line.
python3 - "$scratch" <<'PY'
import sys
d = sys.argv[1]
n = 64 << 20
answer = b"01200005005A24000"
hex_text = b" ".join(b"%02X" % c for c in answer) + b"\n"
with open(d + "/hex", "wb") as f:
    f.write((hex_text * (n // len(hex_text) + 1))[:n - 1] + b"\n")
with open(d + "/raw", "wb") as f:
    f.write((answer * (n // len(answer) + 1))[:n])
with open(d + "/line", "wb") as f:
    f.write(b"--protocol pesa-4 --source-label " + b"x" * (256 << 20) + b"\n")
PY
printf '01200005005A24000' >"$scratch/small"

peak_kib() {  # peak resident KiB of the command, its input on standard input
    local input=$1
    shift
    /usr/bin/time -f %M -o "$scratch/peak" "$cli" "$@" <"$input" >/dev/null 2>&1 || true
    tail -n 1 "$scratch/peak"  # after "Command exited with non-zero status N", if any
}

names=("decode --hex - (hex text)" "read --hex - (hex text)" "decode (raw bytes)"
    "frame --batch (one 256 MiB line)")
inputs=("$scratch/hex" "$scratch/hex" "$scratch/raw" "$scratch/line")
commands=("decode --protocol pesa-4 --hex -" "read --protocol pesa-4 --hex -"
    "decode --protocol pesa-4" "frame --batch")
floors=()
declare -A peaks
for ((run = 0; run < runs; ++run)); do
    floors+=("$(peak_kib "$scratch/small" decode --protocol pesa-4)")
    for i in "${!names[@]}"; do
        # shellcheck disable=SC2086 # the command's words
        peaks[$i]+="$(peak_kib "${inputs[i]}" ${commands[i]}) "
    done
done
read -r floor floor_low floor_high < <(spread_of "${floors[@]}")
printf '%d interleaved runs: median (interquartile range)\n' "$runs"
printf 'kvlrtr-cli on a %s-byte input: %d KiB (%d-%d), the floor\n' \
    "$(stat -c %s "$scratch/small")" "$floor" "$floor_low" "$floor_high"
for i in "${!names[@]}"; do
    size=$(stat -c %s "${inputs[i]}")
    # shellcheck disable=SC2086 # the runs' figures
    read -r peak low high < <(spread_of ${peaks[$i]})
    read -r ratio ratio_low ratio_high < <(ratio_beside "${peaks[$i]}" "${floors[*]}")
    awk -v n="${names[i]}" -v s="$size" -v p="$peak" -v l="$low" -v h="$high" -v m="$mib" \
        -v r="$ratio" -v rl="$ratio_low" -v rh="$ratio_high" 'BEGIN {
        printf "  %-34s %5.1f MiB in  %6.1f MiB peak (%.1f-%.1f)  %5.2fx the input  %5.2fx the floor (runs %.2f-%.2f)\n",
            n, s / m, p / 1024, l / 1024, h / 1024, p * 1024 / s, r, rl, rh
    }'
done
