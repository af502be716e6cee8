#!/usr/bin/env bash
# cpack builds the Debian package from the build folder: it holds exactly the listed files
# below /usr, depends on the Qt 6 libraries dpkg-shlibdeps found, has a maintainer, a section
# and a description, and the programs in it run. Lists the package's files.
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

# The programs as packaged (stripped) still run.
dpkg-deb --extract "$deb" "$scratch/root"
version=$(field Version)
for program in kvlrtr kvlrtr-cli; do
    said=$(env -u DISPLAY -u WAYLAND_DISPLAY "$scratch/root/usr/bin/$program" --version) || true
    [[ $said == "$program $version" ]] ||
        fail "the packaged $program --version says \"$said\", not \"$program $version\""
done
finish
