#!/usr/bin/env bash
# cmake --install into a scratch DESTDIR holds exactly the listed files: the two programs, the
# desktop entry, the icons, the metainfo, the man pages, the completion and the licence, and no
# test binary or tool. The bitmaps have the sizes their folders promise, and the tree passes
# AppStream's check of an installed tree.
#   install_tree_test.sh BUILD_DIR
source "$(dirname "$0")/common.sh"
build=$1
require_tool appstreamcli appstream

root=$scratch/root
if ! log=$(DESTDIR=$root cmake --install "$build" --prefix /usr 2>&1); then
    echo "$log" >&2
    fail "cmake --install failed"
    finish
fi
expected_files >"$scratch/expected"
files_below "$root/usr" >"$scratch/actual"
compare_lists "the installed tree" "$scratch/expected" "$scratch/actual"
[[ -z $(files_below "$root" | grep -v '^usr/') ]] || fail "files outside the prefix: $(files_below "$root" | grep -v '^usr/')"

for program in kvlrtr kvlrtr-cli; do
    [[ -x $root/usr/bin/$program ]] || fail "bin/$program is not executable"
done
for program in kvlrtr kvlrtr-cli; do
    version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/$program" --version) ||
        fail "the installed $program --version failed"
    [[ $version =~ ^$program\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "$program --version says \"$version\""
done

# A PNG's width and height are the big-endian words at bytes 16 and 20.
for png in "$root"/usr/share/icons/hicolor/*x*/apps/*.png; do
    folder=$(basename "$(dirname "$(dirname "$png")")")
    size=$(od -An -tu1 -j16 -N8 "$png" | awk '{ printf "%dx%d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }')
    [[ $size == "$folder" ]] || fail "$png is $size, not $folder"
done
for page in "$root"/usr/share/man/man1/*.gz; do
    gzip -t "$page" 2>/dev/null || fail "$page is not gzip-compressed"
done

if ! report=$(appstreamcli validate-tree --no-net --strict "$root" 2>&1); then
    fail "appstreamcli validate-tree: $report"
fi
finish
