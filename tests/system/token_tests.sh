#!/usr/bin/env bash
# glider runs of the token-ordered loads and stores, and osprey refusing
# them. Usage: token_tests.sh CASE (environment from token.cmake).
set -u
case_name="$1"
: "${GLIDER:?}" "${OSPREY:?}" "${FIXTURES:?}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2

failures=0
fail() { echo "FAIL($case_name): $*" >&2; failures=$((failures + 1)); }
need() { [ -e "$1" ] || { echo "FAIL($case_name): missing $1 (not built?)" >&2; exit 1; }; }

# run PROGRAM FIXTURE [options...] -- ARGS...: a native-entry program (the
# second word is not read); stdout in out, stderr in err, status in rc.
run() {
  local prog="$1" fx="$FIXTURES/$2.fx"
  shift 2
  need "$prog"
  need "$fx"
  local opts=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do opts+=("$1"); shift; done
  shift
  "$prog" "${opts[@]}" -- "$fx" none "$@" >out 2>err </dev/null
  rc=$?
}
glider() { run "$GLIDER" "$@"; }

expect_rc0() { [ "$rc" = 0 ] || { fail "$1: exit status $rc"; tail -n 5 err >&2; }; }
expect_passed() { grep -qx "Regression PASSED" err || fail "$1: no PASSED verdict"; }
# The sinks' lines, in any order: the order in which the sinks of one cycle
# fire is not what these tests are about.
expect_lines() {  # expected lines, what
  local got want
  got="$(sort out)"
  want="$(printf '%s\n' "$1" | sort)"
  [ "$got" = "$want" ] || { fail "$2: unexpected standard output"; diff <(echo "$want") <(echo "$got") >&2; }
}
stat() { grep -E "^sim/$2 = " "$1" | tail -n 1 | sed -e 's/^.* = //'; }

# The chain of token_chain.fxs on address 4096 with x = 5, y = -7.
chain_lines="(reg 1) Receives Data <0:0:0>:5 0x5
(reg 2) Receives Data <0:0:0>:-7 0xfffffffffffffff9
(reg 3) Receives Data <0:0:0>:5 0x5
(reg 4) Receives Data <0:0:0>:-7 0xfffffffffffffff9"

case "$case_name" in
  chain)
    # Program order: the first load reads x, the second y; the stores'
    # acknowledgements carry what they wrote.
    glider token_chain -regressionMode true -- 4096 5 -7
    expect_rc0 "chain"
    expect_lines "$chain_lines" "chain"
    expect_passed "chain"
    ;;
  chain_reordered)
    # The same operations with the chain s2 -> l1 -> s1 -> l2: the loads
    # trade their values.
    glider token_chain_reordered -regressionMode true -- 4096 5 -7
    expect_rc0 "reordered"
    expect_lines "(reg 1) Receives Data <0:0:0>:-7 0xfffffffffffffff9
(reg 2) Receives Data <0:0:0>:5 0x5
(reg 3) Receives Data <0:0:0>:5 0x5
(reg 4) Receives Data <0:0:0>:-7 0xfffffffffffffff9" "reordered"
    expect_passed "reordered"
    ;;
  load_first)
    # Ordered before the store, the load reads memory never written.
    glider token_load_first -regressionMode true -- 8192 99
    expect_rc0 "load first"
    expect_lines "(reg 1) Receives Data <0:0:0>:0 0x0
(reg 2) Receives Data <0:0:0>:99 0x63" "load first"
    expect_passed "load first"
    ;;
  widths)
    # v = -2 at 4096, then byte 1 = 0x55 and halfword 1 = 0x1234; the
    # upper longword becomes v's low longword, read in the next wave.
    glider token_widths -regressionMode true -- 4096 -2
    expect_rc0 "widths"
    expect_lines "(reg 1) Receives Data <0:0:0>:-3989547522 0xffffffff123455fe
(reg 2) Receives Data <0:0:0>:85 0x55
(reg 3) Receives Data <0:0:0>:4660 0x1234
(reg 4) Receives Data <0:0:0>:-1 0xffffffffffffffff
(reg 5) Receives Data <0:0:1>:4294967294 0xfffffffe
(reg 6) Receives Data <0:0:1>:-8284514818 0xfffffffe123455fe" "widths"
    expect_passed "widths"
    ;;
  slow_store_buffer)
    # One cycle more per memory operation, the same results.
    glider token_chain -- 4096 5 -7
    expect_rc0 "fast"
    expect_lines "$chain_lines" "fast"
    fast="$(stat err Cycles)"
    glider token_chain -sim/slowStoreBuffer true -- 4096 5 -7
    expect_rc0 "slow"
    expect_lines "$chain_lines" "slow"
    expect_passed "slow"
    slow="$(stat err Cycles)"
    [ -n "$fast" ] && [ -n "$slow" ] || fail "no Cycles statistic"
    [ "${slow:-0}" -ge $(( ${fast:-0} + 4 )) ] || fail "slow store buffer took $slow cycles, fast $fast"
    ;;
  statistics)
    # Each token operation counts once, under the classes of its opcode.
    glider token_chain -- 4096 5 -7
    expect_rc0 "statistics"
    for s in TOKEN:4 TOKEN_LOAD:2 TOKEN_STORE:2 ALPHA:4 INTEGER:4 LOAD:2 STORE:2 MEMORY:4 ORDERED:0 UNORDERED:0 FLOAT:0; do
      got="$(stat err "instCount/${s%%:*}")"
      [ "$got" = "${s#*:}" ] || fail "instCount/${s%%:*} is '$got', expected ${s#*:}"
    done
    ;;
  alpha_calls)
    # shuffle runs as dataflow code on the program's own memory, four times
    # on overlapping cells; glider prints what qemu-alpha prints.
    : "${QEMU_ALPHA:?}" "${TOKEN_CALLS:?}"
    need "$TOKEN_CALLS"
    need "$FIXTURES/token_calls.fx"
    "$QEMU_ALPHA" "$TOKEN_CALLS" >expected 2>/dev/null || fail "qemu-alpha failed on $TOKEN_CALLS"
    [ "$(wc -l <expected)" = 12 ] || fail "qemu-alpha printed $(wc -l <expected) lines"
    "$GLIDER" -- "$FIXTURES/token_calls.fx" "$TOKEN_CALLS" >out 2>err </dev/null
    rc=$?
    expect_rc0 "alpha calls"
    cmp -s expected out || { fail "output differs from qemu-alpha"; diff expected out >&2; }
    expect_passed "alpha calls"
    # Each call ran its seven token operations as dataflow code.
    got="$(stat err instCount/TOKEN)"
    [ "$got" = 28 ] || fail "instCount/TOKEN is '$got', expected 28"
    ;;
  osprey_refuses)
    # osprey has no token opcodes: the first such record ends the run while
    # the program loads, with a message and status 1, and nothing runs.
    run "$OSPREY" token_chain -- 4096 5 -7
    [ "$rc" = 1 ] || fail "osprey exited with $rc"
    grep -qF "has opcode 649, which is not an opcode of this program (0..644)" err ||
      { fail "no message about opcode 649"; tail -n 5 err >&2; }
    [ ! -s out ] || fail "osprey printed on standard output"
    grep -qx "Regression PASSED" err && fail "osprey passed"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
[ "$failures" = 0 ]
