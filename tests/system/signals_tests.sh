#!/usr/bin/env bash
# Endings under signals, for glider and osprey.
#   signals_tests.sh CASE    runs one case; signals_tests.sh all runs every case.
# TRIALS names the signal_trials program (signal_trials.cpp), GLIDER and
# OSPREY the programs, LOOP the memory loop's Fluxion binary ("none 20 4096"
# prints "(reg 20) Receives Data <0:0:20>:210"), EMPTY_FX a Fluxion binary
# without functions, READ_STDIN an Alpha program that reads its standard
# input to the end, CALLS one that calls a small function for hours without
# a system call, GDB the debugger.
set -u

: "${TRIALS:?TRIALS must name the signal_trials program}"
: "${GLIDER:?GLIDER must name the glider program}"
: "${OSPREY:?OSPREY must name the osprey program}"
: "${LOOP:?LOOP must name the memory loop fixture}"
: "${EMPTY_FX:?EMPTY_FX must name a Fluxion binary without functions}"
: "${READ_STDIN:?READ_STDIN must name the Alpha program that reads its input}"
: "${CALLS:?CALLS must name the Alpha program that calls a function for hours}"

. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
begin_tests signals "${1:-all}"

SINK='(reg 20) Receives Data <0:0:20>:210'

# trials WHAT ARGS...: signal_trials with ARGS; its tally is shown, and a
# failed trial fails the case.
trials() {
  local what=$1
  shift
  need "$TRIALS"
  "$TRIALS" --timeout 30 "$@" >trials.out 2>&1
  local status=$?
  sed "s/^/  $what: /" trials.out
  [ "$status" = 0 ] || fail "$what: a trial ended badly (see above)"
}

# A signal while the run goes on or prints its final STATISTICS block: the
# handler only records it, so the heap is never used from inside the handler
# (a run that ends mid-allocation printed "Fatal glibc error: malloc
# assertion failure", without a verdict, or hung under the sanitizers).
case_at_statistics() {
  trials "osprey, SIGTERM" --trials 60 --signal SIGTERM --within 20 --after-line STATISTICS: --output "$SINK" \
    -- "$OSPREY" -- "$LOOP" none 20 4096
  # glider's run of 20 rounds is over in a millisecond: 2000 take about 30.
  trials "glider, SIGINT" --trials 30 --signal SIGINT --within 40 --after-line STATISTICS: \
    --output '(reg 20) Receives Data <0:0:2000>:2001000' -- "$GLIDER" -- "$LOOP" none 2000 4096
}

# A signal while a 32x32 machine is built (a time limit's SIGTERM, say).
case_during_setup() {
  trials "osprey 32x32, SIGTERM" --trials 40 --signal SIGTERM --within 300 --after-handlers --output "$SINK" \
    -- "$OSPREY" -sim/rows 32 -sim/cols 32 -- "$LOOP" none 20 4096
}

# A signal while the simulated program waits in a read of a pipe that stays
# silent: the read is interrupted and the run ends at once, in order.
case_blocked_read() {
  local prog i
  for prog in "$GLIDER" "$OSPREY"; do
    rm -f fifo "$WORK/out" "$WORK/err"
    mkfifo fifo
    "$prog" -- "$EMPTY_FX" "$READ_STDIN" <fifo >"$WORK/out" 2>"$WORK/err" &
    pid=$!
    exec 3>fifo
    for i in $(seq 200); do
      grep -qs '^reading$' "$WORK/out" && break
      sleep 0.05
    done
    grep -qs '^reading$' "$WORK/out" || fail "$(basename "$prog"): the program did not start reading"
    sleep 0.2  # into the read
    kill -s INT "$pid"
    for i in $(seq 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    if kill -0 "$pid" 2>/dev/null; then
      fail "$(basename "$prog"): SIGINT did not end the run blocked in a read within 5 seconds"
      kill -s KILL "$pid"
    fi
    wait "$pid"
    rc=$?
    exec 3>&-
    expect_rc 1 "$(basename "$prog"): SIGINT in a read"
    expect_file <(grep '^Regression' "$WORK/err") "Regression FAILED: SIGINT" "$(basename "$prog"): SIGINT in a read"
    expect_contains "$WORK/err" "STATISTICS DONE" "$(basename "$prog"): SIGINT in a read prints the statistics"
    expect_lacks "$WORK/out" "read " "$(basename "$prog"): the program went on after SIGINT"
  done
}

# A signal while the Alpha code calls a function at every few instructions
# and makes no system call: the run loop sees it within its block of
# instructions, and the run ends in order at once, not at the program's end.
case_during_calls() {
  local prog
  for prog in "$GLIDER" "$OSPREY"; do
    signal_run INT 0.5 1 calling "$prog" -- "$EMPTY_FX" "$CALLS"
    expect_rc 1 "$(basename "$prog"): SIGINT while the program calls"
    expect_file <(grep '^Regression' "$WORK/err") "Regression FAILED: SIGINT" \
      "$(basename "$prog"): SIGINT while the program calls"
    expect_contains "$WORK/err" "STATISTICS DONE" "$(basename "$prog"): SIGINT while the program calls prints the statistics"
    expect_lacks "$WORK/out" "sum " "$(basename "$prog"): the program ran to its end after SIGINT"
  done
}

# gdb stops the run at exit, after its verdict, and delivers SIGTERM there:
# nothing more is printed (no third STATISTICS block, no second verdict) and
# the run ends with status 1.
case_after_verdict() {
  local gdb=${GDB:-gdb} prog blocks
  command -v "$gdb" >/dev/null || die "gdb is missing (scripts/install-deps.sh installs it)"
  for prog in "$GLIDER" "$OSPREY"; do
    USER=u timeout 120 "$gdb" -nx -q -batch -ex 'break exit' -ex run -ex 'signal SIGTERM' -ex continue \
      --args "$prog" -- "$LOOP" none 20 4096 >gdb.out 2>"$WORK/err" </dev/null
    grep -q '^Breakpoint 1, ' gdb.out || fail "$(basename "$prog"): the run never stopped at exit"
    expect_file <(grep '^Regression' "$WORK/err") "Regression PASSED" "$(basename "$prog"): a signal after the verdict"
    # A block as the run starts and one at its end.
    blocks=$(grep -c '^STATISTICS DONE' "$WORK/err")
    [ "$blocks" = 2 ] || fail "$(basename "$prog"): $blocks STATISTICS blocks after a late signal, expected 2"
    grep -q 'exited with code 01' gdb.out || {
      fail "$(basename "$prog"): a signal after the verdict does not end the run with status 1"
      tail -n 3 gdb.out >&2
    }
  done
}

run_cases "${1:-all}" at_statistics during_setup blocked_read during_calls after_verdict
