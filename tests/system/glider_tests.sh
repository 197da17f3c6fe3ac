#!/usr/bin/env bash
# glider end to end. Usage: glider_tests.sh CASE (environment from glider.cmake).
set -u
case_name="$1"
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
FAIL_FAST=1  # the first failure ends a case
begin_tests glider "$case_name"

for f in "$GLIDER" "$QEMU_ALPHA" "$KERNEL" "$CALLS" "$FIXTURES/glider_sys_kernel.fx" \
         "$FIXTURES/glider_sys_calls.fx" "$FIXTURES/example_poly.fx" "$EXAMPLES/poly"; do
  need "$f"
done

# glider with the given options on one Fluxion binary and Alpha program.
glide() {  # glide FX EXE [options...]
  local fx="$1" exe="$2"
  shift 2
  run "$GLIDER" "$@" -- "$fx" "$exe"
}

# The program's output under glider equals its output under qemu-alpha, the
# run finishes with status 0 and passes.
same_as_qemu() {  # same_as_qemu FX EXE [options...]
  local fx="$1" exe="$2"
  shift 2
  qemu_run "$exe" >expected || fail "qemu-alpha failed on $exe"
  [ -s expected ] || fail "qemu-alpha printed nothing for $exe"
  glide "$fx" "$exe" "$@"
  expect_rc0 "glider"
  expect_out_file expected "glider"
  expect_passed "glider"
}

# The run executed dataflow code: the function's instructions were counted.
ran_dataflow() {  # ran_dataflow MIN
  local n
  n="$(stat totalInstructionsExecuted)"
  [ -n "$n" ] && [ "$n" -ge "$1" ] || fail "expected at least $1 dataflow instructions, got '$n'"
}

case "$case_name" in
  example)
    same_as_qemu "$FIXTURES/example_poly.fx" "$EXAMPLES/poly"
    # 40 calls of a 22-instruction function.
    expect_stat totalInstructionsExecuted 880 "dataflow count"
    ;;
  run_example)
    bash "$EXAMPLES/run-example.sh" "$BUILD_DIR" >show.txt 2>&1 || { cat show.txt >&2; fail "run-example.sh failed"; }
    "$QEMU_ALPHA" "$EXAMPLES/poly" >expected
    while IFS= read -r line; do grep -qxF -- "$line" show.txt || fail "missing program line '$line'"; done <expected
    for s in totalAlphaInstructionsExecuted totalInstructionsExecuted Cycles; do
      grep -qE "^$s = [0-9]+$" show.txt || fail "no $s line"
    done
    grep -qx "Regression PASSED" show.txt || fail "no verdict"
    ;;
  kernel)
    same_as_qemu "$FIXTURES/glider_sys_kernel.fx" "$KERNEL"
    # 189 calls of 24 instructions.
    expect_stat totalInstructionsExecuted 4536 "dataflow count"
    ;;
  calls)
    same_as_qemu "$FIXTURES/glider_sys_calls.fx" "$CALLS"
    expect_stat totalInstructionsExecuted 11000 "dataflow count"
    ;;
  fkernel)
    # Single precision in dataflow code rounds as the Alpha code does.
    need "$FKERNEL"
    need "$FIXTURES/glider_sys_fkernel.fx"
    same_as_qemu "$FIXTURES/glider_sys_fkernel.fx" "$FKERNEL"
    # 300 calls of 20 instructions.
    expect_stat totalInstructionsExecuted 6000 "dataflow count"
    ;;
  slow_store_buffer)
    same_as_qemu "$FIXTURES/glider_sys_kernel.fx" "$KERNEL"
    fast="$(stat Cycles)"
    same_as_qemu "$FIXTURES/glider_sys_kernel.fx" "$KERNEL" -sim/slowStoreBuffer true
    slow="$(stat Cycles)"
    grep -qx -- "-sim/slowStoreBuffer true" err || fail "option not in SETTINGS"
    # Each call waits for one load reply after the other, one cycle more each.
    [ "$slow" -gt "$fast" ] || fail "slow store buffer took $slow cycles, fast $fast"
    ;;
  two_applications)
    printf '%s x %s kernel\n# a comment line\n%s x %s calls\n' \
      "$FIXTURES/glider_sys_kernel.fx" "$KERNEL" "$FIXTURES/glider_sys_calls.fx" "$CALLS" >apps.txt
    { "$QEMU_ALPHA" "$KERNEL"; "$QEMU_ALPHA" "$CALLS"; } | sort >expected
    "$GLIDER" -sim/applications apps.txt >out 2>err || { tail -n 5 err >&2; fail "glider failed"; }
    sort out | cmp -s expected - || { sort out | diff expected - >&2; fail "outputs differ"; }
    grep -q "Initialized 2 applications." err || fail "no Initialized line"
    grep -qx "Regression PASSED" err || fail "no verdict"
    # Two memory interfaces, one per application.
    [ "$(grep -c '^sim/storeBuffer/MemoryInterface/processingLatencyMedian = 0$' err)" -ge 2 ] || fail "not two memory interfaces"
    ran_dataflow 15536
    ;;
  trace_sent)
    glide "$FIXTURES/glider_sys_calls.fx" "$CALLS" -output/debugFunctionalInterconnect true
    expect_rc0 "glider"
    sent="$(grep -c '^Sent \[' err)"
    [ "$sent" = "$(stat messagesSentCount)" ] || fail "$sent Sent lines, $(stat messagesSentCount) messages"
    [ "$sent" -gt 0 ] || fail "no Sent lines"
    ;;
  trace_cycles)
    glide "$FIXTURES/glider_sys_calls.fx" "$CALLS" -output/debugDomain true
    expect_rc0 "glider"
    grep -qE '^==== Cycle 2 ==== Pending [0-9]+$' err || fail "no cycle 2 line"
    cycles="$(grep -cE '^==== Cycle [0-9]+ ==== Pending [0-9]+$' err)"
    [ "$cycles" -gt 100 ] || fail "only $cycles cycle lines"
    grep -q '^Sent ' err && fail "Sent lines without their switch"
    true
    ;;
  supress_debug)
    glide "$FIXTURES/glider_sys_calls.fx" "$CALLS" -output/debugFunctionalInterconnect true \
      -output/debugDomain true -output/supressDebugAll true
    expect_rc0 "glider"
    grep -qE '^(Sent |==== Cycle )' err && fail "trace lines despite supressDebugAll"
    glide "$FIXTURES/glider_sys_calls.fx" "$CALLS" -output/forceDebugAll true -output/supressDebugAll true
    grep -q '^Sent \[' err || fail "forceDebugAll printed no Sent lines"
    ;;
  print_debug_cycles)
    glide "$FIXTURES/glider_sys_calls.fx" "$CALLS" -output/debugDomain true -sim/printDebugCycles 5-7
    expect_rc0 "glider"
    got="$(grep -E '^==== Cycle ' err | sed -e 's/ ==== Pending.*//' | tr '\n' ' ')"
    [ "$got" = "==== Cycle 5 ==== Cycle 6 ==== Cycle 7 " ] || fail "cycle lines: $got"
    ;;
  start_dumping_trace)
    glide "$FIXTURES/glider_sys_calls.fx" "$CALLS" -sim/startDumpingTraceCycle 10
    expect_rc0 "glider"
    first="$(grep -m 1 -E '^==== Cycle ' err | sed -e 's/ ==== Pending.*//')"
    [ "$first" = "==== Cycle 10" ] || fail "first cycle line: '$first'"
    grep -q '^Sent \[' err || fail "no Sent lines from cycle 10 on"
    ;;
  regression_mode)
    "$QEMU_ALPHA" "$CALLS" >expected
    "$GLIDER" -regressionMode true -output/debugFunctionalInterconnect true -- \
      "$FIXTURES/glider_sys_calls.fx" "$CALLS" >out 2>err || fail "glider failed"
    cmp -s expected out || fail "program output differs"
    [ "$(cat err)" = "Regression PASSED" ] || { head -n 3 err >&2; fail "more than the verdict on standard error"; }
    ;;
  profile)
    glide "$FIXTURES/glider_sys_kernel.fx" "$KERNEL" -sim/profile true -sim/profile/output prof.txt
    expect_rc0 "glider"
    need prof.txt
    banners="$(grep -E '^/\*\*\*\*\*\*\*\*\*\*\*\*\* [A-Za-z]+ \*\*\*\*\*\*\*\*\*\*\*\*\*/$' prof.txt | tr '\n' ' ')"
    [ "$banners" = "$(printf '/************* %s *************/ ' InstrNodes CacheLineNodes OpndArcs MemoryAccessArcs TemporalArcs)" ] \
      || fail "banners: $banners"
    # Every line is a banner or an element line of its section.
    bad="$(grep -vE '^(/\*.*\*/|i-?[0-9]+ : -?[0-9]+|0x[0-9a-f]+ : -?[0-9]+|\(i-?[0-9]+,i-?[0-9]+\) : -?[0-9]+|\(i-?[0-9]+,0x[0-9a-f]+\) : -?[0-9]+)$' prof.txt | head -n 1)"
    [ -z "$bad" ] || fail "bad line '$bad'"
    # 24 instruction nodes; the two loads (ids 10, 11) each fired 189 times.
    [ "$(grep -cE '^i[0-9]+ : ' prof.txt)" = 24 ] || fail "instruction nodes"
    grep -qx "i10 : 189" prof.txt || fail "load firings"
    # Every call loads two words and stores one, all profiled.
    total="$(sed -n '/MemoryAccessArcs/,/TemporalArcs/p' prof.txt | grep -E '^\(' | awk -F' : ' '{s += $2} END {print s}')"
    [ "$total" = 567 ] || fail "memory accesses $total"
    # The operand arc from p (id 0) to the address computation (id 9) carried one token per call.
    grep -qx "(i0,i9) : 189" prof.txt || fail "operand arc weight"
    ;;
  sink_order)
    # Sink lines and the program's own writes, with output to a file: whole
    # lines, in the order in which they were made.
    need "$DOTS"
    need "$FIXTURES/glider_sys_dots.fx"
    qemu_run "$DOTS" >expected || fail "qemu-alpha failed on $DOTS"
    glide "$FIXTURES/glider_sys_dots.fx" "$DOTS"
    expect_rc0 "glider"
    expect_passed "glider"
    expect_dots_in_order "$WORK/out" expected "glider"
    ;;
  *)
    die "unknown case"
    ;;
esac
finish "PASS($case_name)"
