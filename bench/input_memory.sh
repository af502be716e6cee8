#!/usr/bin/env bash
# The companion's peak memory on the largest inputs it takes, each beside its floor: the input
# itself, and the companion's own footprint on an input of a few bytes.
#  - decode and read --hex - of 64 MiB on standard input (their limit), as hex text and raw;
#  - frame --batch with one line of 256 MiB, which it refuses past 64 KiB.
# Peak memory is the maximum resident set /usr/bin/time reports.
#   bench/input_memory.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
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

floor=$(peak_kib "$scratch/small" decode --protocol pesa-4)
printf 'kvlrtr-cli on a %s-byte input: %d KiB (the floor)\n' "$(stat -c %s "$scratch/small")" "$floor"
report() {  # name, input file, command...
    local name=$1 input=$2
    shift 2
    local size peak
    size=$(stat -c %s "$input")
    peak=$(peak_kib "$input" "$@")
    awk -v n="$name" -v s="$size" -v p="$peak" -v f="$floor" -v m="$mib" 'BEGIN {
        printf "  %-34s %7.1f MiB in  %8.1f MiB peak  %5.2fx the input  %5.2fx the floor\n",
            n, s / m, p / 1024, p * 1024 / s, p / f
    }'
}
report "decode --hex - (hex text)" "$scratch/hex" decode --protocol pesa-4 --hex -
report "read --hex - (hex text)" "$scratch/hex" read --protocol pesa-4 --hex -
report "decode (raw bytes)" "$scratch/raw" decode --protocol pesa-4
report "frame --batch (one 256 MiB line)" "$scratch/line" frame --batch
