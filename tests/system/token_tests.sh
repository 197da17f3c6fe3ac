#!/usr/bin/env bash
# glider runs of the token-ordered loads and stores, and osprey refusing
# them. Usage: token_tests.sh CASE (environment from token.cmake).
set -u
case_name="$1"
: "${GLIDER:?}" "${OSPREY:?}" "${FIXTURES:?}"
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
begin_tests token "$case_name"

# glider FIXTURE [options...] -- ARGS...: glider on a native-entry program.
glider() { run_native "$GLIDER" "$@"; }

# The sinks' lines, in any order: the order in which the sinks of one cycle
# fire is not what these tests are about.
expect_lines() {  # expected lines, what
  local got want
  got="$(sort out)"
  want="$(printf '%s\n' "$1" | sort)"
  compare_text "$got" "$want" "$2: unexpected standard output"
}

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
    fast="$(stat Cycles)"
    glider token_chain -sim/slowStoreBuffer true -- 4096 5 -7
    expect_rc0 "slow"
    expect_lines "$chain_lines" "slow"
    expect_passed "slow"
    slow="$(stat Cycles)"
    [ -n "$fast" ] && [ -n "$slow" ] || fail "no Cycles statistic"
    [ "${slow:-0}" -ge $(( ${fast:-0} + 4 )) ] || fail "slow store buffer took $slow cycles, fast $fast"
    ;;
  statistics)
    # Each token operation counts once, under the classes of its opcode.
    glider token_chain -- 4096 5 -7
    expect_rc0 "statistics"
    for s in TOKEN:4 TOKEN_LOAD:2 TOKEN_STORE:2 ALPHA:4 INTEGER:4 LOAD:2 STORE:2 MEMORY:4 ORDERED:0 UNORDERED:0 FLOAT:0; do
      expect_stat "instCount/${s%%:*}" "${s#*:}" "statistics"
    done
    ;;
  alpha_calls)
    # shuffle runs as dataflow code on the program's own memory, four times
    # on overlapping cells; glider prints what qemu-alpha prints.
    : "${QEMU_ALPHA:?}" "${TOKEN_CALLS:?}"
    need "$TOKEN_CALLS"
    need "$FIXTURES/token_calls.fx"
    qemu_run "$TOKEN_CALLS" >expected || fail "qemu-alpha failed on $TOKEN_CALLS"
    [ "$(wc -l <expected)" = 12 ] || fail "qemu-alpha printed $(wc -l <expected) lines"
    run "$GLIDER" -- "$FIXTURES/token_calls.fx" "$TOKEN_CALLS"
    expect_rc0 "alpha calls"
    expect_out_file expected "alpha calls"
    expect_passed "alpha calls"
    # Each call ran its seven token operations as dataflow code.
    expect_stat instCount/TOKEN 28 "alpha calls"
    ;;
  osprey_refuses)
    # osprey has no token opcodes: the first such record ends the run while
    # the program loads, with a message and status 1, and nothing runs.
    # (The interim coherence mode and placement stand until osprey's defaults
    # are built.)
    run_native "$OSPREY" token_chain -sim/coherenceMode none -sim/dynamicPlacement trivial -- 4096 5 -7
    expect_rc 1 "osprey"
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
finish "PASS($case_name)"
