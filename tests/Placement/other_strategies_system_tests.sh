#!/usr/bin/env bash
# The depth-first family, the random, file and hand placements end to end on
# the bundled example: each gives glider's program output and passes; the
# hand placement's bad inputs end the run with their messages; every
# documented strategy builds.
# Usage: other_strategies_system_tests.sh CASE|all
# Environment: OSPREY, GLIDER, POLY_FX, POLY (the Alpha program), FIXTURES, README.
. "$(dirname "${BASH_SOURCE[0]}")/../system/lib.sh"
begin_tests other_strategies "$1"
for f in "$OSPREY" "$GLIDER" "$POLY_FX" "$POLY"; do need "$f"; done

MODE=(-sim/coherenceMode trivial)

osprey() { run "$OSPREY" "${MODE[@]}" "$@" -- "$POLY_FX" "$POLY"; }

expected_output() {
  [ -e "$WORK/glider.out" ] || "$GLIDER" -- "$POLY_FX" "$POLY" >"$WORK/glider.out" 2>/dev/null
  echo "$WORK/glider.out"
}

pins() {
  printf '0,0 -> (1,2)\n3 , 0->( 0 , 0 )  # a comment\n0,0->(5,5)\n2,0->(1,2)' >"$WORK/pins.txt"
}

case_byhand() {
  pins
  local s
  for s in combo dfs; do
    osprey -sim/dynamicPlacement byhand -sim/HandPlacement/layoutFile "$WORK/pins.txt" \
      -sim/HandPlacement/secondaryPlacer "$s" -sim/HandPlacement/placement/chainLength 2
    expect_rc0 "byhand over $s"
    expect_passed "byhand over $s"
    expect_out_file "$(expected_output)" "byhand over $s"
  done
}

# Pinned instances that share an element: nine sources of a sum on one
# element (eight slots), and two on an element of one slot. Each run ends
# (the time limit stands for a hang), passes and prints glider's output.
case_byhand_shared_element() {
  local sum9="$FIXTURES/placement_sum9.fx" i
  need "$sum9"
  for i in 0 1 2 3 4 5 6 7 8; do echo "$i,0->(0,0)"; done >"$WORK/nine.txt"
  printf '0,0->(0,0)\n1,0->(0,0)\n' >"$WORK/two.txt"
  run "$GLIDER" -- "$sum9" none 1 2 3 4 5 6 7 8 9
  expect_rc0 "glider on the sum"
  cp "$WORK/out" "$WORK/sum9.out"
  expect_contains "$WORK/sum9.out" ":45 0x2d" "glider on the sum"
  pinned_sum() {  # what, options...
    local what=$1
    shift
    run timeout 30 "$OSPREY" "${MODE[@]}" -sim/dynamicPlacement byhand "$@" -- "$sum9" none 1 2 3 4 5 6 7 8 9
    expect_rc0 "$what"
    expect_passed "$what"
    expect_out_file "$WORK/sum9.out" "$what"
  }
  pinned_sum "nine pins on one element" -sim/HandPlacement/layoutFile "$WORK/nine.txt"
  pinned_sum "two pins on one slot" -sim/HandPlacement/layoutFile "$WORK/two.txt" -sim/PE/virtualInstructions 1
  # Three pins on one element of one slot, whose residents were placed in the
  # same cycle, take it over its capacity; the depth-first family then passes
  # it over (or waits a cycle) instead of loading nothing there.
  local over="$FIXTURES/placement_hand_over.fx" s pe
  need "$over"
  run "$GLIDER" -- "$over" none 5
  expect_rc0 "glider on the pinned fan-out"
  expect_line "$WORK/out" "(reg 1) Receives Data <0:0:0>:26 0x1a" "glider on the pinned fan-out"
  cp "$WORK/out" "$WORK/over.out"
  for s in "dfs (0,0)" "combo (0,3)"; do
    pe=${s#* }
    printf '1,0 -> %s\n2,0 -> %s\n3,0 -> %s\n' "$pe" "$pe" "$pe" >"$WORK/over.txt"
    run timeout 30 "$OSPREY" -sim/rows 1 -sim/cols 1 -sim/PE/virtualInstructions 1 -sim/dynamicPlacement byhand \
      -sim/HandPlacement/layoutFile "$WORK/over.txt" -sim/HandPlacement/secondaryPlacer "${s% *}" -- "$over" x 5
    expect_rc0 "three pins on one slot over ${s% *}"
    expect_passed "three pins on one slot over ${s% *}"
    expect_out_file "$WORK/over.out" "three pins on one slot over ${s% *}"
  done
}

case_byhand_errors() {
  printf '1,0->(0,0)\n\n' >"$WORK/blank.txt"
  osprey -sim/dynamicPlacement byhand -sim/HandPlacement/layoutFile "$WORK/blank.txt"
  expect_rc 1 "a blank line"
  expect_contains "$WORK/err" \
    "Failed to parse hand placement file \"$WORK/blank.txt\" (option -sim/HandPlacement/layoutFile) at line 2.  Line is:" \
    "a blank line"
  pins
  osprey -sim/dynamicPlacement byhand -sim/HandPlacement/layoutFile "$WORK/pins.txt" \
    -sim/HandPlacement/secondaryPlacer nope
  expect_rc 1 "an unknown secondary placer"
  expect_contains "$WORK/err" "Invalid name for secondary placer: nope" "an unknown secondary placer"
  osprey -sim/dynamicPlacement byhand -sim/HandPlacement/layoutFile "$WORK/absent.txt"
  expect_rc 1 "a missing pin file"
  expect_contains "$WORK/err" \
    "HandPlacement: Cannot open input file \"$WORK/absent.txt\" (option -sim/HandPlacement/layoutFile)" "a missing pin file"
  # byhand as its own secondary placer: the inner placer's file is the
  # default of its own option, which the refusal names.
  osprey -sim/dynamicPlacement byhand -sim/HandPlacement/layoutFile "$WORK/pins.txt" \
    -sim/HandPlacement/secondaryPlacer byhand
  expect_rc 1 "byhand under byhand"
  expect_contains "$WORK/err" \
    "HandPlacement: Cannot open input file \"hand_placement.txt\" (option -sim/HandPlacement/HandPlacement/layoutFile)" \
    "byhand under byhand"
  # Set, that option lets the run go on.
  osprey -sim/dynamicPlacement byhand -sim/HandPlacement/layoutFile "$WORK/pins.txt" \
    -sim/HandPlacement/secondaryPlacer byhand -sim/HandPlacement/HandPlacement/layoutFile "$WORK/pins.txt"
  expect_rc0 "byhand under byhand, both files set"
  expect_passed "byhand under byhand, both files set"
  expect_out_file "$(expected_output)" "byhand under byhand, both files set"
  # A byte outside ASCII is a parse error like any other, harmless in a
  # comment.
  printf '3,0->(1,2)\n\xe9\n' >"$WORK/latin1.txt"
  osprey -sim/dynamicPlacement byhand -sim/HandPlacement/layoutFile "$WORK/latin1.txt"
  expect_rc 1 "a byte outside ASCII"
  expect_contains "$WORK/err" \
    "Failed to parse hand placement file \"$WORK/latin1.txt\" (option -sim/HandPlacement/layoutFile) at line 2." \
    "a byte outside ASCII"
  expect_lacks "$WORK/err" "strict_ischar" "a byte outside ASCII"
  printf '3,0->(1,2)  # caf\xe9\n' >"$WORK/comment.txt"
  osprey -sim/dynamicPlacement byhand -sim/HandPlacement/layoutFile "$WORK/comment.txt"
  expect_rc0 "a byte outside ASCII in a comment"
  expect_passed "a byte outside ASCII in a comment"
  printf '1,0->(0,64)\n' >"$WORK/outside.txt"
  osprey -sim/dynamicPlacement byhand -sim/HandPlacement/layoutFile "$WORK/outside.txt"
  expect_rc 1 "a pin outside the grid"
  expect_contains "$WORK/err" \
    "Hand placement file \"$WORK/outside.txt\" (option -sim/HandPlacement/layoutFile) pins instruction 1 of thread 0 to row 0, column 64, outside the grid" \
    "a pin outside the grid"
}

# The strategies that the simulator's table builds by name.
case_by_name() {
  local p
  for p in dfs combo stripe randomSpreading randomPacking; do
    osprey -sim/dynamicPlacement "$p"
    expect_rc0 "$p"
    expect_passed "$p"
    expect_out_file "$(expected_output)" "$p"
  done
  # The same clock second gives the same random layout.
  osprey -sim/dynamicPlacement randomPacking -sim/dynamicPlacement/outputFile "$WORK/r1.txt"
  expect_passed "file: writing the layout"
  osprey -sim/dynamicPlacement file -sim/dynamicPlacement/inputFile "$WORK/r1.txt"
  expect_rc0 "file"
  expect_passed "file"
  expect_out_file "$(expected_output)" "file"
}

# Every name that the README documents for -sim/dynamicPlacement builds its
# strategy in the linked osprey, on its own and as the hand placement's
# secondary placer (one cycle each: the strategy is built and lays out the
# program before the first cycle).
case_documented_names() {
  need "$README"
  local names p
  names=$(grep -E '^\| `-sim/dynamicPlacement ' "$README" | cut -d'|' -f3 | grep -oE '`[A-Za-z0-9]+`' | tr -d '`')
  [ -n "$names" ] || fail "no placement names found in $README"
  pins
  : >"$WORK/layout.txt"
  local file=(-sim/dynamicPlacement/inputFile "$WORK/layout.txt") pinned=(-sim/HandPlacement/layoutFile "$WORK/pins.txt")
  for p in $names; do
    local own=() inner=()
    case $p in
      file) own=("${file[@]}") inner=("${file[@]}") ;;
      byhand) own=("${pinned[@]}") inner=(-sim/HandPlacement/HandPlacement/layoutFile "$WORK/pins.txt") ;;
    esac
    osprey -sim/cycleCount 1 "${own[@]}" -sim/dynamicPlacement "$p"
    expect_rc0 "$p"
    expect_lacks "$WORK/err" "Illegal placment strategy" "$p"
    expect_passed "$p"
    osprey -sim/cycleCount 1 "${pinned[@]}" "${inner[@]}" -sim/dynamicPlacement byhand -sim/HandPlacement/secondaryPlacer "$p"
    expect_rc0 "byhand over $p"
    expect_lacks "$WORK/err" "Invalid name for secondary placer" "byhand over $p"
    expect_passed "byhand over $p"
  done
}

# One firing whose destinations fill the machine in one cycle: those that
# find only this cycle's placements wait on the uncached element and are
# placed in a later cycle. Each strategy on each machine prints glider's
# output and passes.
case_full_machine() {
  local fan2=(-sim/rows 1 -sim/cols 1 -sim/clusterRows 1 -sim/clusterColumns 1 -sim/domainRows 1
    -sim/domainColumns 2 -sim/PE/virtualInstructions 1)
  local fan32=(-sim/rows 1 -sim/cols 1 -sim/PE/virtualInstructions 1)
  local fx p
  for fx in fan2 fan32; do
    need "$FIXTURES/placement_$fx.fx"
    run "$GLIDER" -- "$FIXTURES/placement_$fx.fx" none 5
    expect_rc0 "glider on $fx"
    cp "$WORK/out" "$WORK/$fx.out"
    [ "$(grep -c Receives "$WORK/$fx.out")" = 1 ] || fail "glider printed no sum for $fx"
    for p in dfs stripe combo; do
      local geometry="$fx[@]"
      run timeout 30 "$OSPREY" "${!geometry}" -sim/dynamicPlacement "$p" -- "$FIXTURES/placement_$fx.fx" none 5
      expect_rc0 "$p, $fx"
      expect_lacks "$WORK/err" "CRASH" "$p, $fx"
      expect_passed "$p, $fx"
      expect_out_file "$WORK/$fx.out" "$p, $fx"
    done
  done
}

run_cases "$1" byhand byhand_shared_element byhand_errors by_name documented_names full_machine
