#!/usr/bin/env bash
# Host instructions per simulated dataflow instruction of osprey's loop
# kernel, counted by callgrind (exact and repeatable, whatever the machine's
# load): the difference between a long and a short run divided by the
# difference in totalInstructionsExecuted, so start-up and the end of the run
# drop out. Counted for the default command line and for the directory
# protocol (-sim/coherenceMode directory); the short (one-round) run of each
# is printed whole as well, since the first round is where the caches fill.
# Then the host instructions of osprey's start-up on the empty application,
# on the default command line (8x8) and on a 16x16 substrate.
#
#   bench/osprey-cost.sh [BUILD_DIR] [SHORT_ROUNDS] [LONG_ROUNDS]
#     BUILD_DIR defaults to <tree>/build-bench (built by bench/run.sh);
#     rounds default to 1 and 3.
# Environment: OSPREY_COST_JOBS (callgrind runs at once, default 4);
# OSPREY_COST_KEEP (a directory that keeps the callgrind profiles, for
# callgrind_annotate).
# Prints, on stdout, one line per figure:
#   default: instructions per instruction: N
#   directory: instructions per instruction: N
#   default: SHORT-round run: I instructions, F instructions executed, R per instruction
#   directory: SHORT-round run: ...
#   directory / default, per instruction: X  (and the same for the SHORT-round run)
#   start-up, default command line: I instructions
#   start-up, 16x16: I instructions
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
build="${1:-$root/build-bench}"
short="${2:-1}"
long="${3:-3}"
jobs="${OSPREY_COST_JOBS:-4}"
osprey="$build/Simulators/osprey"
loop="$build/bench/glider/bench_glider_loop"
loop_fx="$build/fixtures/bench_glider_loop.fx"
empty="$build/bench/glider/bench_empty"
empty_fx="$build/fixtures/bench_empty.fx"
command -v valgrind >/dev/null 2>&1 || { echo "osprey-cost: valgrind missing" >&2; exit 1; }
for f in "$osprey" "$loop" "$loop_fx" "$empty" "$empty_fx"; do
  [ -e "$f" ] || { echo "osprey-cost: $f missing (build osprey, bench_glider_loop, bench_empty and their .fx)" >&2; exit 1; }
done
[ "$long" -gt "$short" ] || { echo "osprey-cost: the long run must have more rounds than the short one" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

. "$here/callgrind-count.sh"
# run NAME ARGS...: one callgrind run of osprey, in the background slot
# NAME; its host instructions go to NAME.ins, its instructions executed
# (when it prints them) to NAME.fir.
run() {
  local name="$1"; shift
  ( callgrind_count "$work" "$name" "$osprey" -sim/runnningStatPeriod 0 "$@" ||
      { echo "osprey-cost: run $name failed" >&2; exit 1; } ) &
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
}

directory=(-sim/coherenceMode directory)
run default_s -- "$loop_fx" "$loop" "$short"
run default_l -- "$loop_fx" "$loop" "$long"
run directory_s "${directory[@]}" -- "$loop_fx" "$loop" "$short"
run directory_l "${directory[@]}" -- "$loop_fx" "$loop" "$long"
run startup -- "$empty_fx" "$empty"
run startup16 -sim/rows 16 -sim/cols 16 -- "$empty_fx" "$empty"
wait
if [ -n "${OSPREY_COST_KEEP:-}" ]; then mkdir -p "$OSPREY_COST_KEEP" && cp "$work"/*.cg "$OSPREY_COST_KEEP"/; fi

value() { cat "$work/$1" 2>/dev/null; }
for name in default_s default_l directory_s directory_l startup startup16; do
  [[ "$(value "$name.ins")" =~ ^[0-9]+$ ]] || { echo "osprey-cost: no count for the run $name" >&2; exit 1; }
done
for name in default_s default_l directory_s directory_l; do
  [[ "$(value "$name.fir")" =~ ^[0-9]+$ ]] || { echo "osprey-cost: no instructions executed in the run $name" >&2; exit 1; }
done

# per MODE: host instructions per instruction executed, long run less short run
per() { awk -v a="$(value $1_s.ins)" -v b="$(value $1_l.ins)" -v x="$(value $1_s.fir)" -v y="$(value $1_l.fir)" \
  'BEGIN { printf "%.0f", (b - a) / (y - x) }'; }
for mode in default directory; do
  s_ins=$(value ${mode}_s.ins) s_fir=$(value ${mode}_s.fir)
  l_ins=$(value ${mode}_l.ins) l_fir=$(value ${mode}_l.fir)
  [ "$l_fir" -gt "$s_fir" ] || { echo "osprey-cost: $mode: the long run executed no more than the short one" >&2; exit 1; }
  echo "$mode: $short-round run: $s_ins instructions, $s_fir instructions executed," \
       "$(awk -v a="$s_ins" -v x="$s_fir" 'BEGIN { printf "%.0f", a / x }') per instruction"
  echo "$mode: $long-round run: $l_ins instructions, $l_fir instructions executed"
  echo "$mode: instructions per instruction: $(per $mode)"
done
ratio() { awk -v l="$1" -v a="$2" -v b="$3" 'BEGIN { printf "directory / default, %s: %.2f\n", l, b / a }'; }
ratio "per instruction" "$(per default)" "$(per directory)"
ratio "$short-round run" "$(value default_s.ins)" "$(value directory_s.ins)"
echo "start-up, default command line: $(value startup.ins) instructions"
echo "start-up, 16x16: $(value startup16.ins) instructions"
