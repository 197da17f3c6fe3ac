#!/usr/bin/env bash
# The processing element inside osprey, on the native store-and-load program.
# Usage: pe_system_tests.sh CASE (OSPREY and FIXTURES from the environment).
set -u
. "$(dirname "${BASH_SOURCE[0]}")/../../system/lib.sh"
begin_tests pe "$1"

# Until the default coherence mode and placement are built, the runs name
# built ones; the placement must place instances one by one (Place), so that
# executions can miss in the instruction store.
OPTS=(-sim/coherenceMode none -sim/dynamicPlacement simple)

native() {  # options...
  run_native "$OSPREY" memops_store_load "${OPTS[@]}" "$@" -- 12345
  expect_rc 0 "osprey $*"
  expect_passed "osprey $*"
}

# The output path loses nothing and removes nothing; every execution is a
# hit or one of the two kinds of miss.
case_output_path() {
  native
  local buffered sent
  buffered=$(stat PE/outputsBuffered)
  sent=$(stat PE/outputsSent)
  [ -n "$buffered" ] && [ "$buffered" -gt 0 ] || fail "no message went through a port ($buffered)"
  expect_stat PE/outputsDebuffered "$buffered" "every buffered message left its buffer"
  [ "$sent" = "$buffered" ] || fail "outputsSent $sent, outputsBuffered $buffered"
  expect_stat PE/outputsRemoved 0 "nothing removes a message"
  local misses compulsory capacity
  misses=$(stat trellisMisses)
  compulsory=$(stat compulsoryTrellisMisses)
  capacity=$(stat capacityTrellisMisses)
  [ -n "$misses" ] && [ "$misses" -gt 0 ] || fail "no instruction-store miss ($misses)"
  [ $((compulsory + capacity)) = "$misses" ] || fail "$compulsory + $capacity misses, trellisMisses $misses"
}

# The miss penalty is part of the run's length.
case_miss_delay() {
  native
  local slow fast delayed misses
  slow=$(stat Cycles)
  # A missing invocation with no output to send is not held back.
  delayed=$(stat PE/trellisMissDelayed)
  misses=$(stat trellisMisses)
  [ -n "$delayed" ] && [ "$delayed" -gt 0 ] && [ "$delayed" -le "$misses" ] ||
    fail "trellisMissDelayed $delayed with $misses misses"
  native -sim/PE/trellisMissDelay 0
  fast=$(stat Cycles)
  [ -n "$fast" ] && [ -n "$slow" ] && [ "$fast" -lt "$slow" ] ||
    fail "trellisMissDelay 0 ran $fast cycles, the default $slow"
}

# Two runs take the same cycles and count the same.
case_repeatable() {
  native -sim/PE/queueLength 4 -sim/PE/queueAssoc 2
  grep -E '^sim/(Cycles|PE/)' "$WORK/err" >first
  native -sim/PE/queueLength 4 -sim/PE/queueAssoc 2
  grep -E '^sim/(Cycles|PE/)' "$WORK/err" >second
  cmp -s first second || fail "two runs differ: $(diff first second | head -5)"
}

# A matching table without a set is refused before the run.
case_bad_table() {
  run_native "$OSPREY" memops_store_load "${OPTS[@]}" -sim/PE/queueAssoc 0 -- 12345
  expect_rc 1 "queueAssoc 0"
  expect_contains "$WORK/err" "-sim/PE/queueAssoc 0" "queueAssoc 0"
  expect_lacks "$WORK/err" "SIGABRT" "queueAssoc 0"
}

run_cases "$1" output_path miss_delay repeatable bad_table
