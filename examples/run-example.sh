#!/usr/bin/env bash
# Runs the bundled example under glider: the program's own output, then the
# run's main statistics and its verdict. Usage: run-example.sh BUILD_DIR
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${1:?usage: run-example.sh BUILD_DIR}"
glider="$build/Simulators/glider"
fx="$build/fixtures/example_poly.fx"
for f in "$glider" "$fx"; do
  [ -e "$f" ] || { echo "run-example.sh: $f is missing; build the tree first" >&2; exit 1; }
done
err="$(mktemp)"
trap 'rm -f "$err"' EXIT

echo "== glider on examples/poly: poly() runs as a dataflow function, main() on the Alpha engine"
echo "-- program output"
status=0
"$glider" -- "$fx" "$here/poly" 2>"$err" || status=$?
echo "-- statistics"
stat() { grep -E "^sim/$1 = " "$err" | tail -n 1 | sed -e 's/^sim\///'; }
stat totalAlphaInstructionsExecuted
stat alphaModeInstructionsExecuted
stat totalInstructionsExecuted
stat alphaModeFunctionCalls
stat messagesSentCount
stat Cycles
echo "-- verdict"
grep -E "^(Regression|CRASH)" "$err" || true
if [ "$status" -ne 0 ]; then
  echo "-- glider ended with status $status; the end of its error output:"
  tail -n 5 "$err"
fi
exit "$status"
