#!/usr/bin/env bash
# `kvlrtr-cli read` in text and in JSON on a mixed stream of each protocol's frames (takes and
# queries with junk between them, 8 MiB or MIB from a file to /dev/null), beside the same
# reader in process on the same file (build/bin/reader_floor), in interleaved runs. Prints each
# rate, its ratio to the floor (target: text at least 100 MB/s, JSON at least 50 MB/s, each at
# least half the floor) and the spread of the runs (slowest over fastest), and the companion's
# start on empty input with the ratios it leaves when taken out. With MIX=all, the stream holds
# every protocol's frames in turn instead (as identify reads), read with each reader. MIB=64
# makes the companion's start a smaller part of its time.
#   [MIX=all] [MIB=8] bench/read_rate.sh [BUILD_DIR] [RUNS] [PROTOCOL...]
set -euo pipefail
build=${1:-build}
runs=${2:-5}
shift $(($# > 2 ? 2 : $#))
protocols=("$@")
if ((${#protocols[@]} == 0)); then
    protocols=(leitch utah pro-bell sony gvg-name bts pesa-4 pesa-6 esbus nvision videoquip
        quartz tekron gvg-number probel-matrix ross-nk)
fi
cli="$build/bin/kvlrtr-cli"
floor="$build/bin/reader_floor"
input=$(mktemp)
trap 'rm -f "$input"' EXIT

# The clock is read in the shell itself: a `date` started after the command would add its
# own start to the command's time.
timed() { # the command's wall time in ns, input on standard input (INPUT, or the file)
    local t0 t1
    t0=${EPOCHREALTIME/[.,]/}
    "$@" <"${INPUT:-$input}" >/dev/null 2>&1 || true
    t1=${EPOCHREALTIME/[.,]/}
    echo $(((10#$t1 - 10#$t0) * 1000))
}

printf '%-14s %9s %9s %9s %7s %7s %7s %7s %6s %7s %7s\n' protocol "floor" "text" "json" "text/fl" \
    "json/fl" "spreadT" "spreadJ" "start" "T-s/fl" "J-s/fl"
for protocol in "${protocols[@]}"; do
    if [[ ${MIX:-} == all ]]; then
        "$floor" write-all "$protocol" "$input" "${MIB:-8}"
    else
        "$floor" write "$protocol" "$input" "${MIB:-8}"
    fi
    size=$(stat -c %s "$input")
    f_best=0 t_best=0 j_best=0 t_worst=0 j_worst=0 s_best=0
    for ((run = 0; run < runs; ++run)); do
        f=$("$floor" read "$protocol" "$input" 1 | cut -d' ' -f1)
        t=$(timed "$cli" read --protocol "$protocol")
        j=$(timed "$cli" read --protocol "$protocol" --format json)
        s=$(INPUT=/dev/null timed "$cli" read --protocol "$protocol")
        ((s_best == 0 || s < s_best)) && s_best=$s
        ((f_best == 0 || f < f_best)) && f_best=$f
        ((t_best == 0 || t < t_best)) && t_best=$t
        ((j_best == 0 || j < j_best)) && j_best=$j
        ((t > t_worst)) && t_worst=$t
        ((j > j_worst)) && j_worst=$j
    done
    awk -v p="$protocol" -v s="$size" -v f="$f_best" -v t="$t_best" -v j="$j_best" \
        -v tw="$t_worst" -v jw="$j_worst" -v st="$s_best" 'BEGIN {
        printf "%-14s %6.0f MB/s %4.0f MB/s %4.0f MB/s %6.2fx %6.2fx %6.2f %6.2f %3.1f ms %6.2fx %6.2fx\n",
            p, s / f * 1e3, s / t * 1e3, s / j * 1e3, f / t, f / j, tw / t, jw / j, st / 1e6,
            f / (t - st), f / (j - st)
    }'
done
echo "(MB/s of input; text/fl and json/fl: the companion's rate over the in-process reader's;"
echo " the companion's time includes its start; spread: slowest run over fastest; start: the"
echo " companion's best time on empty input, its start and exit; T-s/fl and J-s/fl: the ratios"
echo " with that start taken out of the companion's time)"
