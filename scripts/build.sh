#!/usr/bin/env bash
# Configures and builds the tree into build/ (or $TRELLIS_BUILD_DIR): all of
# it, or only the given targets (scripts/build.sh demo; scripts/build.sh
# glider osprey fxas).
# SANITIZE=1 builds with AddressSanitizer, LeakSanitizer and UBSan into
# build-sanitize/ (or $TRELLIS_BUILD_DIR).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ "${SANITIZE:-0}" = 1 ]; then
  build="${TRELLIS_BUILD_DIR:-$top/build-sanitize}"
  sanitize=ON
else
  build="${TRELLIS_BUILD_DIR:-$top/build}"
  sanitize=OFF
fi
jobs="${JOBS:-$(nproc)}"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" -DTRELLIS_SANITIZE="$sanitize" >/dev/null
targets=()
[ $# -eq 0 ] || targets=(--target "$@")
cmake --build "$build" -j "$jobs" "${targets[@]}"
