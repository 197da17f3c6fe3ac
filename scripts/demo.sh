#!/usr/bin/env bash
# Installs what is missing, builds what the demo runs (the target `demo`:
# glider, osprey, their tools and the example's Fluxion binary; no tests),
# and runs glider and osprey on the bundled example.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" demo
build="${TRELLIS_BUILD_DIR:-$top/build}"
if [ -x "$top/examples/run-example.sh" ]; then
  exec "$top/examples/run-example.sh" "$build"
fi
echo "== glider with no program: the SETTINGS block and the usage text"
"$build/Simulators/glider" 2>&1 | tail -n 8 || true
