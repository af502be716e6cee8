#!/usr/bin/env bash
# Builds the program (installing what is missing) and starts the window.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "kvlrtr: no display to open the window on (DISPLAY is not set); run it under a virtual one with: xvfb-run -a build/bin/kvlrtr" >&2
  exit 1
fi
# A newcomer's first Take, Query, Get and Decode work with no hardware: the window starts on
# its simulated router. build/bin/kvlrtr alone starts on port 1, as designed.
exec build/bin/kvlrtr --simulated-router
