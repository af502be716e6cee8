# Sourced by the shell harnesses: the figures of interleaved runs as a median with its
# interquartile range, and a figure beside its floor as the ratio of the medians with the
# interquartile range of the runs' own ratios (each run's figure over the floor's in that run).

# spread_of V...: prints "median low-quartile high-quartile".
spread_of() {
    printf '%s\n' "$@" | sort -g | awk '
        { v[NR] = $1 }
        function at(q,   p, i, f) {
            p = q * (NR - 1); i = int(p); f = p - i
            return (i + 1 < NR) ? v[i + 1] + f * (v[i + 2] - v[i + 1]) : v[i + 1]
        }
        END { if (NR) printf "%.10g %.10g %.10g\n", at(0.5), at(0.25), at(0.75) }'
}

# ratio_beside "V..." "FLOOR...": prints "ratio-of-medians low-quartile high-quartile" of the
# runs' ratios; the two lists are in run order.
ratio_beside() {
    local -a values=($1) floors=($2) ratios=()
    local i
    for ((i = 0; i < ${#values[@]} && i < ${#floors[@]}; ++i)); do
        ratios+=("$(awk -v a="${values[i]}" -v b="${floors[i]}" 'BEGIN { printf "%.10g", a / b }')")
    done
    local median floor_median
    read -r median _ _ < <(spread_of "${values[@]}")
    read -r floor_median _ _ < <(spread_of "${floors[@]}")
    read -r _ low high < <(spread_of "${ratios[@]}")
    awk -v m="$median" -v f="$floor_median" -v l="$low" -v h="$high" \
        'BEGIN { printf "%.10g %.10g %.10g\n", m / f, l, h }'
}
