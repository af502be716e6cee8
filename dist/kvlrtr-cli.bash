# bash completion for kvlrtr-cli: commands, options, protocol names, the devices and the names
# of the ports file.
#
# The commands, the options of each command and the protocol names are read from the program
# being completed (its --help and its protocols list), so they follow it as it grows. Only the
# values of options are listed here: add a case to _kvlrtr_cli_values for a new option.

# The program the words on the line run: the one typed, else kvlrtr-cli on the PATH.
_kvlrtr_cli_program() {
    local program=$1
    [[ $program == "~/"* ]] && program=$HOME/${program#"~/"}
    if [[ $program == */* && -x $program ]]; then
        printf '%s\n' "$program"
    else
        printf 'kvlrtr-cli\n'
    fi
}

# The commands of the overview's "Commands:" block.
_kvlrtr_cli_commands() {
    "$1" --help 2>/dev/null | sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z0-9-]*\) .*/\1/p'
}

# The long options of a command (or of the program with no command), as its --help lists them.
_kvlrtr_cli_options() {
    "$@" --help 2>/dev/null |
        sed -n 's/^  \(-[A-Za-z0-9], \)\{0,1\}\(--[a-z0-9][a-z0-9-]*\).*/\2/p'
}

# True when the option takes a value: its --help line shows one, as in "--port <n>".
_kvlrtr_cli_takes_value() {
    local program=$1 command=$2 option=$3
    # The whole help first: grep -q stops at its match, and a program still writing would
    # then end on a closed pipe, which a shell with pipefail counts against the match.
    local help
    help=$("$program" "$command" --help 2>/dev/null) || true
    grep -q -- "^  \(-[A-Za-z0-9], \)\{0,1\}$option <" <<<"$help"
}

# The short names of the protocols, from the dispatch table by way of "kvlrtr-cli protocols".
_kvlrtr_cli_protocols() {
    "$1" protocols 2>/dev/null | awk '$1 ~ /^[0-9]+$/ && $2 ~ /^[a-z0-9-]+$/ { print $2 }'
}

# The protocols that can be selected ("selectable":true in the protocols list): the ones with
# frames, which read, tap, simulate and crosspoint-test take (Image and KVL have none).
_kvlrtr_cli_framed_protocols() {
    "$1" protocols --format json 2>/dev/null |
        sed -n 's/.*"protocol":"\([a-z0-9-]*\)".*"selectable":true.*/\1/p'
}

# The protocols that decode an answer ("decode":true in the protocols list).
_kvlrtr_cli_decoding_protocols() {
    "$1" protocols --format json 2>/dev/null |
        sed -n 's/.*"protocol":"\([a-z0-9-]*\)".*"decode":true.*/\1/p'
}

# The devices "kvlrtr-cli ports" lists as present, by their paths and their by-id links, one a
# line: the serial devices the platform lists and the paths of the ports file that are there.
_kvlrtr_cli_listed_devices() {
    local line rest value
    local pair='"(device|by_id)":"(([^"\\]|\\.)*)"'
    while IFS= read -r line; do
        [[ $line == *'"present":true'* ]] || continue
        rest=$line
        while [[ $rest =~ $pair ]]; do
            rest=${rest#*"${BASH_REMATCH[0]}"}
            value=${BASH_REMATCH[2]//\\\"/\"}
            value=${value//\\\\/\\}
            [[ $value == /* ]] && printf '%s\n' "$value"
        done
    done < <("$1" ports --format json 2>/dev/null)
}

# The files below a typed path, for --device: under /dev only folders, pseudo-terminals, the
# links of /dev/serial and the devices listed (not the consoles /dev/tty0 to /dev/tty63).
_kvlrtr_cli_device_files() {
    local cur=$1 file
    shift
    local -A listed=()
    for file in "$@"; do listed[$file]=1; done
    while IFS= read -r file; do
        if [[ $file == /dev/* && ! -d $file && $file != /dev/pts/* && $file != /dev/serial/* &&
            -z ${listed[$file]+set} ]]; then
            continue
        fi
        printf '%s\n' "$file"
    done < <(compgen -f -- "$cur")
}

# The names of the ports file, one a line, from "kvlrtr-cli ports" (its JSON keeps names with
# spaces whole). A name with a slash is left out: --device reads that as a path.
_kvlrtr_cli_port_names() {
    "$1" ports --format json 2>/dev/null |
        sed -n 's/.*"name":"\(\([^"\\]\|\\["\\]\)*\)".*/\1/; T; s/\\\(["\\]\)/\1/g; /\//!p'
}

# The word as the shell will read it: without its opening quote or the backslashes of its
# escapes ("Studio\ A" is Studio A).
_kvlrtr_cli_dequoted() {
    local word=$1 plain="" i
    case $word in
        \'*) word=${word#\'} ;;
        \"*) word=${word#\"} ;;
        *)
            for ((i = 0; i < ${#word}; i++)); do
                [[ ${word:i:1} == \\ ]] && ((++i))
                plain+=${word:i:1}
            done
            word=$plain
            ;;
    esac
    printf '%s\n' "$word"
}

# Fills COMPREPLY with the values of --device: the devices "kvlrtr-cli ports" lists that begin
# with what was typed, and the files below it; for a command whose --device takes network
# addresses and names too (its help shows tcp://), the names of the ports file as well, and
# tcp:// and rfc2217:// instead of files for a word that begins one of them (t, r).
_kvlrtr_cli_devices() {
    local program=$1 command=$2 cur=$3 typed name help device
    help=$("$program" "$command" --help 2>/dev/null) || true
    typed=$(_kvlrtr_cli_dequoted "$cur")
    local -a names=() schemes=() devices=() listed=()
    if [[ $help == *"tcp://"* ]]; then
        while IFS= read -r name; do
            [[ $name == "$typed"* ]] && names+=("$name")
        done < <(_kvlrtr_cli_port_names "$program")
        [[ -n $cur ]] && mapfile -t schemes < <(compgen -W "tcp:// rfc2217://" -- "$cur")
    fi
    if ((${#schemes[@]})); then
        # No file quoting here, which would write tcp\://: the names are quoted as the shell
        # reads them, and no space follows, for the host to come.
        compopt -o nospace 2>/dev/null
        COMPREPLY=("${schemes[@]}")
        for name in "${names[@]}"; do COMPREPLY+=("$(printf '%q' "$name")"); done
        return 0
    fi
    mapfile -t listed < <(_kvlrtr_cli_listed_devices "$program")
    for device in "${listed[@]}"; do
        [[ $device == "$typed"* ]] && devices+=("$device")
    done
    # Readline quotes each offer as a file name: a name with spaces arrives whole.
    compopt -o filenames 2>/dev/null
    COMPREPLY=("${names[@]}" "${devices[@]}")
    if [[ -n $cur ]]; then
        local -A offered=()
        for device in "${devices[@]}"; do offered[$device]=1; done
        while IFS= read -r device; do
            [[ -n ${offered[$device]+set} ]] || COMPREPLY+=("$device")
        done < <(_kvlrtr_cli_device_files "$cur" "${listed[@]}")
    fi
}

# Fills COMPREPLY with the values of one option; returns 1 for an option with no known values.
_kvlrtr_cli_values() {
    local program=$1 command=$2 option=$3 cur=$4
    local values=""
    case $option in
        --protocol)
            if [[ $command == decode ]]; then
                values=$(_kvlrtr_cli_decoding_protocols "$program")
            elif [[ $command == read ]]; then
                values="auto $(_kvlrtr_cli_framed_protocols "$program")"
            elif [[ $command == tap || $command == simulate ]]; then
                values=$(_kvlrtr_cli_framed_protocols "$program")
            elif [[ $command == crosspoint-test ]]; then
                # The test sends numbers; GVG-7000 by name switches by label and is refused.
                values=$(_kvlrtr_cli_framed_protocols "$program" | grep -vx gvg-name)
            else
                values=$(_kvlrtr_cli_protocols "$program")
            fi
            ;;
        --op) values="take lock unlock query" ;;
        --format)
            case $command in
                protocols | ports) values="text json" ;;
                frame | send) values="hex raw text json" ;;
                decode) values="grid record json" ;;
                monitor) values="hex json" ;;
                tap) values="text json" ;;
                read | simulate | identify) values="text json" ;;
            esac
            ;;
        --timestamps) values="relative wall" ;;
        --fault)
            compopt -o nospace 2>/dev/null
            values="stuck= wrong= drop= nak="
            ;;
        --capture | --report)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return 0
            ;;
        --port) values=$(seq 1 72) ;;
        --matrix) values="0 1 2" ;;
        --levels)
            [[ $command == crosspoint-test ]] || return 1
            values="1 1,2 1-4 1-6 1-8"
            ;;
        --settings | --settings-b)
            local baud
            for baud in 300 600 1200 2400 4800 9600 14400 19200 38400 57600 115200; do
                values+="$baud,N,8,1 "
            done
            values+="9600,E,7,1 9600,O,7,1 9600,N,8,2"
            ;;
        --device)
            _kvlrtr_cli_devices "$program" "$command" "$cur"
            return 0
            ;;
        --port-name)
            local name typed
            typed=$(_kvlrtr_cli_dequoted "$cur")
            while IFS= read -r name; do
                [[ $name == "$typed"* ]] && COMPREPLY+=("$name")
            done < <(_kvlrtr_cli_port_names "$program")
            # Readline quotes each offer as a file name: a name with spaces arrives whole.
            compopt -o filenames 2>/dev/null
            return 0
            ;;
        *) return 1 ;;
    esac
    mapfile -t COMPREPLY < <(compgen -W "$values" -- "$cur")
    return 0
}

_kvlrtr_cli() {
    COMPREPLY=()
    local cword=$COMP_CWORD
    local cur=${COMP_WORDS[cword]}
    local prev=""
    ((cword > 0)) && prev=${COMP_WORDS[cword - 1]}
    # "--protocol=pe" comes as "--protocol" "=" "pe"; "--protocol=" as "--protocol" "=".
    if [[ $cur == "=" ]]; then
        prev=${COMP_WORDS[cword - 1]}
        cur=""
    elif [[ $prev == "=" ]] && ((cword > 1)); then
        prev=${COMP_WORDS[cword - 2]}
    fi

    local program
    program=$(_kvlrtr_cli_program "${COMP_WORDS[0]}")

    local command="" i
    for ((i = 1; i < cword; i++)); do
        if [[ ${COMP_WORDS[i]} != -* ]]; then
            command=${COMP_WORDS[i]}
            break
        fi
    done

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W "$(_kvlrtr_cli_options "$program")" -- "$cur")
        else
            mapfile -t COMPREPLY < <(compgen -W "$(_kvlrtr_cli_commands "$program")" -- "$cur")
        fi
        return 0
    fi

    if [[ $prev == --* ]] && _kvlrtr_cli_takes_value "$program" "$command" "$prev"; then
        _kvlrtr_cli_values "$program" "$command" "$prev" "$cur"
        return 0
    fi
    mapfile -t COMPREPLY < <(compgen -W "$(_kvlrtr_cli_options "$program" "$command")" -- "$cur")
    return 0
}

complete -F _kvlrtr_cli kvlrtr-cli
