#!/usr/bin/env bash
# Endings under signals, for glider and osprey.
#   signals_tests.sh CASE    runs one case; signals_tests.sh all runs every case.
# TRIALS names the signal_trials program (signal_trials.cpp, which also sizes
# the pipe of a run's standard error), GLIDER and OSPREY the programs, LOOP
# the memory loop's Fluxion binary ("none 20 4096" prints "(reg 20) Receives
# Data <0:0:20>:210"), EMPTY_FX a Fluxion binary without functions,
# READ_STDIN an Alpha program that reads its standard input to the end,
# CALLS one that calls a small function for hours without a system call,
# GDB the debugger.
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

# A fault's signal that another process sends (a watchdog's SIGABRT, a
# user's kill -SEGV) while osprey prints its STATISTICS block is recorded
# like SIGTERM: run from the handler, the ending met the allocator's lock or
# check ("Fatal glibc error: malloc assertion failure", no verdict; a hang
# under the sanitizers).
case_fault_sent_at_statistics() {
  local s
  for s in SIGABRT SIGSEGV; do
    trials "osprey, $s" --trials 60 --signal "$s" --within 20 --after-line STATISTICS: --output "$SINK" \
      -- "$OSPREY" -- "$LOOP" none 20 4096
  done
}

# A signal while a 32x32 machine is built (a time limit's SIGTERM, say).
case_during_setup() {
  trials "osprey 32x32, SIGTERM" --trials 40 --signal SIGTERM --within 300 --after-handlers --output "$SINK" \
    -- "$OSPREY" -sim/rows 32 -sim/cols 32 -- "$LOOP" none 20 4096
}

# A signal while the simulated program waits in a read of a pipe that stays
# silent: the read is interrupted and the run ends at once, in order.
case_blocked_read() {
  local prog
  for prog in "$GLIDER" "$OSPREY"; do
    rm -f fifo "$WORK/out" "$WORK/err"
    mkfifo fifo
    "$prog" -- "$EMPTY_FX" "$READ_STDIN" <fifo >"$WORK/out" 2>"$WORK/err" &
    exec 3>fifo
    # (a moment after the line, the run waits in the read)
    signal_after $! "$WORK/out" '^reading$' 0.3 INT 5 "$(basename "$prog"), blocked in a read"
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
    signal_run INT 0.5 1 '^calling$' "$prog" -- "$EMPTY_FX" "$CALLS"
    expect_rc 1 "$(basename "$prog"): SIGINT while the program calls"
    expect_file <(grep '^Regression' "$WORK/err") "Regression FAILED: SIGINT" \
      "$(basename "$prog"): SIGINT while the program calls"
    expect_contains "$WORK/err" "STATISTICS DONE" "$(basename "$prog"): SIGINT while the program calls prints the statistics"
    expect_lacks "$WORK/out" "sum " "$(basename "$prog"): the program ran to its end after SIGINT"
  done
}

# gdb stops the run where it is about to wait for its standard input (a
# pipe that stays silent), after the last check for a signal, and delivers
# SIGTERM there: the run ends in order at once instead of waiting in the read.
case_signal_before_read() {
  local gdb=${GDB:-gdb} prog name start
  command -v "$gdb" >/dev/null || die "gdb is missing (scripts/install-deps.sh installs it)"
  rm -f fifo
  mkfifo fifo
  exec 3<>fifo  # a writer that never writes, so the read never sees the end
  for prog in "$GLIDER" "$OSPREY"; do
    name=$(basename "$prog")
    start=$SECONDS
    # The wait is a ppoll of descriptor 0, the read a read of it; the run
    # stops at whichever comes first.
    # (The leak check cannot run under a debugger.)
    USER=u ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" timeout -k 5 20 "$gdb" -nx -q -batch -ex 'set breakpoint pending on' \
      -ex 'handle SIGTERM nostop noprint pass' \
      -ex 'break read if $rdi == 0' -ex 'break ppoll if *(int *)$rdi == 0' -ex run -ex delete \
      -ex 'signal SIGTERM' --args "$prog" -- "$EMPTY_FX" "$READ_STDIN" <fifo >gdb.out 2>"$WORK/err"
    grep -Eq '^Breakpoint [12](\.[0-9]+)?, ' gdb.out || fail "$name: the run never stopped before its read"
    expect_file <(grep '^Regression' "$WORK/err") "Regression FAILED: SIGTERM" "$name: SIGTERM before a read"
    grep -q 'exited with code 01' gdb.out || fail "$name: SIGTERM before a read does not end the run with status 1"
    [ $((SECONDS - start)) -le 10 ] || fail "$name: SIGTERM before a read ended the run after $((SECONDS - start)) s"
  done
  exec 3>&-
}

# A FIFO that nobody writes, given as the Fluxion binary or as the Alpha
# executable: the run waits in its open until SIGTERM interrupts it, and
# then ends on the signal, saying nothing about the file.
case_fifo_open() {
  local prog name what
  rm -f fifo
  mkfifo fifo
  for prog in "$GLIDER" "$OSPREY"; do
    name=$(basename "$prog")
    for what in binary executable; do
      if [ "$what" = binary ]; then set -- fifo "$READ_STDIN"; else set -- "$EMPTY_FX" fifo; fi
      USER=u "$prog" -- "$@" >"$WORK/out" 2>"$WORK/err" </dev/null &
      # The settings are out just before the programs are loaded.
      signal_after $! "$WORK/err" '^SETTINGS:' 0.3 TERM 5 "$name, a FIFO as the $what"
      expect_rc 1 "$name, a FIFO as the $what"
      expect_file <(grep '^Regression' "$WORK/err") "Regression FAILED: SIGTERM" "$name, a FIFO as the $what"
      # ("Can't open Fluxion binary ...", "Error reading input file ...", "Error loading ...")
      expect_lacks "$WORK/err" "Can't " "$name, a FIFO as the $what"
      expect_lacks "$WORK/err" "Error " "$name, a FIFO as the $what"
      expect_lacks "$WORK/out" "Error " "$name, a FIFO as the $what"
    done
  done
}

# Standard error is a pipe of one page whose reader stays but never reads (a
# pager that nobody scrolls): the SETTINGS block fills it and the run waits in
# its write. The first SIGTERM is recorded and the write waits on; the second
# ends the run at once (the verdict that the pipe cannot take is given up),
# with status 1.
case_full_stderr() {
  local prog name pid since
  for prog in "$GLIDER" "$OSPREY"; do
    name=$(basename "$prog")
    rm -f errpipe
    mkfifo errpipe
    exec 4<>errpipe  # the reader, which never reads
    USER=u "$TRIALS" --error-pipe-size 4096 -- "$prog" -- "$EMPTY_FX" "$CALLS" >"$WORK/out" 2>errpipe </dev/null &
    pid=$!
    await_pipe_write "$pid" "$name, a full standard error"
    kill -s TERM "$pid"
    sleep 0.5
    since=$(date +%s%N)
    kill -s TERM "$pid"
    await_end "$pid" "$since" 5 "$name: a second SIGTERM on a full standard error did not end the run within 5 s"
    [ "$rc" = 1 ] || fail "$name: two SIGTERMs on a full standard error: exit status $rc, expected 1"
    exec 4>&-
  done
}

# gdb stops the run in its verdict, where standard output is written out, and
# delivers SIGSEGV there (gdb's: sent by another process), then once more
# just after the verdict's text is written: both are only recorded, and the
# run ends after its one verdict with status 1.
case_sent_during_verdict() {
  local gdb=${GDB:-gdb} prog name
  command -v "$gdb" >/dev/null || die "gdb is missing (scripts/install-deps.sh installs it)"
  for prog in "$GLIDER" "$OSPREY"; do
    name=$(basename "$prog")
    # (The leak check cannot run under a debugger.)
    USER=u ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" timeout -k 5 60 "$gdb" -nx -q -batch \
      -ex 'handle SIGSEGV nostop noprint pass' -ex 'break Regression::PrintSuccess' -ex run -ex 'break fflush' \
      -ex continue -ex delete -ex 'break write if $rdi == 2' -ex 'signal SIGSEGV' -ex delete -ex finish \
      -ex 'signal SIGSEGV' --args "$prog" -- "$LOOP" none 20 4096 >gdb.out 2>"$WORK/err" </dev/null
    grep -q '^Value returned is' gdb.out || fail "$name: the run never stopped in the verdict's write"
    expect_file <(grep '^Regression' "$WORK/err") "Regression PASSED" "$name: two SIGSEGVs sent during the verdict"
    grep -q 'exited with code 01' gdb.out || {
      fail "$name: two SIGSEGVs sent during the verdict do not end the run with status 1"
      tail -n 3 gdb.out >&2
    }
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

run_cases "${1:-all}" at_statistics fault_sent_at_statistics during_setup blocked_read during_calls signal_before_read fifo_open \
  full_stderr sent_during_verdict after_verdict
