#!/usr/bin/env bash
# Seeded mutations of each reader's input, run under glider and osprey where
# the input applies to the program: every run ends as bad input must end (a
# finished run, status 1 with a message, or a CRASH line and the SIGABRT
# verdict after Initialize), never with another signal, a raw assertion or a
# hang. Each reader has a fixed seed, printed with every failure; the
# runner's failure lines show how to repeat one case.
#   mutations_tests.sh READER    one reader; mutations_tests.sh all: every one
# Environment: MUTATE (the runner), GLIDER, OSPREY, FXAS, SOURCE_DIR,
# FIXTURES, POLY (the example's Alpha program), ALPHA_ELF and ALPHA_ECOFF
# (the program whose executable is damaged), CLOCK_LIBRARY (libfaketime,
# preloaded into osprey so that its runs seeded by the clock repeat),
# QEMU_ALPHA, WILD_JUMP; MUTATION_COUNT (default 150) for a longer search.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
begin_tests mutations "${1:-all}"
for f in "$MUTATE" "$GLIDER" "$OSPREY" "$FXAS" "$POLY" "$ALPHA_ELF" "$ALPHA_ECOFF"; do need "$f"; done
[ -r "$CLOCK_LIBRARY" ] || die "libfaketime is missing ($CLOCK_LIBRARY): install the faketime package"

POLY_FX=$FIXTURES/example_poly.fx
EMPTY_FX=$FIXTURES/entry_empty.fx
for f in "$POLY_FX" "$EMPTY_FX" "$FIXTURES/control_sum_loop.fx" "$FIXTURES/memops_store_load.fx"; do need "$f"; done

# Mutants per reader; the commands given take them in turn.
COUNT=${MUTATION_COUNT:-150}
# The bounds of every run: cycles, and the Alpha instructions after the
# statistics call; the wall-clock limit is the runner's.
LIMITS=(-sim/cycleCount 30000 -sim/maxAlphaModeInstructions 300000)
# osprey on a small machine (the default one is 8 x 8 clusters), its clock
# pinned: the worst-case layout, the annealer and the random placements are
# seeded by the clock.
SMALL=(-sim/rows 2 -sim/cols 2)
OSPREY_PINNED=("LD_PRELOAD=$CLOCK_LIBRARY" "FAKETIME=2026-01-01 00:00:00" "$OSPREY")

# mutate READER SEED text|binary COUNT BASE... -- COMMAND... [--or COMMAND...]
mutate() {
  local reader=$1 seed=$2 kind=$3 count=$4 bases=()
  shift 4
  while [ "$1" != "--" ]; do bases+=(--base "$1"); shift; done
  shift
  "$MUTATE" --reader "$reader" --seed "$seed" "--$kind" --count "$count" "${bases[@]}" \
    --jobs 2 --timeout 20 -- "$@" ||
    fail "reader $reader (seed $seed): runs that did not end as bad input must end (above)"
}

# A base made by a run of the simulators: the run must pass.
make_base() {  # what, command...
  local what=$1
  shift
  run "$@"
  expect_rc0 "making the $what"
  expect_passed "making the $what"
}

case_fluxion() {
  # A native loop, native memory operations, and a function the Alpha program calls.
  local runs=("$GLIDER" "${LIMITS[@]}" -- @MUTANT@ "$POLY" 5 --or
    "${OSPREY_PINNED[@]}" "${LIMITS[@]}" "${SMALL[@]}" -- @MUTANT@ "$POLY" 5)
  mutate fluxion 4201 binary "$COUNT" "$FIXTURES/control_sum_loop.fx" "$FIXTURES/memops_store_load.fx" "$POLY_FX" \
    -- "${runs[@]}"
  # The same programs' texts, mutated and assembled: binaries in the right
  # form whose instructions, ports and fields are wrong (most mutants do not
  # assemble).
  local assemble=() w
  for w in "$FXAS" -e "$POLY" -o @PREPARED@ @MUTANT@; do assemble+=(--prepare "$w"); done
  "$MUTATE" --reader fluxion --seed 4201 --text --count "$COUNT" --base "$SOURCE_DIR/tests/fixtures/control_sum_loop.fxs" \
    --base "$SOURCE_DIR/tests/system/memops/store_load.fxs" --base "$SOURCE_DIR/examples/poly.fxs" \
    "${assemble[@]}" --prepared-suffix .fx --jobs 2 --timeout 20 -- "${runs[@]}" ||
    fail "reader fluxion, assembled (seed 4201): runs that did not end as bad input must end (above)"
}

case_alpha() {
  mutate alpha 4202 binary "$COUNT" "$ALPHA_ELF" "$ALPHA_ECOFF" -- \
    "$GLIDER" "${LIMITS[@]}" -- "$EMPTY_FX" @MUTANT@ one --or \
    "${OSPREY_PINNED[@]}" "${LIMITS[@]}" "${SMALL[@]}" -- "$EMPTY_FX" @MUTANT@ one
}

# Options of both programs, then each program's own.
common_options() {
  printf '%s\n' '# a short run' '-sim/replicateInst 8' '-sim/maxOpenWaves 16' '-sim/noProgressThreshhold 2000' \
    '-sim/runnningStatPeriod 500' '-sim/fullStatsPeriod 2000' '-sim/printDebugCycles 3,10-20' \
    '-sim/waveOrderedScanDepth 64' '// the other comment' '-sim/useFrontiers true' '-output/debugGeneral false'
}

osprey_options() {
  common_options
  printf '%s\n' '-sim/rows 2' '-sim/cols 2' '-sim/dynamicPlacement exp4' '-sim/coherenceMode trivial' \
    '-sim/PE/virtualInstructions 8' '-sim/PE/queueLength 8' '-sim/PE/trellisMissDelay 3' \
    '-sim/domain/intraDomainDelay 1' '-sim/cluster/instructionToInstructionInterDomain 7' \
    '-sim/switch/routing/linkDelay 1' '-sim/storeBuffer/outputQueueLength 2'
}

case_options() {
  common_options >glider.opts
  printf '%s\n' '-sim/slowStoreBuffer false' '-sim/fastLoads true' >>glider.opts
  osprey_options >osprey.opts
  # The limits come after the file, so that they hold whatever it says.
  mutate options 4203 text $((COUNT / 2)) "$WORK/glider.opts" -- "$GLIDER" -include @MUTANT@ "${LIMITS[@]}" -- "$POLY_FX" "$POLY"
  mutate options 4203 text $((COUNT / 2)) "$WORK/osprey.opts" -- "${OSPREY_PINNED[@]}" -include @MUTANT@ "${LIMITS[@]}" -- "$POLY_FX" "$POLY"
}

cut_rerun() {  # file: the error output up to the STATISTICS line, and three more lines
  sed -n '1,/^STATISTICS:$/p' "$WORK/err" >"$1"
  grep -m 3 '^sim/' "$WORK/err" >>"$1"
}

case_rerun() {
  # The whole error output of a finished run, cut after the statistics' first lines.
  make_base "glider rerun file" "$GLIDER" -sim/runnningStatPeriod 500 -- "$POLY_FX" "$POLY"
  cut_rerun glider.rerun
  make_base "osprey rerun file" env "${OSPREY_PINNED[@]}" "${SMALL[@]}" -sim/runnningStatPeriod 500 \
    -- "$POLY_FX" "$POLY"
  cut_rerun osprey.rerun
  mutate rerun 4204 text $((COUNT / 2)) "$WORK/glider.rerun" -- "$GLIDER" -rerun @MUTANT@ "${LIMITS[@]}" -- "$POLY_FX" "$POLY"
  mutate rerun 4204 text $((COUNT / 2)) "$WORK/osprey.rerun" -- "${OSPREY_PINNED[@]}" -rerun @MUTANT@ "${LIMITS[@]}" -- "$POLY_FX" "$POLY"
}

case_applications() {
  # Two applications: the example, and a native entry with its argument.
  printf '%s\n' '# binary, name, program and its arguments' "$POLY_FX poly $POLY 3" \
    "$FIXTURES/memops_store_load.fx native none 12345" >apps.txt
  make_base "applications file" "$GLIDER" -sim/applications apps.txt
  mutate applications 4205 text "$COUNT" "$WORK/apps.txt" -- \
    "$GLIDER" -sim/applications @MUTANT@ "${LIMITS[@]}" --or \
    "${OSPREY_PINNED[@]}" -sim/applications @MUTANT@ "${LIMITS[@]}" "${SMALL[@]}"
}

case_layout() {
  make_base "layout file" env "${OSPREY_PINNED[@]}" "${SMALL[@]}" -sim/dynamicPlacement/outputFile "$WORK/layout.txt" \
    -- "$POLY_FX" "$POLY"
  [ -s layout.txt ] || die "osprey wrote no layout"
  mutate layout 4206 text "$COUNT" "$WORK/layout.txt" -- \
    "${OSPREY_PINNED[@]}" -sim/dynamicPlacement file -sim/dynamicPlacement/inputFile @MUTANT@ "${LIMITS[@]}" "${SMALL[@]}" \
    -- "$POLY_FX" "$POLY"
}

case_pins() {
  printf '%s\n' '# instruction, thread -> (row, column)' '0,0 -> (1,2)' '3 , 0->( 0 , 0 )  # a comment' \
    '9,0->(3,5)' '2,0->(1,2)' '12, 1 -> (2, 7)' >pins.txt
  mutate pins 4207 text "$COUNT" "$WORK/pins.txt" -- \
    "${OSPREY_PINNED[@]}" -sim/dynamicPlacement byhand -sim/HandPlacement/layoutFile @MUTANT@ "${LIMITS[@]}" "${SMALL[@]}" \
    -- "$POLY_FX" "$POLY"
}

case_profile() {
  make_base "profile" "$GLIDER" -sim/profile true -sim/profile/output "$WORK/profile.txt" -- "$POLY_FX" "$POLY"
  [ -s profile.txt ] || die "glider wrote no profile"
  mutate profile 4208 text "$COUNT" "$WORK/profile.txt" -- \
    "${OSPREY_PINNED[@]}" -sim/dynamicPlacement exp4 -sim/profile/input @MUTANT@ "${LIMITS[@]}" "${SMALL[@]}" \
    -- "$POLY_FX" "$POLY" --or \
    "${OSPREY_PINNED[@]}" -sim/dynamicPlacement exp4 -sim/dynamicPlacement/anneal true -sim/profile/input @MUTANT@ \
    "${LIMITS[@]}" "${SMALL[@]}" -- "$POLY_FX" "$POLY"
}

# A call to where the program has nothing ends the run at once, with the
# program's output so far and a crash line naming the address; qemu-alpha
# ends it with a signal. (Before, the engine ran on through zeroed pages,
# for minutes, until the image was full.)
case_wild_jump() {
  need "$WILD_JUMP"
  qemu_run "$WILD_JUMP" >qemu.out
  rc=$?
  [ $rc -gt 128 ] || fail "qemu-alpha: the wild call ended with status $rc, not by a signal"
  expect_same qemu.out "jumping" "qemu-alpha: the output before the call"
  local prog
  for prog in "$GLIDER" "$OSPREY"; do
    timeout 20 "$prog" "${LIMITS[@]}" -- "$EMPTY_FX" "$WILD_JUMP" >"$WORK/out" 2>"$WORK/err" </dev/null
    rc=$?
    local what="$(basename "$prog"): a call where the program has nothing"
    expect_rc 1 "$what"
    expect_out "jumping" "$what"
    expect_contains "$WORK/err" "Alpha program: instruction fetch at 0x7000000000, where the program has nothing" "$what"
    expect_line "$WORK/err" "Regression FAILED: SIGABRT" "$what"
  done
}

# Two results for one register of one call end the run with a message that
# names the instruction, its line and the register, not an assertion.
case_returned_twice() {
  local prog
  for prog in "$GLIDER" "$OSPREY"; do
    run "$prog" "${LIMITS[@]}" -- "$FIXTURES/mutation_poly_twice.fx" "$POLY"
    local what="$(basename "$prog"): a register returned twice"
    expect_rc 1 "$what"
    expect_lacks "$WORK/err" "Assertion" "$what"
    # (The later of the two, 18 on line 22 or 19 on line 23, whichever fires second.)
    grep -qE '^CRASH.*Fluxion program: instruction (18 \(line 22\)|19 \(line 23\)) returns register 30 a second time in one call of [A-Za-z_0-9]+$' \
      "$WORK/err" || fail "$what: no crash line naming the instruction, its line and the register"
    expect_line "$WORK/err" "Regression FAILED: SIGABRT" "$what"
  done
}

# A run that a CRASH line ends at once, under the pinned clock, leaves none
# of the clock library's named objects behind (they are named by the run's
# process id, and a later process given that id would fail to start under a
# pinned clock).
case_clock_objects() {
  osprey_options >osprey.opts
  "$MUTATE" --reader options --seed 4203 --text --count 30 --base "$WORK/osprey.opts" --jobs 2 --timeout 20 \
    --verbose -- "${OSPREY_PINNED[@]}" -include @MUTANT@ "${LIMITS[@]}" -- "$POLY_FX" "$POLY" >runs.txt ||
    fail "reader options (seed 4203): runs that did not end as bad input must end"
  local pids pid
  pids=$(sed -n 's/^case [0-9]* osprey (pid \([0-9]*\)): status 1: CRASH\[.*/\1/p' runs.txt)
  [ -n "$pids" ] || fail "no run ended with status 1 and a CRASH line: the case shows nothing"
  for pid in $pids; do
    [ ! -e "/dev/shm/faketime_shm_$pid" ] || fail "the pinned clock's shared memory of run $pid is left behind"
    [ ! -e "/dev/shm/sem.faketime_sem_$pid" ] || fail "the pinned clock's semaphore of run $pid is left behind"
  done
}

run_cases "${1:-all}" fluxion alpha options rerun applications layout pins profile wild_jump returned_twice clock_objects
