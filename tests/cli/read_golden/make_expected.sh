#!/usr/bin/env bash
# Writes what `kvlrtr-cli read` prints for mixed.bin with every protocol's reader, and for
# mixed.pcap with a few, in text and JSON, into expected/ beside this script; with the exit
# status of each in expected/status. Made once with the program as it read before its output
# was made faster; the test compares every later build with these, byte for byte. Made again
# once since, when the readers stopped reading the bytes after a DLE as their own frames (DLE
# starts DLE ACK and NAK on every line, but only Pro-Bell's frames): the rows that changed are
# those DLE-led false frames, now junk, and the frames they had hidden.
#   make_expected.sh KVLRTR_CLI
set -uo pipefail
cli=$1
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$here/expected"
: >"$here/expected/status"
for p in leitch utah pro-bell sony gvg-name bts pesa-4 pesa-6 esbus nvision videoquip quartz \
    tekron gvg-number probel-matrix ross-nk; do
    for format in text json; do
        "$cli" read --protocol "$p" --format "$format" <"$here/mixed.bin" >"$here/expected/$p.$format"
        echo "$p.$format $?" >>"$here/expected/status"
    done
done
for p in pesa-4 gvg-name pro-bell ross-nk; do
    for format in text json; do
        "$cli" read --capture "$here/mixed.pcap" --protocol "$p" --format "$format" \
            >"$here/expected/capture-$p.$format"
        echo "capture-$p.$format $?" >>"$here/expected/status"
    done
done
