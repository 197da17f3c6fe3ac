#!/usr/bin/env bash
# glider runs of the memory operations. Usage: memops_tests.sh CASE
# (environment from memops.cmake).
set -u
case_name="$1"
: "${GLIDER:?}" "${OSPREY:?}" "${QEMU_ALPHA:?}" "${FIXTURES:?}" "${SHUFFLE:?}"
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
begin_tests memops "$case_name"
need "$GLIDER"

# native FIXTURE [options...] -- ARGS...: glider on a native-entry program.
native() { run_native "$GLIDER" "$@"; }

# The live counts of the fourteen request kinds and of their base, in the
# last STATISTICS block: every one is 0.
expect_no_live_requests() {
  local lines
  lines="$(grep -E '^sim/AllocationTracker<[A-Za-z]*Request>::liveInstances = ' err | tail -n 15)"
  [ "$(echo "$lines" | grep -c .)" = 15 ] || { fail "$1: request trackers missing"; return; }
  for kind in TrellisMemoryRequest LoadRequest UnorderedLoadRequest StoreDataRequest StoreAddressRequest \
              StoreFullRequest UnorderedStoreFullRequest NoopRequest NoopPingRequest WaveAdvanceRequest \
              ThreadCreateRequest ThreadDestroyRequest TestAndSetRequest SwapRequest CompareAndSwapRequest; do
    echo "$lines" | grep -qx "sim/AllocationTracker<$kind>::liveInstances = 0" ||
      fail "$1: $kind still alive: $(echo "$lines" | grep "<$kind>")"
  done
}

case "$case_name" in
  store_load)
    native memops_store_load -- 12345
    expect_rc0 "12345"
    expect_out "(reg 1) Receives Data <0:0:0>:12345 0x3039" "12345"
    expect_passed "12345"
    expect_no_live_requests "12345"
    native memops_store_load -- -7
    expect_rc0 "-7"
    expect_out "(reg 1) Receives Data <0:0:0>:-7 0xfffffffffffffff9" "-7"
    # Without the wave order the load overtakes the store and reads 0.
    native memops_store_load -sim/ignoreWaveOrdering true -- 12345
    expect_rc0 "unordered"
    expect_out "(reg 1) Receives Data <0:0:0>:0 0x0" "unordered"
    ;;
  kinds)
    native memops_kinds -regressionMode true -- -1867788817
    expect_rc0 "kinds"
    expect_out "(reg 14) Receives Data <0:0:1>:-1867788817 0xffffffff90abcdef
(reg 1) Receives Data <0:0:0>:239 0xef
(reg 2) Receives Data <0:0:0>:-1867788817 0xffffffff90abcdef
(reg 3) Receives Data <0:0:0>:0 0x0
(reg 13) Receives Data <0:0:0>:5 0x5
(reg 4) Receives Data <0:0:0>:0 0x0
(reg 5) Receives Data <0:0:0>:1 0x1
(reg 6) Receives Data <0:0:0>:0 0x0
(reg 7) Receives Data <0:0:0>:119 0x77
(reg 8) Receives Data <0:0:0>:0 0x0
(reg 9) Receives Data <0:0:0>:1 0x1
(reg 10) Receives Data <0:0:0>:-1867788817 0xffffffff90abcdef
(reg 11) Receives Data <0:0:0>:52719 0xcdef
(reg 12) Receives Data <0:0:0>:52719 0xcdef" "kinds"
    expect_passed "kinds"
    native memops_kinds -- -1867788817
    expect_rc0 "kinds with statistics"
    grep -qx "Creating thread 5" err || fail "kinds: no 'Creating thread 5' line"
    expect_no_live_requests "kinds"
    ;;
  alpha_shuffle)
    need "$SHUFFLE"
    need "$FIXTURES/memops_shuffle.fx"
    qemu_run "$SHUFFLE" >expected || fail "qemu-alpha failed"
    [ -s expected ] || fail "qemu-alpha printed nothing"
    run "$GLIDER" -- "$FIXTURES/memops_shuffle.fx" "$SHUFFLE"
    expect_rc0 "shuffle"
    expect_out_file expected "shuffle"
    expect_passed "shuffle"
    # Four calls of the 30 instructions of the dataflow shuffle ran.
    expect_stat totalInstructionsExecuted 120 "shuffle"
    expect_no_live_requests "shuffle"
    ;;
  overlapping_widths)
    # A 32-bit store at p+4, then a byte load at p+7 and a word load at p+4:
    # both read the stored value, whether its data come late (a chain of 30
    # additions) or at once, under glider and under osprey's modes and
    # placements (the two sinks' lines in either order).
    expected="(reg 1) Receives Data <0:0:1>:17 0x11
(reg 2) Receives Data <0:0:1>:287454020 0x11223344"
    for fx in memops_overlap_late memops_overlap_early; do
      native "$fx" -- 65536 287454020
      expect_rc0 "$fx"
      expect_out "$expected" "$fx under glider"
      expect_passed "$fx under glider"
      while read -r what opts; do
        # shellcheck disable=SC2086
        run_native "$OSPREY" "$fx" $opts -- 65536 287454020
        expect_rc0 "$fx, $what"
        sort "$WORK/out" >sorted
        expect_same sorted "$expected" "$fx under osprey, $what"
        expect_passed "$fx under osprey, $what"
      done <<'EOF2'
default
none-trivial -sim/coherenceMode none -sim/dynamicPlacement trivial
trivial-exp4 -sim/coherenceMode trivial -sim/dynamicPlacement exp4
simple-simple -sim/coherenceMode simple -sim/dynamicPlacement simple
directory-dfs -sim/coherenceMode directory -sim/dynamicPlacement dfs
one-instance -sim/PE/virtualInstructions 1 -sim/dynamicPlacement stripe
EOF2
    done
    # Loads and stores of every width to disjoint bytes, three of them in one
    # quadword: nothing waits that did not wait before.
    run "$GLIDER" -- "$FIXTURES/memops_shuffle.fx" "$SHUFFLE"
    expect_passed "shuffle under glider"
    expect_stat Cycles 24 "shuffle under glider"
    run "$OSPREY" -- "$FIXTURES/memops_shuffle.fx" "$SHUFFLE"
    expect_passed "shuffle under osprey"
    expect_stat Cycles 339 "shuffle under osprey"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
finish "PASS($case_name)"
