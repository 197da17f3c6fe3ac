#!/usr/bin/env bash
# Runs the bundled example under glider and then under osprey: the program's
# own output, then the run's main statistics and its verdict.
# Usage: run-example.sh BUILD_DIR
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${1:?usage: run-example.sh BUILD_DIR}"
glider="$build/Simulators/glider"
osprey="$build/Simulators/osprey"
fx="$build/fixtures/example_poly.fx"
for f in "$glider" "$osprey" "$fx"; do
  [ -e "$f" ] || { echo "run-example.sh: $f is missing; build the tree first" >&2; exit 1; }
done
err="$(mktemp)"
trap 'rm -f "$err"' EXIT


stat() { grep -E "^sim/$1 = " "$err" | tail -n 1 | sed -e 's/^sim\///'; }

# show NAME HEADLINE PROGRAM [options...]: one run of the example.
show() {
  local name="$1" headline="$2"
  shift 2
  echo "== $name on examples/poly: $headline"
  echo "-- program output"
  local status=0
  "$@" -- "$fx" "$here/poly" 2>"$err" || status=$?
  echo "-- statistics"
  stat totalAlphaInstructionsExecuted
  stat alphaModeInstructionsExecuted
  stat totalInstructionsExecuted
  stat alphaModeFunctionCalls
  stat messagesSentCount
  stat Cycles
  echo "-- verdict"
  grep -E "^(Regression|CRASH)" "$err" || true
  if [ "$status" -ne 0 ]; then
    echo "-- $name ended with status $status; the end of its error output:"
    tail -n 5 "$err"
  fi
  return "$status"
}

status=0
show glider "poly() runs as a dataflow function, main() on the Alpha engine" "$glider" || status=$?
echo
show osprey "the same, on the detailed 8x8 machine (sharing protocol, exp4 placement)" "$osprey" ||
  status=$?
exit "$status"
