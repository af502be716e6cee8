#!/usr/bin/env bash
# The window and the companion start without Qt Network and the libraries it brings: only the
# network transport, loaded when an address is opened, needs it, and it exports nothing of
# its own but its factory.
#   needed_libraries_test.sh WINDOW COMPANION TRANSPORT
source "$(dirname "$0")/common.sh"
window=$1 companion=$2 transport=$3
require_tool readelf binutils

needed() { readelf --dynamic "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
for program in "$window" "$companion"; do
    libraries=$(needed "$program")
    echo "$(basename "$program") needs: $(echo $libraries)"
    [[ -n $libraries ]] || fail "readelf finds no libraries in $program"
    if grep -q '^libQt6Network' <<<"$libraries"; then
        fail "$(basename "$program") needs Qt Network"
    fi
done
needed "$transport" | grep -q '^libQt6Network' || fail "the network transport does not need Qt Network"
# Weak symbols (W, V) are copies of Qt's inline functions that an unoptimised build keeps.
exported=$(nm --dynamic --defined-only "$transport" | awk '$2 !~ /^[WVuw]$/ { print $3 }')
[[ $exported == kvl_create_network_line ]] ||
    fail "the network transport exports more than its factory: $(echo $exported)"
finish
