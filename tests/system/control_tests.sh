#!/usr/bin/env bash
# glider runs of the control, steering, tag, wave, indirect-send and debug
# operations. Usage: control_tests.sh CASE (environment from control.cmake).
set -u
case_name="$1"
: "${GLIDER:?}" "${QEMU_ALPHA:?}" "${FIXTURES:?}" "${CONTROL_CALL:?}"
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
begin_tests control "$case_name"
need "$GLIDER"

# native FIXTURE [options...] -- ARGS...: glider on a native-entry program.
native() { run_native "$GLIDER" "$@"; }

case "$case_name" in
  steer)
    # x < 10 goes one way (x + 1000 on register 1), anything else the other.
    native control_steer -regressionMode true -- 3
    expect_rc0 "x=3"
    expect_out "(reg 1) Receives Data <0:0:0>:1003 0x3eb" "x=3"
    expect_passed "x=3"
    native control_steer -regressionMode true -- 30
    expect_rc0 "x=30"
    expect_out "(reg 2) Receives Data <0:0:0>:-970 0xfffffffffffffc36" "x=30"
    expect_passed "x=30"
    ;;
  sum_loop)
    # Iteration k runs in wave k; the sum leaves the loop in wave n.
    native control_sum_loop -regressionMode true -- 10
    expect_rc0 "n=10"
    expect_out "passes Data <0:0:0>:1 0x1
passes Data <0:0:1>:3 0x3
passes Data <0:0:2>:6 0x6
passes Data <0:0:3>:10 0xa
passes Data <0:0:4>:15 0xf
passes Data <0:0:5>:21 0x15
passes Data <0:0:6>:28 0x1c
passes Data <0:0:7>:36 0x24
passes Data <0:0:8>:45 0x2d
passes Data <0:0:9>:55 0x37
(reg 0) Receives Data <0:0:10>:55 0x37
(reg 1) Receives Data <0:0:10>:10 0xa" "n=10"
    expect_passed "n=10"
    native control_sum_loop -regressionMode true -- 0
    expect_rc0 "n=0"
    expect_out "(reg 0) Receives Data <0:0:0>:0 0x0
(reg 1) Receives Data <0:0:0>:0 0x0" "n=0"
    native control_sum_loop -regressionMode true -- 300
    expect_rc0 "n=300"
    [ "$(grep -c '^passes' out)" = 300 ] || fail "n=300: $(grep -c '^passes' out) iterations"
    [ "$(tail -n 2 out)" = "(reg 0) Receives Data <0:0:300>:45150 0xb05e
(reg 1) Receives Data <0:0:300>:300 0x12c" ] || fail "n=300: $(tail -n 2 out)"
    expect_passed "n=300"
    ;;
  tc)
    # Thread 3 offers a + 1000, thread 5 offers a; the take of thread 0 asks
    # for thread b, the take of thread 1 for the other one.
    native control_tc -regressionMode true -- 42 5
    expect_rc0 "b=5"
    expect_out "(reg 7) Receives Data <0:0:0>:42 0x2a
(reg 7) Receives Data <0:1:0>:1042 0x412" "b=5"
    expect_passed "b=5"
    native control_tc -regressionMode true -- 42 3
    expect_rc0 "b=3"
    expect_out "(reg 7) Receives Data <0:0:0>:1042 0x412
(reg 7) Receives Data <0:1:0>:42 0x2a" "b=3"
    expect_passed "b=3"
    ;;
  indirect)
    # is to instruction 10 + 2 (an ir) with its report line; is_pc to the
    # second source of the function at 0x2000.
    native control_indirect -regressionMode true -- 7
    expect_rc0 "indirect"
    expect_out "(reg 4) Receives Data <0:0:0>:7 0x7
(reg 11) Receives Data <0:0:0>:8 0x8
(reg 12) Receives Data <0:0:0>:7 0x7" "indirect"
    expect_passed "indirect"
    ;;
  program_output)
    # add2 runs as dataflow code; its results reach the Alpha side through
    # indirect sends to -255, so the program prints what it prints under
    # qemu-alpha. The dataflow lines (probe, report) of each call come
    # before the line the program prints with its result, in program order.
    need "$CONTROL_CALL"
    need "$FIXTURES/control_call.fx"
    qemu_run "$CONTROL_CALL" >expected || fail "qemu-alpha failed"
    [ "$(cat expected)" = "add2 = 43
again = 143" ] || fail "qemu-alpha printed $(cat expected)"
    run "$GLIDER" -regressionMode true -- "$FIXTURES/control_call.fx" "$CONTROL_CALL"
    expect_rc0 "program_output"
    expect_out "passes Data <0:0:0>:43 0x2b
(reg 0) Receives Data <0:0:0>:43 0x2b
add2 = 43
passes Data <0:0:0>:143 0x8f
(reg 0) Receives Data <0:0:0>:143 0x8f
again = 143" "program_output"
    expect_passed "program_output"
    ;;
  call_pal)
    native control_call_pal -- 5
    expect_rc0 "call_pal"
    expect_out "(reg 1) Receives Data <0:0:0>:5 0x5" "call_pal"
    grep -qE '^WARN\[Trellis/Ops/ControlOps\.cpp:[0-9]+\]:  Syscal 0x83$' err ||
      fail "call_pal: no warning 'Syscal 0x83' on standard error"
    [ "$(grep -c 'Syscal' err)" = 1 ] || fail "call_pal: the warning is not there exactly once"
    # Regression mode silences warnings with the rest of the error channel.
    native control_call_pal -regressionMode true -- 5
    expect_rc0 "call_pal, regression mode"
    expect_out "(reg 1) Receives Data <0:0:0>:5 0x5" "call_pal, regression mode"
    expect_lacks err "Syscal" "call_pal, regression mode"
    ;;
  debug_channels)
    # print and print1 on the out channel (standard error), probe and sink on
    # standard output.
    native control_debug -- 5 -1
    expect_rc0 "debug"
    expect_out "passes Data <0:0:0>:5 0x5
(reg 9) Receives Data <0:0:0>:5 0x5" "debug"
    expect_line err "inst@(lineno=6) arg0=Data <0:0:0>:5 0x5, arg1=Data <0:0:0>:-1 0xffffffffffffffff" "debug"
    grep -qxE 'inst@\(lineno=7\) arg0=Data <0:0:0>:-1 0xffffffffffffffff cycle=[0-9]+' err ||
      fail "debug: no print1 line on standard error"
    expect_passed "debug"
    # In regression mode only the verdict is left on standard error; the
    # sink and probe lines stay.
    native control_debug -regressionMode true -- 5 -1
    expect_rc0 "debug, regression mode"
    expect_out "passes Data <0:0:0>:5 0x5
(reg 9) Receives Data <0:0:0>:5 0x5" "debug, regression mode"
    [ "$(cat err)" = "Regression PASSED" ] || { fail "debug, regression mode: standard error is not just the verdict"; head -5 err >&2; }
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac

finish "PASS($case_name)"
