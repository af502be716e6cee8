#!/usr/bin/env bash
# cpack builds the Debian package from the build folder: it holds exactly the listed files
# below /usr, depends on the Qt 6 libraries dpkg-shlibdeps found, has a maintainer, a section
# and a description, its changelog is for its version, lintian finds nothing to warn of (when
# installed), dpkg installs it and removes it without a trace, and the programs in it run and
# find their network transport. Lists the package's files.
#   package_test.sh BUILD_DIR
source "$(dirname "$0")/common.sh"
build=$1
for tool in dpkg-deb dpkg-shlibdeps; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIPPED: $tool is not installed, so no Debian package can be built here (package dpkg-dev)"
        exit 77
    fi
done

if ! log=$(cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" 2>&1); then
    echo "$log" >&2
    fail "cpack -G DEB failed"
    finish
fi
packages=("$scratch"/out/*.deb)
[[ ${#packages[@]} -eq 1 && -f ${packages[0]} ]] || fail "cpack made ${#packages[@]} packages: ${packages[*]}"
deb=${packages[0]}
echo "package: $(basename "$deb")"
dpkg-deb --info "$deb"
echo "files:"
dpkg-deb --contents "$deb"

dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./usr/||' | LC_ALL=C sort >"$scratch/actual"
expected_files >"$scratch/expected"
compare_lists "the package" "$scratch/expected" "$scratch/actual"
outside=$(dpkg-deb --contents "$deb" | awk '{ print $6 }' | grep -v '^\./$' | grep -v '^\./usr/' || true)
[[ -z $outside ]] || fail "the package installs outside /usr: $outside"

field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Package) == kvlrtr ]] || fail "Package is \"$(field Package)\""
[[ -n $(field Maintainer) ]] || fail "the package has no Maintainer"
[[ $(field Section) == electronics ]] || fail "Section is \"$(field Section)\""
[[ $(field Description | wc -l) -ge 3 ]] || fail "the Description has no long text: $(field Description)"
depends=$(field Depends)
depended=" $(sed 's/ ([^)]*)//g; s/,/ /g' <<<"$depends") "
for library in libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6 libqt6network6 libc6 libstdc++6; do
    [[ $depended == *" $library "* ]] || fail "Depends lacks $library: $depends"
done

# The programs as packaged (stripped) still run, and say the version without the Debian revision.
dpkg-deb --extract "$deb" "$scratch/root"
version=$(field Version)
for program in kvlrtr kvlrtr-cli; do
    said=$(env -u DISPLAY -u WAYLAND_DISPLAY "$scratch/root/usr/bin/$program" --version) || true
    [[ $said == "$program ${version%-*}" ]] ||
        fail "the packaged $program --version says \"$said\", not \"$program ${version%-*}\""
done
# The packaged companion loads the packaged module: an address nobody listens on (port 1 on
# loopback) fails as the connection does, not as a missing transport.
said=$("$scratch/root/usr/bin/kvlrtr-cli" send --device tcp://127.0.0.1:1 --ack 2>&1) || true
[[ $said == *"tcp://127.0.0.1:1"* && $said != *"network transport"* ]] ||
    fail "the packaged kvlrtr-cli does not reach the network through its module: $said"

# The documents: the README, and the changelog whose newest entry is this package's version.
doc=$scratch/root/usr/share/doc/kvlrtr
zcat "$doc/README.md.gz" | cmp -s - "$(dirname "$0")/../../README.md" ||
    fail "usr/share/doc/kvlrtr/README.md.gz is not the README"
logged=$(zcat "$doc/changelog.Debian.gz" | dpkg-parsechangelog -l - -S Version)
[[ $logged == "$version" ]] || fail "the changelog's newest entry is $logged, the package $version"

if command -v lintian >/dev/null; then
    status=0
    report=$(lintian --fail-on error,warning "$deb" 2>&1) || status=$?
    # It says so when run as root, which is no finding about the package.
    report=$(grep -v '^running with root privileges' <<<"$report" || true)
    ((status == 0)) && [[ -z $report ]] || fail "lintian (status $status): $report"
else
    echo "lintian is not installed (package lintian), so the package is not checked by it"
fi

# Installed by dpkg into a root of its own: nothing runs at install or removal (no maintainer
# scripts, nothing for ldconfig), and removal leaves no file and no "rc" state to purge.
scripts=$(dpkg-deb --info "$deb" | awk '$NF ~ /^#!/ { print $(NF - 1) }' || true)
[[ -z $scripts ]] || fail "the package has maintainer scripts: $(echo $scripts)"
target=$scratch/target
mkdir -p "$target/var/lib/dpkg/info" "$target/var/lib/dpkg/updates" "$target/var/lib/dpkg/triggers"
touch "$target/var/lib/dpkg/status"
# Its own root knows none of the libraries it depends on; the host has them.
in_target() { dpkg --root="$target" --force-depends --force-script-chrootless "$@" 2>&1; }
in_target --install "$deb" >/dev/null || fail "dpkg --install: $(in_target --install "$deb")"
state=$(dpkg-query --root="$target" -W -f='${db:Status-Abbrev}' kvlrtr 2>/dev/null || true)
[[ $state == "ii " ]] || fail "after dpkg --install the package is \"$state\", not installed"
for step in remove purge; do
    in_target --"$step" kvlrtr >/dev/null || fail "dpkg --$step: $(in_target --"$step" kvlrtr)"
    state=$(dpkg-query --root="$target" -W -f='${db:Status-Abbrev}' kvlrtr 2>/dev/null || true)
    [[ -z $state ]] || fail "after dpkg --$step the package is left as \"$state\""
    left=$(cd "$target" && find . -mindepth 1 ! -path './var*' | sed 's|^\./||')
    [[ -z $left ]] || fail "dpkg --$step leaves: $(echo $left)"
done
finish
