#!/usr/bin/env bash
# The README's examples run as written from the checkout: every "$ " line of its code blocks
# calls the programs by their place in the build (build/bin/...), and each block whose commands
# need no device (no --device, no --port, no simulated router, no monitor) is run in one shell,
# its output (standard output and standard error as a terminal would show them) compared line
# by line with the lines the README shows under each command.
#   readme_examples_test.sh README BUILD_DIR
set -uo pipefail
readme=$1 build=$2
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The commands say build/bin/...: from a folder where build is this build, as in the checkout.
ln -s "$(cd "$build" && pwd)" "$scratch/build"

needs_device() { [[ $1 == *--device* || $1 == *"--port "* || $1 == *simulate* || $1 == *monitor* || $1 == *tshark* ]]; }

# Runs one block: its commands, each line after a "$ " line being that command's output.
ran=0
run_block() {
    local start=$1
    shift
    local -a lines=("$@") commands=() expected=() at=()
    local line current=-1 i number=$((start - 1))
    for line in "${lines[@]}"; do
        number=$((number + 1))
        if [[ $line == '$ '* ]]; then
            commands+=("${line#'$ '}")
            at+=("$number")
            expected+=("")
            current=$((${#commands[@]} - 1))
        elif ((current >= 0)); then
            expected[current]+=$line$'\n'
        fi
    done
    ((${#commands[@]})) || return 0
    local bare='(^|[|;&(][[:space:]]*)kvlrtr(-cli)?[[:space:]]'
    for ((i = 0; i < ${#commands[@]}; i++)); do
        line=${commands[i]}
        if [[ $line =~ $bare ]]; then
            fail "README line ${at[i]}: \"$line\" calls a program that is not on the PATH before install; write build/bin/..."
        fi
    done
    for line in "${commands[@]}"; do
        if needs_device "$line"; then return 0; fi
    done
    # One shell for the block, so that "echo $?" reads the status of the command before it; a
    # marker line after each command's output separates them.
    local script=$scratch/block.sh marker="--- next command ---"
    : >"$script"
    for ((i = 0; i < ${#commands[@]}; i++)); do
        printf '%s\nstatus=$?; echo "%s"; (exit $status)\n' "${commands[i]}" "$marker" >>"$script"
    done
    local output
    output=$(cd "$scratch" && env -u DISPLAY -u WAYLAND_DISPLAY bash "$script" 2>&1 </dev/null)$'\n'
    for ((i = 0; i < ${#commands[@]}; i++)); do
        local got=${output%%"$marker"$'\n'*}
        output=${output#*"$marker"$'\n'}
        if [[ $got != "${expected[i]}" ]]; then
            fail "README line ${at[i]}: \"${commands[i]}\" prints something else:
$(diff <(printf '%s' "${expected[i]}") <(printf '%s' "$got") | sed 's/^/    /')"
        fi
        ran=$((ran + 1))
    done
}

in_block=false block=() number=0 start=0
while IFS= read -r line; do
    number=$((number + 1))
    if [[ $line == '```'* ]]; then
        if $in_block; then
            run_block "$start" ${block[@]+"${block[@]}"}
            in_block=false
        else
            in_block=true block=() start=$((number + 1))
        fi
    elif $in_block; then
        block+=("$line")
    fi
done <"$readme"

((ran > 0)) || fail "no example of $readme was run"
if ((failures)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "all checks passed: $ran commands as the README shows them"
