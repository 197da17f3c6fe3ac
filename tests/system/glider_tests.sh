#!/usr/bin/env bash
# glider end to end. Usage: glider_tests.sh CASE (environment from glider.cmake).
set -u
case_name="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAIL($case_name): $*" >&2; exit 1; }
need() { [ -e "$1" ] || fail "missing $1"; }
for f in "$GLIDER" "$QEMU_ALPHA" "$KERNEL" "$CALLS" "$FIXTURES/glider_sys_kernel.fx" \
         "$FIXTURES/glider_sys_calls.fx" "$FIXTURES/example_poly.fx" "$EXAMPLES/poly"; do
  need "$f"
done

# glider with the given options on one Fluxion binary and Alpha program.
run() {  # run OUT ERR FX EXE [options...]
  local out="$1" err="$2" fx="$3" exe="$4"
  shift 4
  "$GLIDER" "$@" -- "$fx" "$exe" >"$out" 2>"$err"
  echo $? >"$out.status"
}
status_of() { cat "$1.status"; }
stat() { grep -E "^sim/$2 = " "$1" | tail -n 1 | sed -e 's/^.* = //'; }

# The program's output under glider equals its output under qemu-alpha, the
# run finishes with status 0 and passes.
same_as_qemu() {  # same_as_qemu FX EXE [options...]
  local fx="$1" exe="$2"
  shift 2
  "$QEMU_ALPHA" "$exe" >expected.txt 2>/dev/null || fail "qemu-alpha failed on $exe"
  [ -s expected.txt ] || fail "qemu-alpha printed nothing for $exe"
  run out.txt err.txt "$fx" "$exe" "$@"
  [ "$(status_of out.txt)" = 0 ] || { tail -n 5 err.txt >&2; fail "glider exited with $(status_of out.txt)"; }
  cmp -s expected.txt out.txt || { diff expected.txt out.txt >&2; fail "output differs from qemu-alpha"; }
  grep -qx "Regression PASSED" err.txt || fail "no PASSED verdict"
}

# The run executed dataflow code: the function's instructions were counted.
ran_dataflow() {  # ran_dataflow ERR MIN
  local n
  n="$(stat "$1" totalInstructionsExecuted)"
  [ -n "$n" ] && [ "$n" -ge "$2" ] || fail "expected at least $2 dataflow instructions, got '$n'"
}

case "$case_name" in
  example)
    same_as_qemu "$FIXTURES/example_poly.fx" "$EXAMPLES/poly"
    # 40 calls of a 22-instruction function.
    [ "$(stat err.txt totalInstructionsExecuted)" = 880 ] || fail "dataflow count $(stat err.txt totalInstructionsExecuted)"
    ;;
  run_example)
    bash "$EXAMPLES/run-example.sh" "$BUILD_DIR" >show.txt 2>&1 || { cat show.txt >&2; fail "run-example.sh failed"; }
    "$QEMU_ALPHA" "$EXAMPLES/poly" >expected.txt
    while IFS= read -r line; do grep -qxF -- "$line" show.txt || fail "missing program line '$line'"; done <expected.txt
    for s in totalAlphaInstructionsExecuted totalInstructionsExecuted Cycles; do
      grep -qE "^$s = [0-9]+$" show.txt || fail "no $s line"
    done
    grep -qx "Regression PASSED" show.txt || fail "no verdict"
    ;;
  kernel)
    same_as_qemu "$FIXTURES/glider_sys_kernel.fx" "$KERNEL"
    # 189 calls of 24 instructions.
    [ "$(stat err.txt totalInstructionsExecuted)" = 4536 ] || fail "dataflow count $(stat err.txt totalInstructionsExecuted)"
    ;;
  calls)
    same_as_qemu "$FIXTURES/glider_sys_calls.fx" "$CALLS"
    [ "$(stat err.txt totalInstructionsExecuted)" = 11000 ] || fail "dataflow count $(stat err.txt totalInstructionsExecuted)"
    ;;
  slow_store_buffer)
    same_as_qemu "$FIXTURES/glider_sys_kernel.fx" "$KERNEL"
    fast="$(stat err.txt Cycles)"
    same_as_qemu "$FIXTURES/glider_sys_kernel.fx" "$KERNEL" -sim/slowStoreBuffer true
    slow="$(stat err.txt Cycles)"
    grep -qx -- "-sim/slowStoreBuffer true" err.txt || fail "option not in SETTINGS"
    # Each call waits for one load reply after the other, one cycle more each.
    [ "$slow" -gt "$fast" ] || fail "slow store buffer took $slow cycles, fast $fast"
    ;;
  two_applications)
    printf '%s x %s kernel\n# a comment line\n%s x %s calls\n' \
      "$FIXTURES/glider_sys_kernel.fx" "$KERNEL" "$FIXTURES/glider_sys_calls.fx" "$CALLS" >apps.txt
    { "$QEMU_ALPHA" "$KERNEL"; "$QEMU_ALPHA" "$CALLS"; } | sort >expected.txt
    "$GLIDER" -sim/applications apps.txt >out.txt 2>err.txt || { tail -n 5 err.txt >&2; fail "glider failed"; }
    sort out.txt | cmp -s expected.txt - || { sort out.txt | diff expected.txt - >&2; fail "outputs differ"; }
    grep -q "Initialized 2 applications." err.txt || fail "no Initialized line"
    grep -qx "Regression PASSED" err.txt || fail "no verdict"
    # Two memory interfaces, one per application.
    [ "$(grep -c '^sim/storeBuffer/MemoryInterface/processingLatencyMedian = 0$' err.txt)" -ge 2 ] || fail "not two memory interfaces"
    ran_dataflow err.txt 15536
    ;;
  trace_sent)
    run out.txt err.txt "$FIXTURES/glider_sys_calls.fx" "$CALLS" -output/debugFunctionalInterconnect true
    [ "$(status_of out.txt)" = 0 ] || fail "status $(status_of out.txt)"
    sent="$(grep -c '^Sent \[' err.txt)"
    [ "$sent" = "$(stat err.txt messagesSentCount)" ] || fail "$sent Sent lines, $(stat err.txt messagesSentCount) messages"
    [ "$sent" -gt 0 ] || fail "no Sent lines"
    ;;
  trace_cycles)
    run out.txt err.txt "$FIXTURES/glider_sys_calls.fx" "$CALLS" -output/debugDomain true
    [ "$(status_of out.txt)" = 0 ] || fail "status $(status_of out.txt)"
    grep -qE '^==== Cycle 2 ==== Pending [0-9]+$' err.txt || fail "no cycle 2 line"
    cycles="$(grep -cE '^==== Cycle [0-9]+ ==== Pending [0-9]+$' err.txt)"
    [ "$cycles" -gt 100 ] || fail "only $cycles cycle lines"
    grep -q '^Sent ' err.txt && fail "Sent lines without their switch"
    true
    ;;
  supress_debug)
    run out.txt err.txt "$FIXTURES/glider_sys_calls.fx" "$CALLS" -output/debugFunctionalInterconnect true \
      -output/debugDomain true -output/supressDebugAll true
    [ "$(status_of out.txt)" = 0 ] || fail "status $(status_of out.txt)"
    grep -qE '^(Sent |==== Cycle )' err.txt && fail "trace lines despite supressDebugAll"
    run out.txt err.txt "$FIXTURES/glider_sys_calls.fx" "$CALLS" -output/forceDebugAll true -output/supressDebugAll true
    grep -q '^Sent \[' err.txt || fail "forceDebugAll printed no Sent lines"
    ;;
  print_debug_cycles)
    run out.txt err.txt "$FIXTURES/glider_sys_calls.fx" "$CALLS" -output/debugDomain true -sim/printDebugCycles 5-7
    [ "$(status_of out.txt)" = 0 ] || fail "status $(status_of out.txt)"
    got="$(grep -E '^==== Cycle ' err.txt | sed -e 's/ ==== Pending.*//' | tr '\n' ' ')"
    [ "$got" = "==== Cycle 5 ==== Cycle 6 ==== Cycle 7 " ] || fail "cycle lines: $got"
    ;;
  start_dumping_trace)
    run out.txt err.txt "$FIXTURES/glider_sys_calls.fx" "$CALLS" -sim/startDumpingTraceCycle 10
    [ "$(status_of out.txt)" = 0 ] || fail "status $(status_of out.txt)"
    first="$(grep -m 1 -E '^==== Cycle ' err.txt | sed -e 's/ ==== Pending.*//')"
    [ "$first" = "==== Cycle 10" ] || fail "first cycle line: '$first'"
    grep -q '^Sent \[' err.txt || fail "no Sent lines from cycle 10 on"
    ;;
  regression_mode)
    "$QEMU_ALPHA" "$CALLS" >expected.txt
    "$GLIDER" -regressionMode true -output/debugFunctionalInterconnect true -- \
      "$FIXTURES/glider_sys_calls.fx" "$CALLS" >out.txt 2>err.txt || fail "glider failed"
    cmp -s expected.txt out.txt || fail "program output differs"
    [ "$(cat err.txt)" = "Regression PASSED" ] || { head -n 3 err.txt >&2; fail "more than the verdict on standard error"; }
    ;;
  profile)
    run out.txt err.txt "$FIXTURES/glider_sys_kernel.fx" "$KERNEL" -sim/profile true -sim/profile/output prof.txt
    [ "$(status_of out.txt)" = 0 ] || { tail -n 5 err.txt >&2; fail "status $(status_of out.txt)"; }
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
  *)
    fail "unknown case"
    ;;
esac
echo "PASS($case_name)"
