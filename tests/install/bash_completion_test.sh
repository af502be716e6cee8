#!/usr/bin/env bash
# The bash completion of kvlrtr-cli offers the commands, each command's options, the protocol
# names of the dispatch table, the values the options accept and device paths, and every value
# it offers is one the program takes.
#   bash_completion_test.sh COMPLETION KVLRTR_CLI
source "$(dirname "$0")/common.sh"
completion=$1 cli=$2
source "$completion"
# The ports file is read from a folder of this test's own, never the user's.
export XDG_CONFIG_HOME=$scratch/config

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
# What Tab offers after the words, one offer a line, as given to readline.
offer_lines() {
    COMP_WORDS=("$cli" "$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _kvlrtr_cli
    ((${#COMPREPLY[@]} == 0)) || printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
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

expect "crosspoint-test decode frame identify monitor ports protocols read send simulate tap" ""
expect "frame" fr
expect "--help --version" --
expect_all "--protocol --op --levels --source --destination --source-label --destination-label --matrix --format" frame --
expect_none "--port --device --ack" frame --
expect_all "--port --device --settings --read-ms --ack --protocol" send --
expect_all "--port --device --settings --seconds" monitor --
expect_none "--protocol --op" monitor --
expect_all "--device --settings --settings-b --bridge --protocol --names --format --timestamps --capture --seconds" tap --
expect_none "--port --port-name --op" tap --
expect "--destination --destination-label --device" send --de
expect "pesa-4 pesa-6" send --protocol pe
expect "pesa-4 pesa-6" send --protocol = pe
# decode takes only the protocols that decode an answer.
expect "pesa-4 pesa-6" decode --protocol ""
expect "pesa-4" decode --protocol pesa-4
# read offers auto beside the protocols; identify takes no protocol but reads captures.
expect "auto" read --protocol au
expect_all "--hex --capture --tcp-port --format" identify --
expect "json text" identify --format ""
expect "take" frame --op t
expect "hex json raw text" frame --format ""
expect "grid json record" decode --format ""
expect "json text" protocols --format ""
expect "hex json raw text" send --format ""
expect "hex json" monitor --format ""
expect "json text" tap --format ""
expect "relative wall" tap --timestamps ""
expect "9600,E,7,1" tap --settings-b 9600,E
expect "" frame --source ""
expect_all "--destinations --sources --levels --interval-ms --timeout-ms --report --yes --device" crosspoint-test --
expect "1 1,2 1-4 1-6 1-8" crosspoint-test --levels ""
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
for name in $(offers decode --protocol ""); do takes decode --protocol "$name" --hex 30; done
# The commands that read or answer frames take only the protocols with frames (not Image, KVL).
framed=$("$cli" protocols --format json | grep '"selectable":true' |
    sed 's/.*"protocol":"\([a-z0-9-]*\)".*/\1/' | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')
[[ $(echo "$framed" | wc -w) -eq 16 ]] || fail "$(echo "$framed" | wc -w) protocols have frames, not 16"
expect "$framed" tap --protocol ""
expect "$framed" simulate --protocol ""
expect "${framed/gvg-name /}" crosspoint-test --protocol ""
expect_none "image kvl" read --protocol ""
for name in $(offers read --protocol ""); do takes read --protocol "$name"; done
for name in $(offers simulate --protocol ""); do takes simulate --device "$scratch/none" --protocol "$name"; done
for name in $(offers tap --protocol ""); do
    takes tap --device "$scratch/none-a" --device "$scratch/none-b" --protocol "$name"
done
for name in $(offers crosspoint-test --protocol ""); do
    takes crosspoint-test --device "$scratch/none" --destinations 1 --sources 1 --yes --protocol "$name"
done
for op in $(offers frame --op ""); do takes frame --op "$op"; done
for format in $(offers frame --format ""); do takes frame --format "$format"; done
for format in $(offers decode --format ""); do takes decode --protocol pesa-4 --hex "30" --format "$format"; done
for format in $(offers protocols --format ""); do takes protocols --format "$format"; done
for format in $(offers send --format ""); do takes send --device "$scratch/none" --ack --format "$format"; done
for format in $(offers monitor --format ""); do takes monitor --device "$scratch/none" --format "$format"; done
for format in $(offers tap --format ""); do takes tap --device "$scratch/none-a" --device "$scratch/none-b" --format "$format"; done
for settings in $(offers tap --settings-b ""); do takes tap --device "$scratch/none-a" --device "$scratch/none-b" --settings-b "$settings"; done
for matrix in $(offers frame --matrix ""); do takes frame --matrix "$matrix"; done
for settings in $(offers send --settings ""); do takes send --device "$scratch/none" --settings "$settings" --ack; done
ports=$(offers send --port "")
[[ $(echo "$ports" | wc -w) -eq 72 ]] || fail "Tab offers $(echo "$ports" | wc -w) port numbers, not 72"

# Device paths: files below the typed folder, and the serial devices present with nothing typed.
mkdir "$scratch/dev"
touch "$scratch/dev/ttyUSB0" "$scratch/dev/ttyUSB1" "$scratch/dev/other"
expect "$scratch/dev/ttyUSB0 $scratch/dev/ttyUSB1" monitor --device "$scratch/dev/tty"
expect "$scratch/dev/ttyUSB0 $scratch/dev/ttyUSB1" send --device = "$scratch/dev/tty"
# With nothing typed, or a /dev path begun, the devices "kvlrtr-cli ports" lists as present and
# nothing else: not the consoles /dev/tty0 to /dev/tty63, not another program's pseudo-terminal.
listed=$("$cli" ports --format json | grep '"present":true' |
    grep -o '"\(device\|by_id\)":"/[^"]*"' | sed 's/^"[a-z_]*":"//; s/"$//' | LC_ALL=C sort -u)
[[ $(offer_lines monitor --device "") == "$listed" ]] ||
    fail "after \"monitor --device\" Tab offers [$(offers monitor --device "")], not what ports lists: [$(echo $listed)]"
got=$(offer_lines send --device /dev/tty)
want=$(grep '^/dev/tty' <<<"$listed" || true)
[[ $got == "$want" ]] || fail "after \"send --device /dev/tty\" Tab offers [$(echo $got)], not [$(echo $want)]"
# Folders under /dev stay, to reach /dev/pts/ and /dev/serial/by-id/ by Tab.
[[ $'\n'$(offer_lines send --device /dev/pt)$'\n' == *$'\n/dev/pts\n'* ]] ||
    fail "after \"send --device /dev/pt\" Tab does not offer the folder /dev/pts"

# The names of the ports file, whole even with spaces or quotes in them, after --device of the
# commands that take names; a malformed line costs only itself.
mkdir -p "$XDG_CONFIG_HOME/kvlrtr" "$scratch/here"
cat >"$XDG_CONFIG_HOME/kvlrtr/ports.conf" <<PORTS
# The test rack
studio-a = $scratch/none-a 38400,N,8,1
Studio B router = $scratch/none-b   # a comment
tape deck = $scratch/none-tape
Rack "3" = $scratch/none-rack
this line has no equals sign
VTR 1/2 = $scratch/none-vtr
net = tcp://127.0.0.1:4001
PORTS
expect_lines() {
    local want=$1 got
    shift
    got=$(offer_lines "$@")
    [[ $got == "$want" ]] ||
        fail "after \"kvlrtr-cli $*\" Tab offers [${got//$'\n'/|}], not [${want//$'\n'/|}]"
}
# Relative names are completed in a folder that holds only what the test puts there.
cd "$scratch/here"
got=$(offer_lines send --device "")
for name in "studio-a" "Studio B router" "tape deck" 'Rack "3"' "net"; do
    [[ $'\n'$got$'\n' == *$'\n'"$name"$'\n'* ]] ||
        fail "Tab does not offer the port name \"$name\" after send --device"
done
[[ $'\n'$got$'\n' != *$'\n'"VTR 1/2"$'\n'* ]] ||
    fail "Tab offers \"VTR 1/2\", which --device reads as a path"
noise=$(offer_lines monitor --device "" 2>&1 >/dev/null)
[[ -z $noise ]] || fail "the completion writes to the terminal: $noise"
expect_lines "studio-a" send --device stu
expect_lines "Studio B router" monitor --device S
expect_lines "Studio B router" send --device 'Studio\ B'
expect_lines "Studio B router" send --device "'Studio"
expect_lines 'Rack "3"' send --device R
expect_lines "Studio B router" send --device = "Stud"
# --port-name offers the names alone.
expect_lines "Studio B router" send --port-name 'Studio\ B'
expect_lines 'Rack "3"' monitor --port-name R
# A word that begins a network address is offered the address forms, and the names that fit,
# quoted as the shell reads them (file quoting would write tcp\://).
expect_lines $'tape\\ deck\ntcp://' send --device t
expect_lines "tcp://" send --device tc
expect_lines "rfc2217://" monitor --device r
expect_lines "rfc2217://" tap --device /dev/null --device r
expect_lines "rfc2217://" send --device = rf
# Files still come for any other word.
touch "$scratch/here/studio-b.log"
expect_lines $'studio-a\nstudio-b.log' send --device stu
# simulate listens on a serial device only: no names, no addresses.
got=$(offer_lines simulate --device "")
[[ $'\n'$got$'\n' != *$'\n'"studio-a"$'\n'* ]] || fail "Tab offers a port name after simulate --device"
expect_lines "" simulate --device tc

# Every name offered is one the program takes, and it stands for the device of its line.
names=$(offer_lines send --device "")
while IFS= read -r name; do
    [[ $name == /dev/* || $name == net ]] && continue # net: nothing listens for this test
    status=0
    said=$("$cli" send --device "$name" --ack </dev/null 2>&1 >/dev/null) || status=$?
    ((status != 2)) || fail "kvlrtr-cli send --device \"$name\" is refused, yet Tab offers it"
    [[ $said == *"$scratch/none-"* ]] ||
        fail "kvlrtr-cli send --device \"$name\" does not open the device of its line: $said"
done <<<"$names"

# A path of the ports file that is there is among the devices ports lists (a pseudo-terminal
# a simulated router made, here a plain file); one that is not there is not.
echo "bench = $scratch/dev/ttyUSB1" >>"$XDG_CONFIG_HOME/kvlrtr/ports.conf"
for command in simulate monitor; do
    got=$'\n'$(offer_lines "$command" --device "")$'\n'
    [[ $got == *$'\n'"$scratch/dev/ttyUSB1"$'\n'* ]] ||
        fail "after \"$command --device\" Tab does not offer $scratch/dev/ttyUSB1 of the ports file"
    [[ $got != *"$scratch/none-"* ]] ||
        fail "after \"$command --device\" Tab offers a path of the ports file that is not there"
done
finish
