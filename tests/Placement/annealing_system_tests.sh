#!/usr/bin/env bash
# The layout cost model and the annealer end to end, on the bundled example:
# the cost model's lines go to the simulator's out channel (standard error),
# never to standard output, which is the program's; an annealing run with a
# glider profile passes and writes its report; bad annealer settings end the
# run at set-up.
# Usage: annealing_system_tests.sh CASE|all
# Environment: OSPREY, GLIDER, POLY_FX, POLY (the Alpha program), FIXTURES.
. "$(dirname "${BASH_SOURCE[0]}")/../system/lib.sh"
begin_tests annealing "$1"
for f in "$OSPREY" "$GLIDER" "$POLY_FX" "$POLY"; do need "$f"; done

MODE=(-sim/coherenceMode trivial)

osprey() { run "$OSPREY" "${MODE[@]}" "$@" -- "$POLY_FX" "$POLY"; }

expected_output() {
  [ -e "$WORK/glider.out" ] || "$GLIDER" -- "$POLY_FX" "$POLY" >"$WORK/glider.out" 2>/dev/null
  echo "$WORK/glider.out"
}

# The total of the report block that follows the given heading.
report_total() { grep -A1 "^$1" "$2" | sed -n 's/^Total Cost: //p'; }

case_cost_lines() {
  osprey -sim/dynamicPlacement exp4
  expect_passed "exp4"
  expect_out_file "$(expected_output)" "exp4: the program's output only"
  expect_line "$WORK/err" "CombineContentions():" "exp4"
  expect_contains "$WORK/err" "Combined, Total cost = " "exp4"
  expect_line "$WORK/err" "sim/placement/layoutCostModel/cost = 0" "exp4"
  expect_contains "$WORK/err" "sim/placement/layoutCostModel/netBandwidth/avgNetworkLinkLoad = " "exp4"
  # In run order: one COMPUTE in every STATISTICS block, right before its
  # evaluation block and before the cost model's statistics.
  expect_count "$WORK/err" "COMPUTE" "$(grep -cx 'STATISTICS:' "$WORK/err")" "exp4"
  sed -n '/^STATISTICS:$/,/^sim\/placement\/layoutCostModel\/cost = /p' "$WORK/err" | grep -A1 '^COMPUTE$' |
    grep -q '^CombineContentions():$' || fail "exp4: COMPUTE is not in the statistics, followed by its block"
}

case_anneal_run() {
  run "$GLIDER" -sim/profile true -sim/profile/output "$WORK/profile.txt" -- "$POLY_FX" "$POLY"
  expect_rc0 "glider profile"
  local report="$WORK/report.txt"
  echo "an older report, longer than the new one will be ......................................................" >"$report"
  osprey -sim/dynamicPlacement exp4 -sim/profile/input "$WORK/profile.txt" -sim/dynamicPlacement/anneal true \
    -sim/dynamicPlacement/anneal/reportFile "$report" -sim/dynamicPlacement/anneal/reportStyle verbose
  expect_rc0 "annealing"
  expect_passed "annealing"
  expect_out_file "$(expected_output)" "annealing"
  expect_count "$report" "ANNEALING SETTINGS:" 1 "the report"
  expect_lacks "$report" "an older report" "the report"
  expect_line "$report" "layoutChangeType: randomSwap" "the report"
  expect_contains "$report" "Anneal took " "the report"
  local initial final
  initial="$(report_total "INITIAL COST:" "$report")"
  final="$(report_total "FINAL COST:" "$report")"
  [ -n "$initial" ] && [ -n "$final" ] || fail "the report lacks its cost blocks"
  awk -v a="$initial" -v b="$final" 'BEGIN { exit !(b <= a) }' || fail "final cost $final above initial $initial"
}

# The random placements, the worst-case layout and the annealer seed from
# the clock's second: under one frozen clock two runs a second apart give
# the same randomSpreading layout, annealed, the same cost lines and the same
# report; another frozen second gives another layout.
case_pinned_clock() {
  command -v faketime >/dev/null || die "faketime is missing (scripts/install-deps.sh installs it)"
  local chain="$FIXTURES/placement_chain10.fx"
  need "$chain"
  run "$GLIDER" -sim/profile true -sim/profile/output "$WORK/profile.txt" -- "$chain" none 5
  expect_rc0 "glider profile"
  pinned() {  # clock, run name
    run faketime -f "$1" "$OSPREY" "${MODE[@]}" -sim/dynamicPlacement randomSpreading \
      -sim/dynamicPlacement/outputFile "$WORK/layout.txt" -sim/profile/input "$WORK/profile.txt" \
      -sim/dynamicPlacement/anneal true -sim/dynamicPlacement/anneal/change randomMove \
      -sim/dynamicPlacement/anneal/reportFile "$WORK/report.txt" -sim/dynamicPlacement/anneal/reportStyle verbose \
      -- "$chain" none 5
    expect_rc0 "run $2 at $1"
    expect_passed "run $2 at $1"
    mv "$WORK/layout.txt" "$WORK/layout$2.txt"
    grep -e '^Combined, Total cost = ' -e '^CombineContentions():$' -e '^	' "$WORK/err" >"$WORK/cost$2.txt"
    grep -v '^Anneal took ' "$WORK/report.txt" >"$WORK/report$2.txt"
  }
  pinned '2026-01-01 00:00:00' 1
  sleep 1
  pinned '2026-01-01 00:00:00' 2
  [ -s "$WORK/layout1.txt" ] || fail "no randomSpreading layout"
  grep -q '^Combined, Total cost = ' "$WORK/cost1.txt" || fail "no cost lines"
  grep -q 'Accepting: ' "$WORK/report1.txt" || fail "the annealing report lists no accepted change"
  local f
  for f in layout cost report; do
    cmp -s "$WORK/${f}1.txt" "$WORK/${f}2.txt" || {
      fail "$f: the two runs under one frozen clock differ"
      diff "$WORK/${f}1.txt" "$WORK/${f}2.txt" | head -10 >&2
    }
  done
  pinned '2026-06-01 12:34:56' 3
  ! cmp -s "$WORK/layout1.txt" "$WORK/layout3.txt" || fail "another frozen second gave the same layout"
}

# A profile with nodes for a few ids only: every drawn id without a node is
# a failed draw, and the run goes on.
case_sparse_profile() {
  local chain="$FIXTURES/placement_chain10.fx" change
  need "$chain"
  run "$GLIDER" -- "$chain" none 5
  cp "$WORK/out" "$WORK/chain.out"
  printf '/************* InstrNodes *************/\ni0 : 1\ni1 : 1\ni2 : 1\ni5000 : 1\n' >"$WORK/sparse.txt"
  for change in randomSwap randomMove neighborSwap neighborDomainSwap neighborMove; do
    run "$OSPREY" "${MODE[@]}" -sim/dynamicPlacement dfs -sim/profile/input "$WORK/sparse.txt" \
      -sim/dynamicPlacement/anneal true -sim/dynamicPlacement/anneal/change "$change" -- "$chain" none 5
    expect_rc0 "$change"
    expect_passed "$change"
    expect_lacks "$WORK/err" "has no profile node" "$change"
    expect_out_file "$WORK/chain.out" "$change"
  done
}

# Output files that cannot be opened are named.
case_unopenable_outputs() {
  osprey -sim/dynamicPlacement exp4 -sim/dynamicPlacement/anneal true \
    -sim/dynamicPlacement/anneal/reportFile "$WORK/absent/report.txt"
  expect_contains "$WORK/err" "LayoutAnnealer: Cannot open report file $WORK/absent/report.txt: No such file or directory" \
    "an annealing report"
  expect_lacks "$WORK/err" "Regression PASSED" "an annealing report"
  run "$GLIDER" -sim/profile true -sim/profile/output "$WORK/absent/profile.txt" -- "$POLY_FX" "$POLY"
  expect_contains "$WORK/err" "Profile: Cannot open profile file $WORK/absent/profile.txt: No such file or directory" \
    "a profile output"
}

case_bad_settings() {
  local s
  for s in "startTemp 0|LayoutAnnealer: Start temperature must be greater than 0" \
           "iterationsPerTemp 0|LayoutAnnealer: Iterations per temperature must be greater than 0" \
           "coolingSchedule Halve|LayoutAnnealer: Unrecognized cooling schedule string" \
           "change targetedSwap|LayoutAnnealer: Unrecognized changeType string" \
           "acceptanceDisposition annealing|LayoutAnnealer: Unrecognized acceptance style string" \
           "reportStyle terse|LayoutAnnealer: Unrecognized report style string"; do
    local opt="${s%%|*}" msg="${s#*|}"
    osprey -sim/dynamicPlacement exp4 "-sim/dynamicPlacement/anneal/${opt% *}" "${opt#* }"
    expect_rc 1 "$opt"
    expect_contains "$WORK/err" "$msg" "$opt"
  done
}

run_cases "$1" cost_lines anneal_run pinned_clock sparse_profile unopenable_outputs bad_settings
