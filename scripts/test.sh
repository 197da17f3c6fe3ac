#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
build="${TRELLIS_BUILD_DIR:-$top/build}"
cd "$build"
ctest -j "${JOBS:-$(nproc)}" --output-on-failure --timeout 300
