#!/usr/bin/env bash
# osprey runs that exercise the mesh: a coherent program under the trivial
# protocol (its grants are delivered by the interconnect), and a program
# whose messages cross clusters, under several link delays.
# Usage: mesh_tests.sh CASE (environment from CMakeLists.txt).
set -u
case_name="$1"
: "${OSPREY:?}" "${GLIDER:?}" "${FIXTURES:?}" "${KERNEL:?}"
. "$(dirname "${BASH_SOURCE[0]}")/../../system/lib.sh"
begin_tests mesh "$case_name"
need "$OSPREY"
need "$GLIDER"
need "$FIXTURES/memops_store_load.fx"
need "$FIXTURES/glider_sys_kernel.fx"
need "$KERNEL"

# A placement that spreads the kernel over many clusters.
spread=(-sim/coherenceMode trivial -sim/dynamicPlacement trivial -sim/PE/virtualInstructions 1)

case_trivial_loads_stores() {
  for v in 12345 -7; do
    run "$OSPREY" -sim/coherenceMode trivial -- "$FIXTURES/memops_store_load.fx" none "$v"
    expect_rc0 "store and load of $v"
    expect_contains "$WORK/out" "(reg 1) Receives Data <0:0:0>:$v " "store and load of $v"
    expect_passed "store and load of $v"
  done
}

case_kernel_across_clusters() {
  run "$GLIDER" -- "$FIXTURES/glider_sys_kernel.fx" "$KERNEL"
  expect_rc0 "glider"
  cp "$WORK/out" "$WORK/expected"
  run "$OSPREY" "${spread[@]}" -- "$FIXTURES/glider_sys_kernel.fx" "$KERNEL"
  expect_rc0 "osprey"
  expect_out_file "$WORK/expected" "osprey"
  expect_passed "osprey"
  expect_lacks "$WORK/err" "occupancy is not zero" "osprey"
  local routed
  routed=$(stat switch/routedMessages)
  [ -n "$routed" ] && [ "$routed" -gt 0 ] || fail "no message crossed the mesh (routedMessages '$routed')"
  # Every departure from a switch output is one routed message.
  local sum=0 k
  for k in switchOutputs domainOutputs l1DataCacheOutput L2DataCacheOutput storeBufferOutput; do
    sum=$((sum + $(stat "switch/$k/messagesSent")))
  done
  [ "$sum" = "$routed" ] || fail "port departures $sum, routedMessages $routed"
}

# Each added cycle of link delay adds one cycle to every hop: the mean
# latency of data messages grows with it, the routed count does not change,
# and every run ends with the switches empty.
case_link_delay() {
  local last="" lastRouted="" L lat routed
  run "$OSPREY" "${spread[@]}" -- "$FIXTURES/glider_sys_kernel.fx" "$KERNEL"
  cp "$WORK/out" "$WORK/expected"
  for L in 0 1 2 3 4; do
    run "$OSPREY" "${spread[@]}" -sim/switch/routing/linkDelay "$L" -- "$FIXTURES/glider_sys_kernel.fx" "$KERNEL"
    expect_rc0 "linkDelay $L"
    expect_out_file "$WORK/expected" "linkDelay $L"
    expect_passed "linkDelay $L"
    expect_line "$WORK/err" "-sim/switch/routing/linkDelay $L" "linkDelay $L"
    lat=$(stat dataMessageLatencyMean)
    routed=$(stat switch/routedMessages)
    if [ -n "$last" ]; then
      awk -v a="$last" -v b="$lat" 'BEGIN { exit !(b > a) }' ||
        fail "linkDelay $L: data message latency $lat not above $last"
      [ "$routed" = "$lastRouted" ] || fail "linkDelay $L: routedMessages $routed, before $lastRouted"
    fi
    last=$lat
    lastRouted=$routed
  done
}

run_cases "$case_name" trivial_loads_stores kernel_across_clusters link_delay
