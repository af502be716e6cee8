#!/usr/bin/env bash
# Soak test, not part of the suite: the window on a pseudo-terminal with Auto Take for the
# given time while the router end floods random bytes and is unplugged and plugged back at
# random. Reports frames sent, bytes received, memory at the start and the end, and any
# crash or fault.
#
#   scripts/soak.sh [SECONDS [SEED]]       default 600 s, seed 1
#   SOAK_BUILD=build-asan scripts/soak.sh  the same with the sanitizer build (scripts/sanitize.sh)
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
seed=${2:-1}
build=${SOAK_BUILD:-build}

if [ "$build" = build ]; then scripts/setup.sh >/dev/null || exit 1; fi
cmake --build "$build" --target kvlrtr-soak -j"$(nproc 2>/dev/null || echo 2)" >/dev/null || exit 1

QT_QPA_PLATFORM=offscreen "$build/bin/kvlrtr-soak" "$seconds" "$seed"
status=$?
if [ "$status" -gt 128 ]; then
  echo "soak: CRASH: the window died of signal $((status - 128)) ($(kill -l "$((status - 128))" 2>/dev/null))" >&2
elif [ "$status" -ne 0 ]; then
  echo "soak: FAILED with exit status $status" >&2
else
  echo "soak: passed"
fi
exit "$status"
