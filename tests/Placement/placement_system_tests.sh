#!/usr/bin/env bash
# osprey's placement strategies end to end, on the bundled example: every
# strategy gives glider's program output and passes; the layout file; exp5's
# set-up lines; the inputs and settings that end the run at set-up.
# Usage: placement_system_tests.sh CASE|all
# Environment: OSPREY, GLIDER, POLY_FX, POLY (the Alpha program).
. "$(dirname "${BASH_SOURCE[0]}")/../system/lib.sh"
begin_tests placement "$1"
for f in "$OSPREY" "$GLIDER" "$POLY_FX" "$POLY"; do need "$f"; done

# The coherence mode of these runs (the default mode is built elsewhere).
MODE=(-sim/coherenceMode none)

osprey() { run "$OSPREY" "${MODE[@]}" "$@" -- "$POLY_FX" "$POLY"; }

expected_output() {
  [ -e "$WORK/glider.out" ] || "$GLIDER" -- "$POLY_FX" "$POLY" >"$WORK/glider.out" 2>/dev/null
  echo "$WORK/glider.out"
}

case_every_strategy() {
  local p
  for p in trivial simple exp4 exp5 exp6; do
    osprey -sim/dynamicPlacement "$p"
    expect_rc0 "$p"
    expect_passed "$p"
    expect_out_file "$(expected_output)" "$p"
    expect_stat "UncachedCluster/UncachedDomain/UncachedProcessingElement/bounces" 0 "$p"
  done
  # The walks' variants.
  osprey -sim/dynamicPlacement exp4 -sim/placement/doSnake false -sim/PE/virtualInstructionSlices 2
  expect_passed "exp4 without snake, two slices"
  expect_out_file "$(expected_output)" "exp4 without snake, two slices"
  osprey -sim/dynamicPlacement exp6 -sim/PE/virtualInstructions 1
  expect_passed "exp6 with one slot"
  expect_out_file "$(expected_output)" "exp6 with one slot"
}

case_layout_file() {
  osprey -sim/dynamicPlacement exp4 -sim/dynamicPlacement/outputFile "$WORK/layout.txt"
  expect_passed "exp4 with a layout file"
  [ -s "$WORK/layout.txt" ] || fail "exp4 wrote no layout"
  # One line per placed instruction, ids ascending, every element on the
  # default 64 x 32 grid.
  awk 'BEGIN { last = -1 }
       !/^[0-9]+ -> p \([0-9]+,[0-9]+\)$/ { print "bad line: " $0; bad = 1; next }
       { split($0, f, /[ (,)]+/); id = f[1] + 0; c = f[4] + 0; r = f[5] + 0
         if (id <= last) { print "ids not ascending at " $0; bad = 1 }
         if (c >= 64 || r >= 32) { print "outside the grid: " $0; bad = 1 }
         last = id }
       END { exit bad }' "$WORK/layout.txt" >"$WORK/awk.out" || fail "layout file: $(head -3 "$WORK/awk.out")"
  # The file strategy reads it back with blank lines and white space added,
  # and the empty last line an editor adds.
  { echo; sed -e 's/$/\n \t/' "$WORK/layout.txt"; echo; } >"$WORK/spaced.txt"
  osprey -sim/dynamicPlacement file -sim/dynamicPlacement/inputFile "$WORK/spaced.txt" \
    -sim/dynamicPlacement/outputFile "$WORK/again.txt"
  expect_rc0 "a layout with blank lines"
  expect_passed "a layout with blank lines"
  expect_out_file "$(expected_output)" "a layout with blank lines"
  cmp -s "$WORK/layout.txt" "$WORK/again.txt" || fail "the layout read with blank lines is not the layout written"
  rm -f "$WORK/spaced.txt" "$WORK/again.txt"
  # Without a name nothing is written.
  osprey -sim/dynamicPlacement exp4
  expect_passed "exp4 without a layout file"
  [ -z "$(ls "$WORK" | grep -v -e '^out$' -e '^err$' -e '^cost$' -e '^layout.txt$' -e '^awk.out$' -e '^glider.out$')" ] ||
    fail "files appeared without a layout name: $(ls "$WORK")"
}

case_exp5_lines() {
  osprey -sim/dynamicPlacement exp5
  expect_passed "exp5"
  expect_count "$WORK/err" "----------- " 64 "exp5 set-up lines"
  expect_line "$WORK/err" "----------- 0 0 0 0" "exp5 instance 0"
  expect_line "$WORK/err" "----------- 1 1 0 0" "exp5 instance 9"
  expect_line "$WORK/err" "----------- 7 7 0 0" "exp5 instance 63"
  osprey -sim/dynamicPlacement exp5 -sim/replicateInst 4
  expect_count "$WORK/err" "----------- " 4 "exp5 with four instances"
}

case_profile_input() {
  run "$GLIDER" -sim/profile true -sim/profile/output "$WORK/profile.txt" -- "$POLY_FX" "$POLY"
  expect_rc0 "glider profile"
  osprey -sim/dynamicPlacement exp4 -sim/profile/input "$WORK/profile.txt"
  expect_passed "exp4 with a glider profile"
  expect_out_file "$(expected_output)" "exp4 with a glider profile"
  osprey -sim/dynamicPlacement exp4 -sim/profile/input "$WORK/missing.txt"
  expect_rc 1 "a missing profile"
  expect_contains "$WORK/err" "Profile: Cannot open profile file $WORK/missing.txt: No such file or directory, exiting" \
    "a missing profile"
  [ ! -e "$WORK/missing.txt" ] || fail "the missing profile was created"
  # Lines that match no pattern are skipped and counted once; a number
  # outside the signed 32-bit range ends the run naming the file and line.
  { sed -n '1,3p' "$WORK/profile.txt"; echo "not a node"; echo; sed -n '4,$p' "$WORK/profile.txt"; } >"$WORK/odd.txt"
  osprey -sim/dynamicPlacement exp4 -sim/profile/input "$WORK/odd.txt"
  expect_passed "a profile with two odd lines"
  expect_count "$WORK/err" "Profile: skipped" 1 "a profile with two odd lines"
  expect_line "$WORK/err" "Profile: skipped 2 lines of profile file $WORK/odd.txt that match no pattern of their section" \
    "a profile with two odd lines"
  local bad line number
  for bad in "i1 : 2147483648|2147483648" "i4294967296 : 1|4294967296"; do
    line=${bad%|*} number=${bad#*|}
    { sed -n '1,2p' "$WORK/profile.txt"; echo "$line"; sed -n '3,$p' "$WORK/profile.txt"; } >"$WORK/big.txt"
    osprey -sim/dynamicPlacement exp4 -sim/profile/input "$WORK/big.txt"
    expect_rc 1 "$line"
    expect_contains "$WORK/err" "Profile: the number $number in profile file $WORK/big.txt at line 3 is out of range" \
      "$line"
    expect_lacks "$WORK/err" "SETTINGS:" "$line"
  done
}

case_bad_settings() {
  osprey -sim/dynamicPlacement exp5 -sim/rows 2 -sim/cols 2
  expect_rc 1 "exp5 on 2 x 2 clusters"
  expect_contains "$WORK/err" 'placement "exp5": instance number 2 starts at cluster (2,0)' "exp5 on 2 x 2 clusters"
  local p
  for p in trivial simple exp4 exp5 exp6; do
    osprey -sim/dynamicPlacement "$p" -sim/PE/virtualInstructions 0
    expect_rc 1 "$p with no slots"
    expect_contains "$WORK/err" "(-sim/PE/virtualInstructions is 0)" "$p with no slots"
  done
  osprey -sim/dynamicPlacement exp4 -sim/dynamicPlacement/anneal/change targetedSwap
  expect_rc 1 "an annealer change word outside the table"
  expect_contains "$WORK/err" "LayoutAnnealer: Unrecognized changeType string" "an annealer change word outside the table"
}

run_cases "$1" every_strategy layout_file exp5_lines profile_input bad_settings
