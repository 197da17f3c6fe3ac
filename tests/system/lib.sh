# Helpers shared by the system-test scripts; sourced, never run:
#   . "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# A script calls begin_tests first; every run then leaves the program's
# standard output in $WORK/out, its error output in $WORK/err and its exit
# status in $rc, and the expect_* checks count their failures in $failures.

# begin_tests NAME CASE: a fresh work folder $WORK (removed on exit) becomes
# the current folder; CASE names the case in failure messages.
begin_tests() {
  CASE=$2
  failures=0
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/$1-tests.XXXXXX") || exit 2
  trap 'rm -rf "$WORK"' EXIT
  cd "$WORK" || exit 2
}

# fail MESSAGE: one failure more; with FAIL_FAST set the script ends at once.
fail() {
  echo "FAIL${CASE:+($CASE)}: $*" >&2
  failures=$((failures + 1))
  [ -z "${FAIL_FAST:-}" ] || exit 1
}

# die MESSAGE: a failure that ends the script (a missing input, say).
die() {
  FAIL_FAST=1 fail "$@"
  exit 1
}

need() { [ -e "$1" ] || die "missing $1 (not built?)"; }

# finish [TEXT]: status 1 after any failure, else TEXT (default "ok").
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)" >&2
    exit 1
  fi
  echo "${1:-ok}"
}

# run_cases CASE CASES...: case_CASE, or with CASE "all" every one of CASES;
# then finish.
run_cases() {
  local want=$1 c
  shift
  if [ "$want" = all ]; then
    for c in "$@"; do "case_$c"; done
  else
    "case_$want"
  fi
  finish
}

# run PROGRAM ARGS...: stdout in $WORK/out, stderr in $WORK/err, status in
# $rc.
run() {
  "$@" >"$WORK/out" 2>"$WORK/err" </dev/null
  rc=$?
}

# run_limited KB PROGRAM ARGS...: run, under a limit of KB kilobytes of
# address space.
run_limited() {
  local kb=$1
  shift
  run bash -c 'ulimit -v "$0" && exec "$@"' "$kb" "$@"
}

# run_native PROGRAM FIXTURE [options...] -- ARGS...: PROGRAM on the
# native-entry program $FIXTURES/FIXTURE.fx (the word after it is not read).
run_native() {
  local prog=$1 fx="$FIXTURES/$2.fx"
  shift 2
  need "$prog"
  need "$fx"
  local opts=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do opts+=("$1"); shift; done
  shift
  run "$prog" "${opts[@]}" -- "$fx" none "$@"
}

# signal_after PID FILE LINE DELAY SIGNAL LIMIT WHAT: once FILE holds a line
# that matches the pattern LINE (waited for 10 seconds at most), and DELAY
# seconds later, sends SIGNAL to the run PID and gives it LIMIT seconds to
# end, as await_end does.
signal_after() {
  local pid=$1 file=$2 line=$3 delay=$4 sig=$5 limit=$6 what=$7 i sent
  for i in $(seq 200); do
    grep -qs -- "$line" "$file" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  grep -qs -- "$line" "$file" || fail "$what: no line $line came"
  sleep "$delay"
  sent=$(date +%s%N)
  kill -s "$sig" "$pid" 2>/dev/null
  await_end "$pid" "$sent" "$limit" "$what: SIG$sig did not end the run within $limit s"
}

# await_end PID SINCE LIMIT MESSAGE: gives the run PID until LIMIT seconds
# after SINCE (date +%s%N) to end: a failure MESSAGE, and SIGKILL, when it
# does not. $rc is its status, $ended_ms the milliseconds from SINCE to its
# end.
await_end() {
  local pid=$1 since=$2 limit=$3 message=$4 now
  while kill -0 "$pid" 2>/dev/null; do
    now=$(date +%s%N)
    if [ $(((now - since) / 1000000)) -ge $((limit * 1000)) ]; then
      fail "$message"
      kill -s KILL "$pid"
      break
    fi
    sleep 0.01
  done
  wait "$pid"
  rc=$?
  ended_ms=$((($(date +%s%N) - since) / 1000000))
}

# await_pipe_write PID WHAT: waits (10 seconds at most) until the run PID
# waits in a write to a pipe; a failure of WHAT when it never does.
await_pipe_write() {
  local i
  for i in $(seq 200); do
    grep -qs pipe_write "/proc/$1/wchan" && return
    sleep 0.05
  done
  fail "$2: the run never waited in a write to a pipe"
}

# signal_run SIGNAL DELAY LIMIT LINE PROGRAM ARGS...: PROGRAM ARGS in the
# background (standard input from /dev/null, output in $WORK/out and
# $WORK/err), sent SIGNAL DELAY seconds after its standard output first
# holds a line that matches LINE, as signal_after does.
signal_run() {
  local sig=$1 delay=$2 limit=$3 line=$4
  shift 4
  need "$1"
  rm -f "$WORK/out" "$WORK/err"
  # (A shell without job control starts a command with & with SIGINT and
  # SIGQUIT ignored, which the run would keep: every run that a test signals
  # starts with its signals at their default.)
  env --default-signal "$@" >"$WORK/out" 2>"$WORK/err" </dev/null &
  signal_after $! "$WORK/out" "$line" "$delay" "$sig" "$limit" "$(basename "$1")"
}

# qemu_run EXE ARGS...: the Alpha program under qemu-alpha, its error output dropped.
qemu_run() {
  "${QEMU_ALPHA:-qemu-alpha}" "$@" 2>/dev/null
}

# Host facts that may appear in output are masked before comparison.
mask() {
  sed -e "s#$WORK#<WORK>#g" \
      -e "s#${USER:-<nouser>}#<USER>#g" \
      -e "s#$(hostname)#<HOST>#g" \
      -e 's#\(Seconds = \)[0-9]*#\1<TIME>#' \
      -e 's#^\(CRASH\[[^:]*:\)[0-9]*\]#\1<LINE>]#'
}

# compare_text GOT EXPECTED MESSAGE: a failure with the difference unless equal.
compare_text() {
  [ "$1" = "$2" ] || {
    fail "$3"
    diff <(echo "$2") <(echo "$1") | head -20 >&2
  }
}

expect_rc() {  # expected status, what
  [ "$rc" = "$1" ] || {
    tail -n 5 "$WORK/err" >&2
    fail "$2: exit status $rc, expected $1"
  }
}
expect_rc0() { expect_rc 0 "$1"; }  # what

expect_same() {  # file, expected text, what
  compare_text "$(cat "$1")" "$2" "$3: unexpected text in $(basename "$1")"
}

expect_file() {  # file, expected text after masking, what
  compare_text "$(mask <"$1")" "$2" "$3: unexpected text in $(basename "$1")"
}

expect_out() {  # expected standard output, what
  expect_same "$WORK/out" "$1" "$2"
}

expect_out_file() {  # file of the expected standard output, what
  cmp -s "$1" "$WORK/out" || {
    fail "$2: output differs from $(basename "$1")"
    diff "$1" "$WORK/out" | head -20 >&2
  }
}

expect_contains() {  # file, fixed text, what
  grep -qF -- "$2" "$1" || fail "$3: '$2' missing from $(basename "$1")"
}

expect_lacks() {  # file, fixed text, what
  ! grep -qF -- "$2" "$1" || fail "$3: '$2' present in $(basename "$1")"
}

expect_line() {  # file, whole line, what
  grep -qxF -- "$2" "$1" || fail "$3: line '$2' missing from $(basename "$1")"
}

expect_passed() { expect_line "$WORK/err" "Regression PASSED" "$1"; }  # what

expect_count() {  # file, fixed text, count, what
  local n
  n=$(grep -cF -- "$2" "$1")
  [ "$n" = "$3" ] || fail "$4: '$2' appears $n times, expected $3"
}

# expect_dots_in_order FILE QEMU_OUT WHAT: FILE is the output of the dot
# product program (tests/system/glider/dots.c): the sink line of each of
# its 200 calls, in call order, and its own lines (QEMU_OUT, in order), each
# right after the sink line of the sum it prints; every line whole.
expect_dots_in_order() {
  local bad
  grep -v '^(reg 7) Receives ' "$1" | cmp -s "$2" - || fail "$3: the program's own lines differ from qemu-alpha's"
  bad=$(awk '
    /^\(reg 7\) Receives Data <0:0:[0-9]+>:-?[0-9]+ 0x[0-9a-f]+$/ {
      split($5, t, /[<>:]/)
      if (t[4] != calls) { print NR ": call " t[4] " where " calls " was due"; exit }
      sum = t[6]; calls++; next
    }
    /^dot\[0\.\.[0-9]+\] = -?[0-9]+$/ {
      if (calls % 50 != 0 || $1 != "dot[0.." calls - 1 "]" || $3 != sum) { print NR ": " $0 " after " calls " calls"; exit }
      next
    }
    /^dot = -?[0-9]+$/ { if (calls != 200 || $3 != sum) { print NR ": " $0; exit } next }
    { print NR ": " $0; exit }
    END { if (calls != 200) print "only " calls " sink lines" }' "$1")
  [ -z "$bad" ] || fail "$3: line $bad"
}

# stat NAME [FILE]: the last value of statistic sim/NAME in FILE (default
# $WORK/err), that is the final STATISTICS block's.
stat() {
  grep -E "^sim/$1 = " "${2:-$WORK/err}" | tail -n 1 | sed -e 's/^[^=]*= //'
}

expect_stat() {  # name, value, what
  local got
  got=$(stat "$1")
  [ "$got" = "$2" ] || fail "$3: sim/$1 is '$got', expected '$2'"
}

# replay_round_trip WHAT N ARGS...: the first N words of ARGS are the
# command (the simulator, or faketime and its clock before it); a run of
# ARGS, then one of the command with "-rerun" of the first run's error
# output and the words of ARGS from "--" on. The replay is accepted (status
# 0, no "Illegal options"), and it gives the same option lines between
# "SETTINGS:" and the first "STATISTICS:", the same text from there on (the
# STATISTICS blocks, status lines and verdict; host times, the host's
# time-stamp samples and the command line masked) and the same standard
# output. The two error outputs stay in first.txt and second.txt, their
# standard outputs in first.out and second.out.
replay_round_trip() {
  local what=$1 n=$2 f
  shift 2
  local cmd=("${@:1:$n}") rest=("${@:$((n + 1))}") words=() i
  for i in "${!rest[@]}"; do
    [ "${rest[$i]}" = "--" ] && { words=("${rest[@]:$i}"); break; }
  done
  run "$@"
  expect_rc0 "$what: the first run"
  cp "$WORK/err" first.txt
  cp "$WORK/out" first.out
  run "${cmd[@]}" -rerun first.txt "${words[@]}"
  expect_rc0 "$what: the replay"
  expect_lacks "$WORK/err" "Illegal options:" "$what: the replay"
  cp "$WORK/err" second.txt
  cp "$WORK/out" second.out
  for f in first second; do
    sed -n '/^SETTINGS:$/,/^STATISTICS:$/p' $f.txt | grep -E -- '^-[A-Za-z]' >$f.settings
    sed -n '/^STATISTICS:$/,$p' $f.txt |
      grep -v -i -e 'seconds = ' -e '^sim/commandLine = ' -e 'hostCycles' -e '::cyclesHandling' |
      sed -e 's/; [0-9]* seconds;/; <TIME> seconds;/' >$f.stats
  done
  for f in settings stats out; do
    cmp -s first.$f second.$f || {
      fail "$what: the replay does not reproduce the $f"
      diff first.$f second.$f | head >&2
    }
  done
}
