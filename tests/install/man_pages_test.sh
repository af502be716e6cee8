#!/usr/bin/env bash
# The man pages render at 80 columns without a single warning, and kvlrtr-cli(1) documents
# what the program offers: every command, every option of every command, every exit status and
# every protocol name; and kvlrtr(1) every option of the window. A command or option added to
# either program fails this test until its page describes it (dist/kvlrtr.1.in,
# dist/kvlrtr-cli.1.in).
#   man_pages_test.sh MAN_DIR KVLRTR_CLI KVLRTR
source "$(dirname "$0")/common.sh"
man_dir=$1 cli=$2 window=$3
require_tool man man-db

for page in kvlrtr.1 kvlrtr-cli.1; do
    text=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$man_dir/$page.gz" 2>"$scratch/warnings") ||
        fail "man -l $page failed"
    [[ ! -s $scratch/warnings ]] || fail "$page renders with warnings: $(cat "$scratch/warnings")"
    for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" "SEE ALSO"; do
        grep -qx "$section" <<<"$text" || fail "$page has no $section section"
    done
    wide=$(LC_ALL=C.UTF-8 grep -Ex '.{81,}' <<<"$text" || true)
    [[ -z $wide ]] || fail "$page has lines wider than 80 columns: $wide"
done

# A page as words: roff's \- is a hyphen, and .SH starts a section.
page_text() { sed 's/\\-/-/g' "$man_dir/$1"; }
# grep -q stops reading at its first match; the awk still writing then meets a closed pipe,
# which must not count as a failure of the check under pipefail.
section() { awk -v name="$1" '/^\.SH / { inside = ($0 ~ "^\\.SH \"?" name) } inside' <<<"$source_text" || true; }
# The long options of a --help text, one per line.
long_options() { sed -n 's/^  \(-[A-Za-z0-9], \)\{0,1\}\(--[a-z0-9-]*\).*/\2/p'; }

# The window's options, as its --help lists them (it needs no display for that).
source_text=$(page_text kvlrtr.1)
window_options=$("$window" --help | long_options)
[[ -n $window_options ]] || fail "kvlrtr --help lists no options"
for option in $window_options; do
    section OPTIONS | grep -Eq -- "^\.B[IR]? (.*[ \"])?$option([ \"]|$)" ||
        fail "kvlrtr.1 OPTIONS does not describe $option"
done

source_text=$(page_text kvlrtr-cli.1)

commands=$("$cli" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z0-9-]*\) .*/\1/p')
[[ -n $commands ]] || fail "kvlrtr-cli --help lists no commands"
for command in $commands; do
    section COMMANDS | grep -qx "\.B $command" || fail "kvlrtr-cli.1 COMMANDS does not describe $command"
    for option in $("$cli" "$command" --help | sed -n 's/^  \(-[A-Za-z0-9], \)\{0,1\}\(--[a-z0-9-]*\).*/\2/p'); do
        section OPTIONS | grep -Eq -- "^\.B[IR]? (.*[ \"])?$option([ \"]|$)" ||
            fail "kvlrtr-cli.1 OPTIONS does not describe $option of $command"
    done
done
for option in $("$cli" --help | sed -n 's/^  \(-[A-Za-z0-9], \)\{0,1\}\(--[a-z0-9-]*\).*/\2/p'); do
    section OPTIONS | grep -q -- "$option" || fail "kvlrtr-cli.1 OPTIONS does not describe $option"
done

# The "Exit status:" block of the help: one "  N  causes" entry per status.
statuses=$("$cli" --help | sed -n '/^Exit status:/,/^$/s/^  \([0-9]\+\)  .*/\1/p')
[[ -n $statuses ]] || fail "kvlrtr-cli --help names no exit status"
for status in $statuses; do
    section "EXIT STATUS" | grep -qx "\.B $status" || fail "kvlrtr-cli.1 EXIT STATUS does not describe $status"
done

# Every cause of a status that the README's exit status table names in backticks (a command,
# an option, a command line) is named in the help's entry for that status and in the page's.
readme=$(dirname "$0")/../../README.md
one_line() { tr -s ' \n' '  '; }
help_status() {
    "$cli" --help | awk -v status="$1" '/^Exit status:/ { inside = 1; next }
        inside && /^  [0-9]+ / { mine = ($1 == status) } inside && mine' | one_line
}
# The page's words between ".B N" and the next .TP: macros and quotes dropped.
page_status() {
    section "EXIT STATUS" | awk -v status="$1" '/^\.TP/ { mine = 0 } mine; $0 == ".B " status { mine = 1 }' |
        sed -E 's/^\.[A-Z]+ ?//; s/\\\[dq\]/"/g; s/"//g' | one_line
}
while IFS='|' read -r _ status causes _; do
    status=${status// /}
    [[ $status =~ ^[0-9]+$ ]] || continue
    help_text=$(help_status "$status") page_words=$(page_status "$status")
    while IFS= read -r term; do
        [[ " $help_text " == *[\ \(]"$term"[\ \),.:\;]* ]] ||
            fail "kvlrtr-cli --help exit status $status does not name $term, as README does"
        [[ " $page_words " == *[\ \(]"$term"[\ \),.:\;]* ]] ||
            fail "kvlrtr-cli.1 EXIT STATUS $status does not name $term, as README does"
    done < <(grep -o '`[^`]*`' <<<"$causes" | tr -d '`' | sort -u)
done < <(sed -n '/^### Exit status/,/^### /p' "$readme")

# The protocol table: each id with its short name, as "kvlrtr-cli protocols" lists them.
"$cli" protocols | awk '{ print $1, $2 }' | while read -r id name; do
    section PROTOCOLS | grep -Eq "^ *$id +$name " || echo "$id $name"
done >"$scratch/undocumented"
[[ ! -s $scratch/undocumented ]] ||
    fail "kvlrtr-cli.1 PROTOCOLS lacks: $(tr '\n' ' ' <"$scratch/undocumented")"
finish
