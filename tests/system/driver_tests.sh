#!/usr/bin/env bash
# Black-box tests of the simulator driver through glider.
#   driver_tests.sh CASE    runs one case; driver_tests.sh all runs every case.
# GLIDER names the program, FIXTURES the folder of the assembled Fluxion
# binaries (driver_*.fx) and CALLS the Alpha test program (tests/Driver/calls.c);
# OSPREY and LONGJMP (tests/alpha/longjmp.c) serve the longjmp case, which
# runs both simulators.
set -u

: "${GLIDER:?GLIDER must name the glider program}"
: "${OSPREY:?OSPREY must name the osprey program}"
: "${FIXTURES:?FIXTURES must name the folder of the Fluxion fixtures}"
: "${CALLS:?CALLS must name the Alpha test program}"
: "${LONGJMP:?LONGJMP must name the longjmp test program}"
EMPTY_FX=$FIXTURES/driver_sys_empty.fx
for f in "$EMPTY_FX" "$FIXTURES/driver_native.fx" "$FIXTURES/driver_calls.fx" "$FIXTURES/driver_stubcall.fx" \
  "$FIXTURES/driver_sys_unreleased.fx" "$FIXTURES/driver_sys_bad_consumer_port.fx" \
  "$FIXTURES/driver_sys_bad_producer_port.fx" "$CALLS" "$LONGJMP"; do
  [ -f "$f" ] || { echo "FAIL: $f is missing (not built?)"; exit 1; }
done
command -v qemu-alpha >/dev/null || { echo "FAIL: qemu-alpha is missing"; exit 1; }

. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
begin_tests driver "${1:-all}"

oracle() {  # args of the calls program
  qemu_run "$CALLS" "$@"
}

case_alpha_program() {
  run "$GLIDER" -- "$EMPTY_FX" "$CALLS"
  expect_rc 0 "a program all in Alpha code"
  expect_same "$WORK/out" "$(oracle)" "a program all in Alpha code"
  # The statistics before the first cycle and at the end, with the counts
  # per instruction class.
  expect_count "$WORK/err" "STATISTICS:" 2 "a program all in Alpha code"
  expect_contains "$WORK/err" "sim/instCount/ALPHA = 0" "a program all in Alpha code"
  expect_contains "$WORK/err" "sim/instCount/UNUSED_pc = nan" "a program all in Alpha code"
  expect_contains "$WORK/err" "sim/commandLine = " "a program all in Alpha code"
  expect_same <(tail -n 1 "$WORK/err") "Regression PASSED" "a program all in Alpha code"
  # The machine's components run in cycle 2; the run ends after seven idle
  # cycles more, 3 to 9.
  expect_contains "$WORK/err" "sim/Cycles = 9" "a program all in Alpha code"
}

case_cycle_count() {
  run "$GLIDER" -sim/cycleCount 3 -- "$EMPTY_FX" "$CALLS"
  expect_rc 0 "cycleCount 3"
  expect_contains "$WORK/err" "sim/Cycles = 4" "cycleCount 3"
  expect_same <(tail -n 1 "$WORK/err") "Regression PASSED" "cycleCount 3"
  expect_contains "$WORK/err" "-sim/cycleCount 3" "cycleCount 3 in SETTINGS"
}

case_status_lines() {
  run "$GLIDER" -sim/runnningStatPeriod 2 -- "$EMPTY_FX" "$CALLS"
  expect_rc 0 "runnningStatPeriod 2"
  local cycles
  cycles=$(sed -n 's/^cycle \([0-9]*\) total completed instructions .*/\1/p' "$WORK/err" | tr '\n' ' ')
  expect_same <(echo "$cycles") "3 4 6 8 " "status lines at runnningStatPeriod 2"
  expect_contains "$WORK/err" \
    "cycle 3 total completed instructions 0 this period 0 ipc total 0.00 ipc this period 0.00; aipc nan 0 pending;" \
    "the status line"
  expect_count "$WORK/err" " items allocated; " 4 "the pool line after each status line"
  run "$GLIDER" -sim/runnningStatPeriod 0 -- "$EMPTY_FX" "$CALLS"
  expect_lacks "$WORK/err" "total completed instructions" "runnningStatPeriod 0"
}

case_application_file() {
  printf '%s\n' "# two programs" "$EMPTY_FX first $CALLS" "$EMPTY_FX second $CALLS on" >apps
  run "$GLIDER" -sim/applications apps
  expect_rc 0 "an application file of two programs"
  expect_same "$WORK/out" "$(oracle; oracle on)" "an application file of two programs"
  expect_contains "$WORK/err" "$CALLS|$CALLS|on|Initialized 2 applications." "an application file of two programs"
  expect_count "$WORK/err" "Enabling Fluxion mode" 1 "the second program switches dataflow mode on"
  expect_same <(tail -n 1 "$WORK/err") "Regression PASSED" "an application file of two programs"
  # A last line without its newline is not read.
  printf '%s' "$EMPTY_FX first $CALLS" >apps
  run "$GLIDER" -sim/applications apps
  expect_rc 0 "a line without newline"
  expect_contains "$WORK/err" "Initialized 0 applications." "a line without newline"
  expect_same "$WORK/out" "" "a line without newline"
}

case_malformed_application_file() {
  for line in "" "one" "one two"; do
    printf '%s\n' "$EMPTY_FX x $CALLS" "$line" >apps
    run "$GLIDER" -sim/applications apps
    expect_rc 1 "malformed line '$line'"
    expect_contains "$WORK/err" "Malformed line in application spec file apps: line 2 \"$line\"" "malformed line '$line'"
    expect_lacks "$WORK/err" "Initialized" "malformed line '$line'"
    expect_same <(tail -n 2 "$WORK/err" | head -n 1 | cut -c1-18) "Regression FAILED:" "malformed line '$line'"
  done
}

case_failed_loads() {
  # From the command line: the reason, then the usage text, status 1.
  run "$GLIDER" -- missing.fx "$CALLS"
  expect_rc 1 "a missing Fluxion binary"
  expect_contains "$WORK/err" "Can't open Fluxion binary missing.fx: No such file or directory" "a missing Fluxion binary"
  expect_lacks "$WORK/err" "Regression PASSED" "a missing Fluxion binary"
  run "$GLIDER" -- "$EMPTY_FX" /dev/null
  expect_rc 1 "an Alpha executable that does not load"
  expect_contains "$WORK/err" "Can't load Alpha executable /dev/null" "an Alpha executable that does not load"
  expect_lacks "$WORK/err" "Regression PASSED" "an Alpha executable that does not load"
  # From an application file: the run ends at the line, status 1.
  printf '%s\n' "$EMPTY_FX x $CALLS" "$EMPTY_FX x missing-program" "$EMPTY_FX x $CALLS" >apps
  run "$GLIDER" -sim/applications apps
  expect_rc 1 "an application file with a program that does not load"
  expect_contains "$WORK/err" "Can't load the application of line \"$EMPTY_FX x missing-program\" in application spec file apps" \
    "an application file with a program that does not load"
  # The words held from the lines before end their line: the crash line starts one.
  grep -qE "^CRASH\[.*Can't load the application of line" "$WORK/err" ||
    fail "an application file with a program that does not load: the crash line does not start a line"
  expect_lacks "$WORK/err" "Initialized" "an application file with a program that does not load"
  # (The Alpha loader reports on standard output.)
  expect_same "$WORK/out" "Error reading input file: missing-program" \
    "an application file with a program that does not load"
}

# The message quotes the line as written, every word of it.
case_failed_load_line() {
  printf 'nofile.fx ignored\t%s  one two\n' "$CALLS" >apps
  run "$GLIDER" -sim/applications apps
  expect_rc 1 "a line whose Fluxion binary does not load"
  expect_contains "$WORK/err" "Can't load the application of line \"nofile.fx ignored	$CALLS  one two\" in application spec file apps" \
    "a line whose Fluxion binary does not load"
}

# Port numbers past the class's inputs or outputs end the load with a message
# that names the instruction and the port.
case_bad_ports() {
  run "$GLIDER" -- "$FIXTURES/driver_sys_bad_consumer_port.fx" native 5
  expect_rc 1 "a consumer entry naming input port 3 of a sink"
  expect_contains "$WORK/err" \
    "Fluxion program: instruction 0 (line 5, func_start): consumer 1 of output 0 names input port 3; instruction 1 (sink) has 1 inputs" \
    "a consumer entry naming input port 3 of a sink"
  expect_lacks "$WORK/err" "STATISTICS:" "a consumer entry naming input port 3 of a sink: nothing ran"
  run "$GLIDER" -- "$FIXTURES/driver_sys_bad_producer_port.fx" native 5
  expect_rc 1 "a producer entry naming output port 2 of func_start"
  expect_contains "$WORK/err" \
    "Fluxion program: instruction 1 (line 6, sink): producer 0 of input 0 names output port 2; instruction 0 (func_start) has 1 outputs" \
    "a producer entry naming output port 2 of func_start"
}

case_private_call() {
  # Call 115 turns on statistics and dataflow mode.
  run "$GLIDER" -sim/enableFluxionByDefault false -- "$EMPTY_FX" "$CALLS" on
  expect_rc 0 "the private call"
  expect_same "$WORK/out" "$(oracle on)" "the private call"
  expect_contains "$WORK/err" "Enabling Fluxion mode" "the private call"
  if grep '^sim/alphaModeInstructionsExecuted = ' "$WORK/err" | tail -n 1 | grep -q ' = 0$'; then
    fail "the private call: no Alpha instruction counted after it"
  fi
  run "$GLIDER" -- "$EMPTY_FX" "$CALLS"
  expect_lacks "$WORK/err" "Enabling Fluxion mode" "no private call"
  expect_same <(grep '^sim/alphaModeInstructionsExecuted = ' "$WORK/err" | tail -n 1) \
    "sim/alphaModeInstructionsExecuted = 0" "no private call"
}

case_native_entry() {
  # The native entry adds its two arguments; the sum reaches a sink, which
  # reports it on standard output.
  run "$GLIDER" -- "$FIXTURES/driver_native.fx" native 19 23
  expect_rc 0 "a native-entry program"
  expect_same "$WORK/out" "(reg 0) Receives Data <0:0:0>:42 0x2a" "a native-entry program"
  expect_count "$WORK/err" "STATISTICS:" 2 "a native-entry program"
  expect_stat totalInstructionsExecuted 4 "a native-entry program"
  expect_stat instCount/INTEGER 1 "a native-entry program"
  expect_stat instCount/INDIRECT_RECEIVE 2 "a native-entry program"
  expect_stat instCount/ALPHA 0 "a native-entry program"
  expect_same <(tail -n 1 "$WORK/err") "Regression PASSED" "a native-entry program"
  # Too few inputs for the entry's two sources.
  run "$GLIDER" -- "$FIXTURES/driver_native.fx" native 19
  expect_rc 1 "a native entry short of inputs"
  expect_contains "$WORK/err" "entry->sources.size() == nativeInputs.size()" "a native entry short of inputs"
}

case_dataflow_calls() {
  # compute is a dataflow function at compute (through the pointer) and at
  # compute+8 (a direct call, past the gp set-up); every call of it runs as
  # dataflow code, and the program prints what it prints all in Alpha code.
  run "$GLIDER" -- "$FIXTURES/driver_calls.fx" "$CALLS"
  expect_rc 0 "calls into a dataflow function"
  expect_same "$WORK/out" "$(oracle)" "calls into a dataflow function"
  expect_stat totalInstructionsExecuted 51 "calls into a dataflow function"
  expect_stat instCount/INDIRECT_SEND 21 "calls into a dataflow function"
  expect_same <(tail -n 1 "$WORK/err") "Regression PASSED" "calls into a dataflow function"
  # Dataflow mode off until the private call: only the two calls after it.
  run "$GLIDER" -sim/enableFluxionByDefault false -- "$FIXTURES/driver_calls.fx" "$CALLS" on
  expect_rc 0 "dataflow mode from the private call on"
  expect_same "$WORK/out" "$(oracle on)" "dataflow mode from the private call on"
  expect_stat totalInstructionsExecuted 34 "dataflow mode from the private call on"
  expect_contains "$WORK/err" "Enabling Fluxion mode" "dataflow mode from the private call on"
}

case_forbid_fluxion_mode() {
  run "$GLIDER" -sim/forbidFluxionMode true -- "$FIXTURES/driver_calls.fx" "$CALLS" on
  expect_rc 0 "forbidFluxionMode"
  expect_same "$WORK/out" "$(oracle on)" "forbidFluxionMode"
  expect_stat totalInstructionsExecuted 0 "forbidFluxionMode"
  expect_same <(tail -n 1 "$WORK/err") "Regression PASSED" "forbidFluxionMode"
}

case_stub_call() {
  # compute through the pointer is dataflow code that calls the Alpha routine
  # helper through a stub and computes its result from helper's.
  run "$GLIDER" -- "$FIXTURES/driver_stubcall.fx" "$CALLS"
  expect_rc 0 "a stub call"
  expect_same "$WORK/out" "$(oracle)" "a stub call"
  expect_stat stubsExecuted 1 "a stub call"
  expect_stat totalInstructionsExecuted 50 "a stub call"
  expect_same <(tail -n 1 "$WORK/err") "Regression PASSED" "a stub call"
}

case_unreleased_load() {
  # A load that waits for an earlier operation of its wave that never comes:
  # the run ends with the instances and the memory interface printed and a
  # failed verdict, exit status 0.
  run "$GLIDER" -- "$FIXTURES/driver_sys_unreleased.fx" native 4096
  expect_rc 0 "an unreleased load"
  expect_contains "$WORK/err" "ldq @ line 5" "an unreleased load: the instances"
  expect_contains "$WORK/err" "MemoryInterface 1 threads" "an unreleased load: the memory interface"
  expect_contains "$WORK/err" "Load Request <0:0:0><1, 2, 3>*0 64bits @ 0x1000" "an unreleased load"
  expect_contains "$WORK/err" "Regression FAILED: Objects still in use." "an unreleased load"
  expect_contains "$WORK/err" "Memory requests remain in app native." "an unreleased load"
  expect_lacks "$WORK/err" "Regression PASSED" "an unreleased load"
}

case_longjmp() {
  # main -> f -> g -> longjmp, which returns to the instruction after main's
  # call of setjmp: a return that matches no call. Both simulators follow it
  # as a jump, drop the calls of f, g and longjmp, and match main's later
  # calls and its return to the start code, printing no warning.
  local expected sim name
  expected=$(qemu_run "$LONGJMP") || fail "longjmp: qemu-alpha failed"
  expect_same <(echo "$expected") "calling f
back in main after longjmp, value 42" "longjmp under qemu-alpha"
  for sim in "$GLIDER" "$OSPREY"; do
    need "$sim"
    name="$(basename "$sim"): longjmp"
    run "$sim" -- "$EMPTY_FX" "$LONGJMP"
    expect_rc 0 "$name"
    expect_same "$WORK/out" "$expected" "$name"
    # The one warning is the program's exit.
    expect_count "$WORK/err" "WARN[" 1 "$name"
    expect_contains "$WORK/err" "]:  Simulated app called exit" "$name"
    expect_lacks "$WORK/err" "CRASH[" "$name"
    expect_same <(tail -n 1 "$WORK/err") "Regression PASSED" "$name"
  done
}

cases="alpha_program cycle_count status_lines application_file malformed_application_file failed_loads
  private_call native_entry dataflow_calls forbid_fluxion_mode stub_call unreleased_load longjmp"
run_cases "${1:-all}" $cases
