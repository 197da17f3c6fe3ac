#!/usr/bin/env bash
# Host instructions per dataflow firing of glider's loop kernel, counted by
# callgrind (exact and repeatable, whatever the machine's load): the
# difference between a long and a short run divided by the difference in
# firings, so start-up and the end of the run drop out.
#
#   bench/firing-cost.sh [BUILD_DIR] [SHORT_ROUNDS] [LONG_ROUNDS]
#     BUILD_DIR defaults to <tree>/build-bench (built by bench/run.sh);
#     rounds default to 2 and 6.
# Prints "instructions per firing: N" (and the two runs' figures) on stdout.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="${1:-$root/build-bench}"
short="${2:-2}"
long="${3:-6}"
glider="$build/Simulators/glider"
loop="$build/bench/glider/bench_glider_loop"
loop_fx="$build/fixtures/bench_glider_loop.fx"
command -v valgrind >/dev/null 2>&1 || { echo "firing-cost: valgrind missing" >&2; exit 1; }
for f in "$glider" "$loop" "$loop_fx"; do
  [ -e "$f" ] || { echo "firing-cost: $f missing (build glider, bench_glider_loop, fx_bench_glider_loop)" >&2; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

. "$here/callgrind-count.sh"
# count ROUNDS: sets ins (host instructions) and fir (firings)
count() {
  callgrind_count "$work" run "$glider" -- "$loop_fx" "$loop" "$1" ||
    { echo "firing-cost: run of $1 rounds failed" >&2; exit 1; }
  ins=$(cat "$work/run.ins") fir=$(cat "$work/run.fir")
  [[ "$ins" =~ ^[0-9]+$ && "$fir" =~ ^[0-9]+$ ]] || { echo "firing-cost: no counts for $1 rounds" >&2; exit 1; }
}
count "$short"; s_ins=$ins s_fir=$fir
count "$long"; l_ins=$ins l_fir=$fir
[ "$l_fir" -gt "$s_fir" ] || { echo "firing-cost: the long run fired no more than the short one" >&2; exit 1; }
echo "$short rounds: $s_ins instructions, $s_fir firings"
echo "$long rounds: $l_ins instructions, $l_fir firings"
awk -v a="$s_ins" -v b="$l_ins" -v x="$s_fir" -v y="$l_fir" \
  'BEGIN { printf "instructions per firing: %.0f\n", (b - a) / (y - x) }'
