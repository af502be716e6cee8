#!/usr/bin/env bash
# Builds the whole suite with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/
# and runs it. Any report (an overflow, a use after free, a leak, undefined behaviour) ends
# the program that made it with an error, so its test fails and so does this script.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)
# Unoptimised with line tables only: the quickest build, every access checked as written, and
# reports that name the function and line. GCC's -Wmaybe-uninitialized is not reliable in
# sanitized code (it warns inside libstdc++'s <regex>), so it is off here.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1" \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -Wno-maybe-uninitialized" \
  -DKVL_BUILD_BENCH=OFF -DKVL_BUILD_FUZZ=OFF -DKVL_WERROR="${KVL_WERROR:-OFF}" >/dev/null
cmake --build build-asan -j"$jobs"

export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1"
export UBSAN_OPTIONS="print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0"
ctest --test-dir build-asan --output-on-failure -j"$jobs"
