#!/usr/bin/env bash
# The speed benchmarks: builds the simulators and the benchmark programs in
# release mode (assertions stay on) in their own build directory, runs them
# and prints one table. A row whose program cannot run yet says
# "n/a (reason)" instead of failing the script.
#
#   bench/run.sh [-q] [BUILD_DIR]     (default BUILD_DIR: <tree>/build-bench)
#     -q   quick: a tenth of the work (a smoke run of the script itself)
#
# Environment: BENCH_JOBS (build parallelism, default 4), BENCH_SCALE
# (work multiplier of the compute program, default 1), BENCH_ROUNDS (rounds
# of the glider loop kernel in its timed and short runs, default 40).
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/.." && pwd)"
quick=0
if [ "${1:-}" = "-q" ]; then quick=1; shift; fi
build="${1:-$root/build-bench}"
jobs="${BENCH_JOBS:-4}"
scale="${BENCH_SCALE:-1}"
rounds="${BENCH_ROUNDS:-40}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

log="$build/bench-build.log"
mkdir -p "$build"
echo "bench: configuring and building in $build (release, assertions on; log $log)" >&2
if ! cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >"$log" 2>&1; then
  # Part of the tree may be half-written: go on with the last good
  # configuration if there is one.
  if [ -f "$build/Makefile" ] || [ -f "$build/build.ninja" ]; then
    echo "bench: cmake failed (see $log); using the build directory as it was configured last" >&2
  else
    echo "bench: cmake failed, see $log" >&2
    tail -n 20 "$log" >&2
    exit 1
  fi
fi
# Every target on its own, so that a part of the tree that does not build
# yet costs only its own rows.
declare -A built
for target in alpharun glider osprey fxas alpha_bench_compute alpha_bench_fpcalls bench_glider_loop bench_empty \
              fx_bench_glider_loop fx_bench_empty; do
  if cmake --build "$build" -j "$jobs" --target "$target" >>"$log" 2>&1; then
    built[$target]=1
  else
    built[$target]=0
  fi
done

alpharun="$build/tests/Engines/alpharun"
glider="$build/Simulators/glider"
osprey="$build/Simulators/osprey"
compute="$build/bench/alpha/alpha_bench_compute"
fpcalls="$build/bench/alpha/alpha_bench_fpcalls"
loop="$build/bench/glider/bench_glider_loop"
empty="$build/bench/glider/bench_empty"
loop_fx="$build/fixtures/bench_glider_loop.fx"
empty_fx="$build/fixtures/bench_empty.fx"
qemu="$(command -v qemu-alpha || true)"

if [ "$quick" = 1 ]; then
  scale_arg=0   # the program reads 0 as 1; the quick run shortens the loop kernel only
  rounds=$(( rounds / 10 > 0 ? rounds / 10 : 1 ))
else
  scale_arg="$scale"
fi

# ---------------------------------------------------------------- helpers
now_ns() { date +%s%N; }

# run_timed OUT ERR CMD... : runs CMD with stdout/stderr to files; sets
# elapsed (host CPU seconds, user + system: the machine may be shared, and
# CPU time is what the run itself costs), wall (seconds), peak_kb (peak
# resident set in KiB) and status.
run_timed() {
  local out="$1" err="$2"; shift 2
  local t0 t1 line
  t0=$(now_ns)
  /usr/bin/time -f "%M %U %S" -o "$work/time.txt" "$@" >"$out" 2>"$err" </dev/null
  status=$?
  t1=$(now_ns)
  wall=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
  line=$(tail -n 1 "$work/time.txt" 2>/dev/null)
  peak_kb=$(echo "$line" | awk '{ print $1 }')
  elapsed=$(echo "$line" | awk '{ printf "%.3f", $2 + $3 }')
  if ! awk -v e="$elapsed" 'BEGIN { exit !(e > 0) }'; then elapsed="$wall"; fi
}

# stat_of FILE NAME: the last value of the statistic sim/NAME in a run's output.
stat_of() { grep -E "^sim/$2 = " "$1" | tail -n 1 | sed -e 's/^[^=]*= *//' | awk '{ print $1 }'; }

# The smallest wall time of N runs of CMD, in milliseconds.
startup_ms() {
  local n="$1"; shift
  local best="" t0 t1 ms i
  for ((i = 0; i < n; i++)); do
    # The shell's own clock: a $(date) on either side would add the
    # creation of two more processes to the time measured.
    t0=$EPOCHREALTIME
    "$@" >/dev/null 2>&1 </dev/null || return 1
    t1=$EPOCHREALTIME
    ms=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", (b - a) * 1e3 }')
    if [ -z "$best" ] || awk -v x="$ms" -v y="$best" 'BEGIN { exit !(x < y) }'; then best="$ms"; fi
  done
  echo "$best"
}

rows=()
row() { rows+=("$(printf '%-46s %-34s %s' "$1" "$2" "${3:-}")"); }
meets() { awk -v x="$1" -v op="$2" -v y="$3" 'BEGIN { if (op == ">=") r = x >= y; else r = x < y; print r ? "met" : "NOT MET" }'; }
missing() {   # the reason a row cannot run: the first missing piece
  local f
  for f in "$@"; do
    case "$f" in
      target:*) [ "${built[${f#target:}]:-0}" = 1 ] || { echo "${f#target:} does not build yet"; return; } ;;
      *) [ -e "$f" ] || { echo "$(basename "$f") missing"; return; } ;;
    esac
  done
}

# ------------------------------------------- the compute-bound Alpha program
engine_mips="" qemu_mips="" instr=""
why="$(missing target:alpharun target:alpha_bench_compute "$alpharun" "$compute")"
if [ -n "$why" ]; then
  row "Alpha engine (alpharun), compute program" "n/a ($why)"
else
  echo "bench: Alpha engine on the compute program" >&2
  run_timed "$work/engine.out" "$work/engine.err" "$alpharun" -s -- "$compute" "$scale_arg"
  instr=$(sed -n 's/^alpharun: \([0-9]*\) instructions.*/\1/p' "$work/engine.err")
  if [ "$status" != 0 ] || [ -z "$instr" ]; then
    row "Alpha engine (alpharun), compute program" "n/a (run failed, status $status)"
    instr=""
  else
    engine_mips=$(awk -v n="$instr" -v s="$elapsed" 'BEGIN { printf "%.1f", n / s / 1e6 }')
    row "Alpha engine (alpharun), compute program" \
        "$engine_mips M instr/s" "target >= 200 M/s: $(meets "$engine_mips" ">=" 200)"
    row "  instructions; CPU and wall time" "$instr; $elapsed s CPU, $wall s wall"
  fi
fi
if [ -z "$qemu" ] || [ ! -e "$compute" ]; then
  row "qemu-alpha, same binary" "n/a (qemu-alpha or the program missing)"
else
  echo "bench: qemu-alpha on the compute program" >&2
  run_timed "$work/qemu.out" "$work/qemu.err" "$qemu" "$compute" "$scale_arg"
  if [ "$status" != 0 ]; then
    row "qemu-alpha, same binary" "n/a (run failed, status $status)"
  elif [ -z "$instr" ]; then
    row "qemu-alpha, same binary" "$elapsed s (no instruction count without the engine)"
  else
    qemu_mips=$(awk -v n="$instr" -v s="$elapsed" 'BEGIN { printf "%.1f", n / s / 1e6 }')
    same="output identical"
    cmp -s "$work/engine.out" "$work/qemu.out" || same="OUTPUT DIFFERS"
    row "qemu-alpha, same binary" "$qemu_mips M instr/s" "$same; $elapsed s CPU, $wall s wall"
    row "  engine / qemu-alpha" "$(awk -v a="$engine_mips" -v b="$qemu_mips" 'BEGIN { printf "%.3f", a / b }')"
  fi
fi
# --------------------------- call-heavy floating point on the Alpha engine
# Small floating-point functions and libm's, called millions of times: what
# the engine's floating point costs per operation and per call (its IEEE
# status bits and rounding modes, the host state read at every hand-over).
# Host instructions per Alpha instruction come from callgrind, exact on a
# shared machine; the CPU time beside it is only indicative there.
why="$(missing target:alpharun target:alpha_bench_fpcalls "$alpharun" "$fpcalls")"
if [ -n "$why" ]; then
  row "Alpha engine, call-heavy floating point" "n/a ($why)"
else
  echo "bench: Alpha engine on the call-heavy floating-point program" >&2
  run_timed "$work/fpcalls.out" "$work/fpcalls.err" "$alpharun" -s -- "$fpcalls"
  fp_instr=$(sed -n 's/^alpharun: \([0-9]*\) instructions.*/\1/p' "$work/fpcalls.err")
  if [ "$status" != 0 ] || [ -z "$fp_instr" ]; then
    row "Alpha engine, call-heavy floating point" "n/a (run failed, status $status)"
  else
    fp_mips=$(awk -v n="$fp_instr" -v s="$elapsed" 'BEGIN { printf "%.1f", n / s / 1e6 }')
    same=""
    if [ -n "$qemu" ]; then
      "$qemu" "$fpcalls" >"$work/fpcalls_q.out" 2>/dev/null </dev/null
      if cmp -s "$work/fpcalls.out" "$work/fpcalls_q.out"; then same="output = qemu-alpha's; "; else same="OUTPUT DIFFERS from qemu-alpha's; "; fi
    fi
    row "Alpha engine, call-heavy floating point" "$fp_mips M instr/s" "$same$fp_instr instructions, $elapsed s CPU"
    if ! command -v valgrind >/dev/null 2>&1; then
      row "  host instructions per Alpha instruction" "n/a (valgrind missing)"
    else
      echo "bench: the same under callgrind" >&2
      # shellcheck source=callgrind-count.sh
      . "$here/callgrind-count.sh"
      if callgrind_count "$work" fpcalls_cg "$alpharun" -q -- "$fpcalls" && [ -s "$work/fpcalls_cg.ins" ]; then
        row "  host instructions per Alpha instruction" \
            "$(awk -v h="$(cat "$work/fpcalls_cg.ins")" -v n="$fp_instr" 'BEGIN { printf "%.2f", h / n }')" \
            "callgrind, start-up included"
      else
        row "  host instructions per Alpha instruction" "n/a (callgrind run failed)"
      fi
    fi
  fi
fi
why="$(missing target:glider target:fx_bench_empty "$glider" "$empty_fx" "$compute")"
if [ -n "$why" ]; then
  row "glider, compute program (empty .fx)" "n/a ($why)"
elif [ -z "$instr" ]; then
  row "glider, compute program (empty .fx)" "n/a (no instruction count from the engine row)"
else
  echo "bench: glider on the compute program (pure Alpha mode)" >&2
  run_timed "$work/glider_c.out" "$work/glider_c.err" "$glider" -- "$empty_fx" "$compute" "$scale_arg"
  if [ "$status" != 0 ]; then
    row "glider, compute program (empty .fx)" "n/a (run failed, status $status)"
  else
    mips=$(awk -v n="$instr" -v s="$elapsed" 'BEGIN { printf "%.1f", n / s / 1e6 }')
    same="output identical"
    cmp -s "$work/glider_c.out" "$work/engine.out" || same="OUTPUT DIFFERS"
    row "glider, compute program (empty .fx)" "$mips M instr/s" "$same; target >= 200 M/s: $(meets "$mips" ">=" 200); $elapsed s CPU"
  fi
fi

# ------------------------------------------------- glider's loop kernel
long_rounds=$((rounds * 10))
why="$(missing target:glider target:fx_bench_glider_loop "$glider" "$loop_fx" "$loop")"
if [ -n "$why" ]; then
  row "glider loop kernel: firings/s" "n/a ($why)"
  row "glider loop kernel: cycles/s" "n/a ($why)"
  row "peak memory, loop kernel short/long" "n/a ($why)"
else
  echo "bench: glider on the loop kernel, $rounds and $long_rounds rounds" >&2
  run_timed "$work/loop_s.out" "$work/loop_s.err" "$glider" -- "$loop_fx" "$loop" "$rounds"
  s_status=$status s_elapsed=$elapsed s_wall=$wall s_peak=$peak_kb
  firings=$(stat_of "$work/loop_s.err" totalInstructionsExecuted)
  cycles=$(stat_of "$work/loop_s.err" Cycles)
  same=""
  if [ -n "$qemu" ]; then
    "$qemu" "$loop" "$rounds" >"$work/loop_q.out" 2>/dev/null </dev/null
    if cmp -s "$work/loop_s.out" "$work/loop_q.out"; then same="output = qemu-alpha's"; else same="OUTPUT DIFFERS from qemu-alpha's"; fi
  fi
  if [ "$s_status" != 0 ] || [ -z "$firings" ] || [ -z "$cycles" ]; then
    reason="run failed, status $s_status: $(grep -m1 -E 'CRASH|FAILED|rror' "$work/loop_s.err" | cut -c1-60)"
    row "glider loop kernel: firings/s" "n/a ($reason)"
    row "glider loop kernel: cycles/s" "n/a ($reason)"
  else
    fps=$(awk -v n="$firings" -v s="$s_elapsed" 'BEGIN { printf "%.2f", n / s / 1e6 }')
    cps=$(awk -v n="$cycles" -v s="$s_elapsed" 'BEGIN { printf "%.3f", n / s / 1e6 }')
    row "glider loop kernel: firings/s" "$fps M firings/s" "target >= 5 M/s: $(meets "$fps" ">=" 5)"
    row "glider loop kernel: cycles/s" "$cps M cycles/s" "$same"
    row "  firings, cycles ($rounds rounds)" "$firings, $cycles" "$s_elapsed s CPU, $s_wall s wall"
    # Host instructions per firing, where the host has hardware counters.
    if command -v perf >/dev/null 2>&1; then
      perf stat -x, -e instructions -o "$work/perf.txt" "$glider" -- "$loop_fx" "$loop" "$rounds" \
        >/dev/null 2>&1 </dev/null
      ins=$(awk -F, '$3 ~ /^instructions/ { print $1; exit }' "$work/perf.txt" 2>/dev/null)
      if [[ "$ins" =~ ^[0-9]+$ ]]; then
        row "  host instructions per firing" "$(awk -v i="$ins" -v n="$firings" 'BEGIN { printf "%.0f", i / n }')" \
            "perf stat, start-up included"
      elif command -v valgrind >/dev/null 2>&1 && \
           ipf=$("$here/firing-cost.sh" "$build" 2>/dev/null | awk '/^instructions per firing:/ { print $4 }') && \
           [ -n "$ipf" ]; then
        row "  host instructions per firing" "$ipf" "callgrind, 6 rounds less 2 (no hardware counters here)"
      else
        row "  host instructions per firing" "n/a (perf stat counts no instructions on this host)"
      fi
    else
      row "  host instructions per firing" "n/a (perf missing)"
    fi
  fi
  run_timed "$work/loop_l.out" "$work/loop_l.err" "$glider" -- "$loop_fx" "$loop" "$long_rounds"
  if [ "$s_status" != 0 ] || [ "$status" != 0 ] || [ -z "$s_peak" ] || [ -z "$peak_kb" ]; then
    row "peak memory, loop kernel short/long" "n/a (run failed, status $s_status/$status)"
  else
    growth=$(awk -v a="$s_peak" -v b="$peak_kb" 'BEGIN { printf "%+.1f", (b - a) * 100.0 / a }')
    row "peak memory, loop kernel $rounds rounds" "$s_peak KiB"
    row "peak memory, loop kernel $long_rounds rounds" "$peak_kb KiB ($growth%)" \
        "target within 10%: $(awk -v g="$growth" 'BEGIN { print (g <= 10 && g >= -10) ? "met" : "NOT MET" }')"
  fi
fi

# ------------------------------------------------- osprey's loop kernel
# The target is judged on the default command line (sharing protocol, exp4
# placement); extra options for the rows go here.
osprey_interim=()
interim_note="default command line"
why="$(missing target:osprey target:fx_bench_glider_loop "$osprey" "$loop_fx" "$loop")"
if [ -n "$why" ]; then
  row "osprey loop kernel (8x8): instructions/s" "n/a ($why)"
  row "osprey loop kernel (8x8): cycles/s" "n/a ($why)"
else
  echo "bench: osprey on the loop kernel, $rounds rounds" >&2
  run_timed "$work/oloop.out" "$work/oloop.err" "$osprey" "${osprey_interim[@]}" -sim/runnningStatPeriod 0 \
    -- "$loop_fx" "$loop" "$rounds"
  o_firings=$(stat_of "$work/oloop.err" totalInstructionsExecuted)
  o_cycles=$(stat_of "$work/oloop.err" Cycles)
  same=""
  if [ -n "$qemu" ] && [ -e "$work/loop_q.out" ]; then
    if cmp -s "$work/oloop.out" "$work/loop_q.out"; then same="output = qemu-alpha's"; else same="OUTPUT DIFFERS from qemu-alpha's"; fi
  fi
  if [ "$status" != 0 ] || [ -z "$o_firings" ] || [ -z "$o_cycles" ] || ! grep -qx "Regression PASSED" "$work/oloop.err"; then
    reason="run failed, status $status: $(grep -m1 -E 'CRASH|FAILED|rror' "$work/oloop.err" | cut -c1-60)"
    row "osprey loop kernel (8x8): instructions/s" "n/a ($reason)"
    row "osprey loop kernel (8x8): cycles/s" "n/a ($reason)"
  else
    ips=$(awk -v n="$o_firings" -v s="$elapsed" 'BEGIN { printf "%.3f", n / s / 1e6 }')
    ocps=$(awk -v n="$o_cycles" -v s="$elapsed" 'BEGIN { printf "%.3f", n / s / 1e6 }')
    row "osprey loop kernel (8x8): instructions/s" "$ips M instr/s" \
        "target >= 1 M/s: $(meets "$ips" ">=" 1); $interim_note"
    row "osprey loop kernel (8x8): cycles/s" "$ocps M cycles/s" "$same"
    row "  instructions, cycles ($rounds rounds)" "$o_firings, $o_cycles" "$elapsed s CPU, $wall s wall; peak $peak_kb KiB"
  fi
  # Host instructions per simulated instruction and of start-up, from
  # callgrind (bench/osprey-cost.sh: 3 rounds less 1).
  if ! command -v valgrind >/dev/null 2>&1; then
    row "  host instructions per instruction" "n/a (valgrind missing)"
  else
    echo "bench: osprey's host instructions under callgrind (bench/osprey-cost.sh)" >&2
    if "$here/osprey-cost.sh" "$build" >"$work/ocost.txt" 2>"$work/ocost.err"; then
      ocost() { sed -n "s/^$1: //p" "$work/ocost.txt"; }
      d_per=$(ocost "default: instructions per instruction")
      r_per=$(ocost "directory: instructions per instruction")
      row "  host instructions per instruction" "$d_per" "callgrind, 3 rounds less 1; target <= 9,000: $(meets "$d_per" "<" 9001)"
      row "  the same, -sim/coherenceMode directory" "$r_per ($(ocost "directory \/ default, per instruction") x)" \
          "target within 1.2 x: $(meets "$(ocost "directory \/ default, per instruction")" "<" 1.2001)"
      row "  one-round run, directory / default" "$(ocost "directory \/ default, 1-round run") x" \
          "target <= 1.5 x: $(meets "$(ocost "directory \/ default, 1-round run")" "<" 1.5001)"
      row "  start-up host instructions, 8x8 and 16x16" \
          "$(ocost "start-up, default command line" | awk '{ print $1 }'), $(ocost "start-up, 16x16" | awk '{ print $1 }')" "callgrind"
    else
      row "  host instructions per instruction" "n/a ($(head -n 1 "$work/ocost.err" | cut -c1-60))"
    fi
  fi
fi

# ------------------------------------------- start-up on an empty application
# osprey's row runs the default command line (sharing protocol, exp4
# placement, 8x8), which is what users run; the second osprey row, without
# coherence and with the trivial placement, shows what the machine itself
# costs. The first row times /bin/true the same way: the shell's own fork
# and the program's loading, which every row includes (a shell forks at
# greater cost than a launcher that spawns).
for sim in true alpharun glider osprey osprey-bare; do
  label="start-up, $sim on an empty application"
  case "$sim" in
    true) why=""; label="start-up, /bin/true (the launch alone)"; cmd=(/bin/true) ;;
    alpharun) why="$(missing target:alpharun target:bench_empty "$alpharun" "$empty")"; cmd=("$alpharun" -q "$empty") ;;
    glider) why="$(missing target:glider target:fx_bench_empty "$glider" "$empty_fx" "$empty")"; cmd=("$glider" -- "$empty_fx" "$empty") ;;
    osprey) why="$(missing target:osprey target:fx_bench_empty "$osprey" "$empty_fx" "$empty")"
            cmd=("$osprey" -- "$empty_fx" "$empty") ;;
    osprey-bare) why="$(missing target:osprey target:fx_bench_empty "$osprey" "$empty_fx" "$empty")"
            label="  the same, no coherence, trivial placement"
            cmd=("$osprey" -sim/coherenceMode none -sim/dynamicPlacement trivial -- "$empty_fx" "$empty") ;;
  esac
  if [ -n "$why" ]; then
    row "$label" "n/a ($why)"
  elif ms=$(startup_ms 30 "${cmd[@]}"); then
    if [ "$sim" = true ]; then
      row "$label" "$ms ms (best of 30)"
    else
      row "$label" "$ms ms (best of 30)" "target < 20 ms: $(meets "$ms" "<" 20)"
    fi
  else
    "${cmd[@]}" >/dev/null 2>"$work/startup.err" </dev/null
    row "$label" "n/a (run fails: $(grep -m1 -v '^$' "$work/startup.err" | cut -c1-50))"
  fi
done

echo
printf '%-46s %-34s %s\n' "benchmark" "result" "remark"
printf '%s\n' "$(printf '%.0s-' {1..110})"
printf '%s\n' "${rows[@]}"
echo "(rates per host CPU second (user + system); start-up is wall time. host: $(nproc) cores,"
echo " load average $(cut -d' ' -f1-3 /proc/loadavg); build: $build)"
