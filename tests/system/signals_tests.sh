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
    env --default-signal "$prog" -- "$EMPTY_FX" "$READ_STDIN" <fifo >"$WORK/out" 2>"$WORK/err" &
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

# A signal that the run was started with ignored stays ignored: nohup's
# SIGHUP (a run kept past a logout), `trap ''` before the run, and the SIGINT
# and SIGQUIT of a job that a script starts with & (job control off). Each is
# sent to the run as the call loop (10 million calls) goes on, all the runs at
# once: each goes on to its end, status 0. Started without the ignore, the
# same signal ends the run in order.
case_started_ignored() {
  local prog name how sig label i j
  local -a labels signals launchers
  j=0
  for prog in "$GLIDER" "$OSPREY"; do
    name=$(basename "$prog")
    for how in nohup:HUP trap:INT job:INT job:QUIT; do
      IFS=: read -r how sig <<<"$how"
      j=$((j + 1))
      labels[j]="$name, SIG$sig ignored ($how)"
      signals[j]=$sig
      rm -f "pid.$j" "$WORK/out.$j" "$WORK/err.$j"
      # (The program's own process writes its id: a job's differs from $!.)
      set -- sh -c 'echo $$ >"$0"; exec "$@"' "pid.$j" "$prog" -- "$EMPTY_FX" "$CALLS" 10
      case $how in
        nohup) env --default-signal nohup "$@" >"$WORK/out.$j" 2>"$WORK/err.$j" </dev/null & ;;
        trap) env --default-signal bash -c 'trap "" "$0"; exec "$@"' "$sig" "$@" >"$WORK/out.$j" 2>"$WORK/err.$j" </dev/null & ;;
        job) env --default-signal bash -c '"$@" & wait $!' x "$@" >"$WORK/out.$j" 2>"$WORK/err.$j" </dev/null & ;;
      esac
      launchers[j]=$!
    done
  done
  for j in "${!labels[@]}"; do
    for i in $(seq 400); do
      grep -qsx calling "$WORK/out.$j" && break
      sleep 0.05
    done
    grep -qsx calling "$WORK/out.$j" || fail "${labels[j]}: the program never began"
  done
  sleep 0.1
  for j in "${!labels[@]}"; do
    kill -s "${signals[j]}" "$(cat "pid.$j")" || fail "${labels[j]}: the run had ended before the signal"
  done
  for j in "${!labels[@]}"; do
    label=${labels[j]}
    await_end "${launchers[j]}" "$(date +%s%N)" 120 "$label: the run did not end"
    expect_rc 0 "$label"
    expect_file <(grep '^Regression' "$WORK/err.$j") "Regression PASSED" "$label"
    expect_contains "$WORK/out.$j" "sum " "$label: the program's end"
  done
  for prog in "$GLIDER" "$OSPREY"; do
    for sig in HUP INT; do
      label="$(basename "$prog"), SIG$sig not ignored"
      signal_run "$sig" 0.3 10 '^calling$' "$prog" -- "$EMPTY_FX" "$CALLS" 20
      expect_rc 1 "$label"
      expect_file <(grep '^Regression' "$WORK/err") "Regression FAILED: SIG$sig" "$label"
      expect_contains "$WORK/err" "STATISTICS DONE" "$label: the statistics"
      expect_lacks "$WORK/out" "sum " "$label: the program went on"
    done
  done
}

# gdb stops the run where it is about to wait for its standard input (a
# pipe that stays silent), after the last check for a signal, and delivers
# SIGTERM there: the run ends in order at once instead of waiting in the read.
# The time is bounded from the signal on (gdb's start, and a sanitizer
# build's under gdb, take what a loaded machine gives them).
case_signal_before_read() {
  local gdb=${GDB:-gdb} prog name took
  command -v "$gdb" >/dev/null || die "gdb is missing (scripts/install-deps.sh installs it)"
  rm -f fifo
  mkfifo fifo
  exec 3<>fifo  # a writer that never writes, so the read never sees the end
  for prog in "$GLIDER" "$OSPREY"; do
    name=$(basename "$prog")
    rm -f signalled
    # The wait is a ppoll of descriptor 0, the read a read of it; the run
    # stops at whichever comes first.
    # (The leak check cannot run under a debugger.)
    USER=u ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" timeout -k 5 120 "$gdb" -nx -q -batch -ex 'set breakpoint pending on' \
      -ex 'handle SIGTERM nostop noprint pass' \
      -ex 'break read if $rdi == 0' -ex 'break ppoll if *(int *)$rdi == 0' -ex run -ex delete \
      -ex 'shell date +%s%N >signalled' -ex 'signal SIGTERM' --args "$prog" -- "$EMPTY_FX" "$READ_STDIN" <fifo >gdb.out 2>"$WORK/err"
    grep -Eq '^Breakpoint [12](\.[0-9]+)?, ' gdb.out || fail "$name: the run never stopped before its read"
    expect_file <(grep '^Regression' "$WORK/err") "Regression FAILED: SIGTERM" "$name: SIGTERM before a read"
    grep -q 'exited with code 01' gdb.out || fail "$name: SIGTERM before a read does not end the run with status 1"
    took=$((($(date +%s%N) - $(cat signalled 2>/dev/null || date +%s%N)) / 1000000))
    [ -s signalled ] && [ "$took" -le 10000 ] || fail "$name: SIGTERM before a read ended the run after $took ms"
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
      USER=u env --default-signal "$prog" -- "$@" >"$WORK/out" 2>"$WORK/err" </dev/null &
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

# A time limit: `timeout` sends SIGTERM to the run and then to its process
# group, two signals microseconds apart. They count as one: each run ends in
# order, with the STATISTICS block of its ending and one verdict that names
# SIGTERM, and with timeout's status 124. Ten runs at a time, twenty for
# each program, and five more under a watchdog's `timeout -s ABRT`. A run
# whose program had not begun when its limit came (a slow build on a loaded
# machine: a signal before the handlers exist is not what is tested) is run
# once more, alone, with a longer limit.
case_under_timeout() {
  local prog name batch sig first count j what
  # limited J SIG SECONDS: the call loop under timeout -s SIG SECONDS, its
  # output in out.J and err.J, its status in rc.J.
  limited() {
    USER=u timeout -s "$2" "$3" "$prog" -- "$EMPTY_FX" "$CALLS" >"$WORK/out.$1" 2>"$WORK/err.$1" </dev/null
    echo $? >"$WORK/rc.$1"
  }
  for prog in "$GLIDER" "$OSPREY"; do
    name=$(basename "$prog")
    for batch in "TERM 0 10" "TERM 10 10" "ABRT 20 5"; do
      read -r sig first count <<<"$batch"
      for j in $(seq "$count"); do limited "$j" "$sig" 3 & done
      wait
      for j in $(seq "$count"); do
        grep -qx calling "$WORK/out.$j" || limited "$j" "$sig" 10
        what="$name under timeout -s $sig, run $((first + j))"
        [ "$(cat "$WORK/rc.$j")" = 124 ] || fail "$what: exit status $(cat "$WORK/rc.$j"), expected 124"
        expect_count "$WORK/err.$j" "STATISTICS DONE" 2 "$what"
        expect_file <(grep '^Regression' "$WORK/err.$j") "Regression FAILED: SIG$sig" "$what"
        [ "$(grep -v '^$' "$WORK/err.$j" | tail -n 1)" = "Regression FAILED: SIG$sig" ] ||
          fail "$what: the verdict is not the last line"
      done
    done
  done
}

# Signals close together, sent at a random moment of the run once the
# program has begun: two SIGTERMs back to back, and three signals 20
# microseconds apart. Every run ends in order, its STATISTICS block out, with one whole
# verdict that names the signal it took first.
case_bursts() {
  local prog name
  for prog in "$GLIDER" "$OSPREY"; do
    name=$(basename "$prog")
    trials "$name, two SIGTERMs back to back" --trials 20 --signal SIGTERM,SIGTERM --within 300 --after-output-line calling \
      --statistics --output 'never printed' -- "$prog" -- "$EMPTY_FX" "$CALLS"
    trials "$name, three signals 20 us apart" --trials 20 --signal SIGUSR2,SIGHUP,SIGQUIT --gap-us 20 --within 300 \
      --after-output-line calling --statistics --output 'never printed' -- "$prog" -- "$EMPTY_FX" "$CALLS"
  done
}

# Standard error is a terminal that the user stops (^S), a signal comes (^C
# typed, or SIGALRM sent), then ^Q. The text that had begun goes out whole,
# each text on lines of its own, the verdict last. Stopped while the SETTINGS
# block goes out (4000 bytes in), the run may still be setting up when the
# signal comes: it then ends with the SETTINGS block as a run without the
# signal prints it and no statistics; otherwise, and always once the
# STATISTICS block has begun to show, the run's statistics follow it.
case_stopped_terminal() {
  local prog name when how sig label
  for prog in "$GLIDER" "$OSPREY"; do
    name=$(basename "$prog")
    # (The same command line's block, from a run that ends at once.)
    USER=u "$prog" -- "$EMPTY_FX" "$READ_STDIN" >/dev/null 2>"$WORK/reference" </dev/null
    sed -n '/^SETTINGS:$/,/^STATISTICS:$/p' "$WORK/reference" >"$WORK/settings"
    [ "$(wc -l <"$WORK/settings")" -gt 100 ] || fail "$name: no SETTINGS block in a run to its end"
    for when in 4000 STATISTICS:; do
      for how in "typed SIGINT" "kill SIGALRM"; do
        sig=${how#* }
        label="$name, $sig on a terminal stopped at $when"
        # shellcheck disable=SC2086 # (two words)
        "$TRIALS" --stopped-terminal "$when" $how -- "$prog" -- "$EMPTY_FX" "$CALLS" >"$WORK/shown"
        rc=$?
        [ "$rc" = 1 ] || fail "$label: exit status $rc, expected 1"
        if [ "$when" = STATISTICS: ] || grep -q '^STATISTICS' "$WORK/shown"; then
          sed -n '/^SETTINGS:$/,/^STATISTICS:$/p' "$WORK/shown" | cmp -s - "$WORK/settings" ||
            fail "$label: the SETTINGS block is not whole"
          expect_contains "$WORK/shown" "STATISTICS DONE" "$label"
          [ "$(grep -c 'STATISTICS' "$WORK/shown")" = "$(grep -c '^STATISTICS\( DONE\)\?:\?$' "$WORK/shown")" ] ||
            fail "$label: a STATISTICS line glued to another"
        else
          # (Ended while it set up: the verdict follows the block.)
          sed -n '/^SETTINGS:$/,/^Regression /p' "$WORK/shown" | sed '$d' | cmp -s - <(sed '$d' "$WORK/settings") ||
            fail "$label: the SETTINGS block is not whole"
        fi
        expect_file <(grep 'Regression [FPU]' "$WORK/shown") "Regression FAILED: $sig" "$label"
        [ "$(grep -v '^$' "$WORK/shown" | tail -n 1)" = "Regression FAILED: $sig" ] ||
          fail "$label: the verdict is not the last line"
      done
    done
  done
}

# Standard error is a pipe of one page whose reader stays but never reads (a
# pager that nobody scrolls): the SETTINGS block fills it and the run waits in
# its write. The first SIGTERM is recorded and the write waits on; the second
# bounds what is left: within a second the alarm ends the run (the verdict
# that the pipe cannot take is given up), with status 1.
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
# run ends after its one verdict with status 1. A fault of the run's own
# just after the verdict's text (a raise that gdb calls there) ends it too,
# without a second verdict.
case_sent_during_verdict() {
  local gdb=${GDB:-gdb} prog name how
  command -v "$gdb" >/dev/null || die "gdb is missing (scripts/install-deps.sh installs it)"
  for prog in "$GLIDER" "$OSPREY"; do
    name=$(basename "$prog")
    for how in sent own; do
      if [ "$how" = sent ]; then
        set -- -ex 'break fflush' -ex continue -ex delete -ex 'break write if $rdi == 2' -ex 'signal SIGSEGV' \
          -ex delete -ex finish -ex 'signal SIGSEGV'
      else
        set -- -ex 'break write if $rdi == 2' -ex continue -ex delete -ex finish -ex 'call (int)raise(11)' -ex continue
      fi
      # (The leak check cannot run under a debugger.)
      USER=u ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" timeout -k 5 60 "$gdb" -nx -q -batch \
        -ex 'handle SIGSEGV nostop noprint pass' -ex 'break Regression::PrintSuccess' -ex run "$@" \
        --args "$prog" -- "$LOOP" none 20 4096 >gdb.out 2>"$WORK/err" </dev/null
      grep -q '^Value returned is' gdb.out || fail "$name: the run never stopped in the verdict's write ($how)"
      expect_file <(grep '^Regression' "$WORK/err") "Regression PASSED" "$name: SIGSEGVs during the verdict ($how)"
      grep -q 'exited with code 01' gdb.out || {
        fail "$name: SIGSEGVs during the verdict ($how) do not end the run with status 1"
        tail -n 3 gdb.out >&2
      }
    done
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

run_cases "${1:-all}" at_statistics fault_sent_at_statistics during_setup blocked_read during_calls started_ignored \
  signal_before_read fifo_open under_timeout bursts stopped_terminal full_stderr sent_during_verdict after_verdict
