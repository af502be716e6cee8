#!/usr/bin/env bash
# The desktop entry and the AppStream metainfo pass their validators without a single remark,
# and the metainfo's newest release is the version being built.
#   desktop_metainfo_test.sh DESKTOP_ENTRY METAINFO VERSION
source "$(dirname "$0")/common.sh"
desktop=$1 metainfo=$2 version=$3
require_tool desktop-file-validate desktop-file-utils
require_tool appstreamcli appstream

if ! report=$(desktop-file-validate "$desktop" 2>&1) || [[ -n $report ]]; then
    fail "desktop-file-validate $desktop: $report"
fi
if ! report=$(appstreamcli validate --no-net --strict --pedantic "$metainfo" 2>&1); then
    fail "appstreamcli validate $metainfo: $report"
fi

# The desktop entry and the metainfo name one another and the icon theme entry.
app_id=$(basename "$desktop" .desktop)
grep -qx "Icon=$app_id" "$desktop" || fail "$desktop does not name the icon $app_id"
grep -q "<id>$app_id</id>" "$metainfo" || fail "$metainfo is not the component $app_id"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fail "$metainfo does not launch $app_id.desktop"
grep -q "<project_license>MIT</project_license>" "$metainfo" || fail "$metainfo names no MIT licence"

newest=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo" | head -n 1)
[[ $newest == "$version" ]] ||
    fail "the newest release in $metainfo is ${newest:-none}, the build is $version: add a <release> for it"
finish
