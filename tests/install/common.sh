# Shared by the install tests: failure reporting and the list of files an install must hold.
set -euo pipefail
# A step that fails outright says which one, rather than ending the test without a word.
trap 'echo "FAIL: ${BASH_SOURCE[0]##*/} line $LINENO: \"$BASH_COMMAND\" failed" >&2' ERR

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
finish() {
    if ((failures)); then
        echo "$failures check(s) failed" >&2
        exit 1
    fi
    echo "all checks passed"
}
require_tool() {
    command -v "$1" >/dev/null || {
        echo "FAIL: $1 is not installed (package $2); scripts/setup.sh installs it" >&2
        exit 1
    }
}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The expected files below the prefix, sorted, without comments. KVL_MODULE_DIR is the network
# transport's folder below the prefix.
expected_files() {
    grep -v '^#' "$(dirname "${BASH_SOURCE[0]}")/installed-files.txt" |
        sed "s|@MODULEDIR@|${KVL_MODULE_DIR:?the install tests need KVL_MODULE_DIR}|" | LC_ALL=C sort
}
# The files and links below a folder, relative to it, sorted.
files_below() {
    (cd "$1" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort)
}
# Compares two sorted lists; names what is missing and what is extra.
compare_lists() {
    local what=$1 expected=$2 actual=$3 missing extra
    missing=$(LC_ALL=C comm -23 "$expected" "$actual")
    extra=$(LC_ALL=C comm -13 "$expected" "$actual")
    [[ -z $missing ]] || fail "$what lacks: $(echo $missing)"
    [[ -z $extra ]] || fail "$what holds files nobody listed: $(echo $extra)"
}
