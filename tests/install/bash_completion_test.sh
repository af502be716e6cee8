#!/usr/bin/env bash
# The bash completion of kvlrtr-cli offers the commands, each command's options, the protocol
# names of the dispatch table, the values the options accept and device paths, and every value
# it offers is one the program takes.
#   bash_completion_test.sh COMPLETION KVLRTR_CLI
source "$(dirname "$0")/common.sh"
completion=$1 cli=$2
source "$completion"

# What Tab offers after the words: the last word is the one being completed.
offers() {
    COMP_WORDS=("$cli" "$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _kvlrtr_cli
    printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//'
}
expect() {
    local want=$1
    shift
    local got
    got=$(offers "$@")
    [[ $got == "$want" ]] || fail "after \"kvlrtr-cli $*\" Tab offers \"$got\", not \"$want\""
}
# Every word in $1 is offered after the words.
expect_all() {
    local want=$1 got word
    shift
    got=" $(offers "$@") "
    for word in $want; do
        [[ $got == *" $word "* ]] || fail "after \"kvlrtr-cli $*\" Tab does not offer $word"
    done
}
# None of the words in $1 is offered.
expect_none() {
    local unwanted=$1 got word
    shift
    got=" $(offers "$@") "
    for word in $unwanted; do
        [[ $got != *" $word "* ]] || fail "after \"kvlrtr-cli $*\" Tab offers $word"
    done
}

[[ $(complete -p kvlrtr-cli) == *"-F _kvlrtr_cli"* ]] || fail "the completion is not bound to kvlrtr-cli"

expect "decode frame monitor ports protocols read send simulate" ""
expect "frame" fr
expect "--help --version" --
expect_all "--protocol --op --levels --source --destination --source-label --destination-label --matrix --format" frame --
expect_none "--port --device --ack" frame --
expect_all "--port --device --settings --read-ms --ack --protocol" send --
expect_all "--port --device --settings --seconds" monitor --
expect_none "--protocol --op" monitor --
expect "--destination --destination-label --device" send --de
expect "pesa-4 pesa-6" send --protocol pe
expect "pesa-4 pesa-6" send --protocol = pe
expect "take" frame --op t
expect "hex json raw text" frame --format ""
expect "grid json record" decode --format ""
expect "json text" protocols --format ""
expect "hex json raw text" send --format ""
expect "hex json" monitor --format ""
expect "" frame --source ""
expect "" frame --source-label ""

# The protocol names are those of the dispatch table, as "kvlrtr-cli protocols" lists them.
names=$("$cli" protocols | awk '{ print $2 }' | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')
[[ $(echo "$names" | wc -w) -eq 18 ]] || fail "kvlrtr-cli protocols lists $(echo "$names" | wc -w) names"
expect "$names" frame --protocol ""
expect "$names" frame --op take --protocol =

# Every value offered is one the program takes: none is refused as a usage error (status 2).
takes() {
    local status=0
    "$cli" "$@" </dev/null >/dev/null 2>&1 || status=$?
    ((status != 2)) || fail "kvlrtr-cli $* is refused, yet Tab offers it"
}
for name in $(offers frame --protocol ""); do takes frame --protocol "$name"; done
for op in $(offers frame --op ""); do takes frame --op "$op"; done
for format in $(offers frame --format ""); do takes frame --format "$format"; done
for format in $(offers decode --format ""); do takes decode --protocol pesa-4 --hex "30" --format "$format"; done
for format in $(offers protocols --format ""); do takes protocols --format "$format"; done
for format in $(offers send --format ""); do takes send --device "$scratch/none" --ack --format "$format"; done
for format in $(offers monitor --format ""); do takes monitor --device "$scratch/none" --format "$format"; done
for matrix in $(offers frame --matrix ""); do takes frame --matrix "$matrix"; done
for settings in $(offers send --settings ""); do takes send --device "$scratch/none" --settings "$settings" --ack; done
ports=$(offers send --port "")
[[ $(echo "$ports" | wc -w) -eq 72 ]] || fail "Tab offers $(echo "$ports" | wc -w) port numbers, not 72"

# Device paths: files below the typed folder, and the serial devices present with nothing typed.
mkdir "$scratch/dev"
touch "$scratch/dev/ttyUSB0" "$scratch/dev/ttyUSB1" "$scratch/dev/other"
expect "$scratch/dev/ttyUSB0 $scratch/dev/ttyUSB1" monitor --device "$scratch/dev/tty"
expect "$scratch/dev/ttyUSB0 $scratch/dev/ttyUSB1" send --device = "$scratch/dev/tty"
# Pseudo-terminals come and go with other programs (other tests among them), so only the
# place of those is checked.
for device in $(offers monitor --device ""); do
    [[ $device == /dev/* && ($device == /dev/pts/* || -e $device) ]] ||
        fail "Tab offers $device as a serial device"
done
finish
