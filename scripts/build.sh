#!/usr/bin/env bash
# Configures and builds the tree into build/ (or $TRELLIS_BUILD_DIR).
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TRELLIS_BUILD_DIR:-$top/build}"
jobs="${JOBS:-$(nproc)}"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build "$build" -j "$jobs"
