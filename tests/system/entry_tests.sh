#!/usr/bin/env bash
# Black-box tests of the program entry of glider and osprey.
#   entry_tests.sh CASE    runs one case; entry_tests.sh all runs every case.
# GLIDER and OSPREY name the two programs; ENTRY_FX and ENTRY_ALPHA a Fluxion
# binary and an Alpha program (which prints "hello") that make a finished run.
set -u

: "${GLIDER:?GLIDER must name the glider program}"
: "${OSPREY:?OSPREY must name the osprey program}"
: "${ENTRY_FX:?ENTRY_FX must name the Fluxion binary of a finished run}"
: "${ENTRY_ALPHA:?ENTRY_ALPHA must name the Alpha program of a finished run}"
for f in "$ENTRY_FX" "$ENTRY_ALPHA"; do
  [ -r "$f" ] || { echo "FAIL: $f is missing (not built?)"; exit 1; }
done

# Arguments after "--" of a run that loads and finishes.
GOOD_RUN=(-- "$ENTRY_FX" "$ENTRY_ALPHA")

USAGE='usage: <sim> <glider args> -- <exec.fx> <exec> [args] ...'

. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
begin_tests entry "${1:-all}"

# The verdict line is the last text, followed by the empty line that its
# reason's closing newline makes.
expect_verdict() {  # expected verdict line, what
  [ "$(tail -n 2 "$WORK/err" | head -n 1)" = "$1" ] || fail "$2: the verdict is not '$1'"
  [ "$(tail -c 2 "$WORK/err" | od -An -c | tr -d ' ')" = '\n\n' ] ||
    fail "$2: no empty line after the verdict"
}

# The debug switches in their declared order.
SWITCHES="debugAll forceDebugAll supressDebugAll"
for c in General Coherence AbstractCoherence AbstractProcessingElement AlphaProcessor \
  AnalyzeTrace BigVectorTest BoundedClockedInputPort CTTypes Cache CacheBlock CacheBlockTest \
  ClockedComponent ClockedInputPort CmdLineTest ComboPlacement RandomPackingPlacement \
  RandomSpreadingPlacement CommandLine CommandLineOption Component Contendable CoreTest \
  CrossbarDomainInterconnect BroadcastInterconnect DCCoherenceMonitor DCCoherenceTester DCEntry \
  DCEntryCreator DCOptions DCStats DCStatsRecorders DirectoryCoherence DirectoryCoherenceCreator \
  DfsBinpacker Domain DomainInterconnect DotReader DotWriter DumpTrace DumpTrace2 Engine \
  ExpPlacement1 ExpPlacement2 ExpPlacement3 ExpPlacement4 ExpPlacement5 ExpPlacement6 File \
  FileBackedMapTest FileOstream FilePlacement FileTest FixedBackingStore FlexiInterconnect \
  SharedBusDomainInterconnect FlowControlTest FreeListAllocated FunctionCallStub FunctionDefs \
  FunctionInfo FunctionalInterconnect FunctionalMemoryInterface FunctionalProcessingElement \
  FunctionalSimulator FunctionalStoreBuffer FunctionalSubstrate GenericSwitch \
  PeContentionCostComponent Profile GraphTest GreedyPlacement HijackNewDelete \
  IdealDomainInterconnect InputPort Instruction InstructionFormat InstructionImpl InstructionList \
  InstructionState IntraClusterSwitch IntraClusterSwitchConfiguration IntraClusterSwitchOptions \
  Osprey OspreyDomain OspreyCluster OspreyILSAccessor OspreyInstructionLoader \
  OspreyInstructionState OspreyInterconnect OspreyMemoryInterface OspreyNetworkSwitch \
  OspreyNetworkSwitchAux OspreyNetworkSwitchOptions OspreyPlacementStrategy \
  OspreyProcessingElement OspreySimulator OspreyStoreBuffer OspreySubstrate \
  L1CacheLineStateMachineEdges L2CacheLineStateMachineEdges LRUEvictionPolicy LRUTest Layout \
  LayoutAnnealer LayoutChange LayoutCostModel Loader Location MOESICreator MemoryInterface Message \
  NewDfsPlacement NewStripePlacement NoDelayOutputPort NoSharingCreator OptionSet OutputPort \
  Printable QueuedOutputPort RandomPlacement ReadyEntrySet RealCoherence RealCoherenceController \
  RealCoherenceStoreBufferState Regression ResourceUsage RoundRobinEvictionPolicy \
  ScrambledDfsPlacement SimOutput SimpleCoherence SharingCoherence SharingCoherenceController \
  SharingCoherenceStoreBuffer SimplePlacement SimpleProcessingElement SimpleSimulator \
  SimpleStoreBuffer SimulatorMain SingletonTest Sparse64BitMap Spill StackTracer StateMachine \
  StateMachineAux StateMachineTest StatsContainer StaticPlacement StripePlacement \
  StripableLocation Glider SwitchConfiguration SystemTrapHandler Test Test2 TestClockedComponent \
  TestComponent TestContainerComponent TestDomain TestMessage ThreadMemoryInterface \
  TrivialCoherence TrivialPlacementStrategy VisTool FxOpCode TrellisDataValue TrellisMessage \
  TrellisNetworkedComponent TrellisOptions TrellisValue TrellisValueStateMachine \
  WeightedRandomSelector WildCardTest Fx2dot ZFile ZFileTest MinPingPongDataCostComponent \
  MaxPingPongDataCostComponent DataCostComponent NetworkLatencyCostComponent \
  NetworkBandwidthCostComponent WorstCaseLayout; do
  SWITCHES="$SWITCHES debug$c"
done

# The SETTINGS block of $WORK/err as the options print it, checked for its shape.
check_settings_shape() {  # what
  local what=$1
  [ "$(sed -n 1p "$WORK/err")" = "SETTINGS:" ] || fail "$what: first line is not SETTINGS:"
  [ "$(sed -n 2p "$WORK/err")" = "-sim/messagesOfInterest " ] ||
    fail "$what: first option is not -sim/messagesOfInterest"
  local expected got
  expected=$(for s in $SWITCHES; do echo "-output/$s false"; done)
  got=$(grep -- '^-output/' "$WORK/err")
  [ "$(echo "$expected" | wc -l)" = 185 ] || fail "$what: the test's own list is not 185 long"
  [ "$got" = "$expected" ] || {
    fail "$what: the -output/ lines differ"
    diff <(echo "$expected") <(echo "$got") | head -10
  }
  # The 185 lines stand together.
  local first last
  first=$(grep -n -- '^-output/debugAll ' "$WORK/err" | cut -d: -f1)
  last=$(grep -n -- '^-output/debugWorstCaseLayout ' "$WORK/err" | cut -d: -f1)
  [ -n "$first" ] && [ $((last - first)) = 184 ] || fail "$what: the -output/ lines are not together"
}

case_settings_and_usage() {
  for prog in "$GLIDER" "$OSPREY"; do
    local name
    name=$(basename "$prog")
    run "$prog"
    expect_rc 1 "$name without a program"
    expect_file "$WORK/out" "" "$name without a program"
    check_settings_shape "$name"
    expect_file <(tail -n 4 "$WORK/err") "-regressionMode false
-sloppyArgs false
-maxCoreSize 0
$USAGE" "$name: the entry options close the block, the usage text follows"
    ! grep -q '^Regression' "$WORK/err" || fail "$name: a usage error prints a verdict"
    # One word after "--" is not a program either.
    run "$prog" -- only.fx
    expect_rc 1 "$name with one word after --"
    expect_file <(tail -n 1 "$WORK/err") "$USAGE" "$name with one word after --"
  done
}

case_illegal_options() {
  run "$GLIDER" -sim/noSuchOption 3 -b 1 -B 2 -output/suppressDebugAll true
  expect_rc 1 "undeclared options"
  expect_file "$WORK/err" "Illegal options:
-B 2
-b 1
-output/suppressDebugAll true
-sim/noSuchOption 3" "undeclared options"
  expect_file "$WORK/out" "" "undeclared options"
  # A declared option whose text does not parse ends the run, even one that
  # would otherwise finish: it never runs on with the default.
  for prog in "$GLIDER" "$OSPREY"; do
    for pair in "-sim/cycleCount abc|the value must be a whole number in decimal, from 0 to 18446744073709551615" \
                "-output/debugAll yes|the value must be true, false, 1 or 0"; do
      why=${pair#*|}
      pair=${pair%|*}
      # shellcheck disable=SC2086
      run "$prog" $pair "${GOOD_RUN[@]}"
      expect_rc 1 "$(basename "$prog") $pair"
      expect_file "$WORK/err" \
        "CRASH[Util/CommandLineOption.cpp:<LINE>]:  Illegal value '${pair#* }' for option ${pair% *}: $why" \
        "$(basename "$prog") $pair"
      expect_file "$WORK/out" "" "$(basename "$prog") $pair"
    done
  done
}

case_sloppy_args() {
  run "$GLIDER" -sim/noSuchOption 3 -sloppyArgs true
  expect_rc 1 "sloppyArgs without a program"
  expect_lacks "$WORK/err" "Illegal options" "sloppyArgs"
  expect_lacks "$WORK/err" "noSuchOption" "sloppyArgs"
  expect_contains "$WORK/err" "-sloppyArgs true" "sloppyArgs"
  expect_file <(tail -n 1 "$WORK/err") "$USAGE" "sloppyArgs"
}

case_regression_mode() {
  run "$GLIDER" -regressionMode true -sim/noSuchOption 3
  expect_rc 1 "regressionMode with an undeclared option"
  expect_file "$WORK/err" "" "regressionMode with an undeclared option"
  expect_file "$WORK/out" "" "regressionMode with an undeclared option"
  run "$OSPREY" -regressionMode true
  expect_rc 1 "regressionMode without a program"
  expect_file "$WORK/err" "" "regressionMode without a program"
  for prog in "$GLIDER" "$OSPREY"; do
    run "$prog" -regressionMode true "${GOOD_RUN[@]}"
    expect_rc 0 "regressionMode, a finished run"
    expect_file "$WORK/err" "Regression PASSED" "regressionMode shows only the verdict"
    expect_file "$WORK/out" "hello" "regressionMode keeps the program's own output"
    # Without it the same run shows the SETTINGS and STATISTICS blocks too.
    run "$prog" "${GOOD_RUN[@]}"
    expect_rc 0 "a finished run"
    expect_contains "$WORK/err" "STATISTICS:" "a finished run"
    expect_file <(tail -n 1 "$WORK/err") "Regression PASSED" "a finished run"
  done
}

case_include_files() {
  mkdir -p dir1 dir2
  printf '%s\n' '# a comment' '// another' '-output/debugGeneral true' '-sim/cycleCount -5 ignored' >here.opts
  printf '%s\n' '-output/debugDomain true' >dir2/there.opts
  printf '%s' '-sim/applications' >dir1/short.opts  # one word: ignored
  run "$GLIDER" -include here.opts -I dir1 -I dir2 -include there.opts -include short.opts
  expect_rc 1 "option files"
  expect_file <(grep '^Trying' "$WORK/err") "Trying ./here.opts
Trying ./there.opts
Trying dir1/there.opts
Trying dir2/there.opts
Trying ./short.opts
Trying dir1/short.opts" "the search order"
  expect_contains "$WORK/err" "-output/debugGeneral true" "a value from ./here.opts"
  expect_contains "$WORK/err" "-output/debugDomain true" "a value from dir2"
  expect_contains "$WORK/err" "-sim/cycleCount 18446744073709551611" "a value beginning with - in a file"
  expect_contains "$WORK/err" "-sim/applications " "a one-word line"
  expect_file <(tail -n 1 "$WORK/err") "$USAGE" "option files"
  # A later pair replaces the included value.
  run "$GLIDER" -include here.opts -output/debugGeneral false
  expect_contains "$WORK/err" "-output/debugGeneral false" "a later pair wins"
}

case_include_errors() {
  run "$GLIDER" -include missing.opts -I dir
  expect_rc 1 "a missing option file (no handlers yet)"
  if ! grep -qE '^CRASH\[Util/CommandLine.cpp:[0-9]+\]:  Can.t load options from missing.opts$' "$WORK/err"; then
    fail "a missing option file: no crash line"
  fi
  expect_file <(grep '^Trying' "$WORK/err") "Trying ./missing.opts" "-I after -include is not searched"
  # Option files that include each other end with a message instead of recursing.
  echo '-include b.opts' >a.opts
  echo '-include a.opts' >b.opts
  timeout 20 "$GLIDER" -include a.opts >"$WORK/out" 2>"$WORK/err"
  rc=$?
  expect_rc 1 "a cycle of option files"
  expect_contains "$WORK/err" "Option files nested more than 16 deep" "a cycle of option files"
  # A key without a value.
  run "$OSPREY" -sim/instCount -5
  expect_rc 1 "a value beginning with - on the command line"
  expect_contains "$WORK/err" "]:  Missing arguement to option -sim/instCount" "a missing value"
  expect_lacks "$WORK/err" "SETTINGS:" "a missing value"
}

case_rerun() {
  run "$GLIDER" -sim/cycleCount 77 -output/debugCache true -sim/printDebugCycles 3,10-20 \
    -sim/applications "" "${GOOD_RUN[@]}"
  expect_rc 0 "the first run"
  cp "$WORK/err" first.txt
  sed -n '/^SETTINGS:$/,/^STATISTICS:$/p' first.txt >first.settings
  expect_contains first.settings "-sim/printDebugCycles 3,10-20" "the first run"
  run "$GLIDER" -rerun first.txt "${GOOD_RUN[@]}"
  expect_rc 0 "the rerun"
  sed -n '/^SETTINGS:$/,/^STATISTICS:$/p' "$WORK/err" >second.settings
  cmp -s first.settings second.settings || {
    fail "the rerun does not reproduce the SETTINGS block"
    diff first.settings second.settings | head
  }
  # The output of a usage error has no STATISTICS line and ends with the
  # usage line, which is no option: skipped, with one warning.
  run "$OSPREY" -output/debugCache true
  cp "$WORK/err" usage.txt
  run "$OSPREY" -rerun usage.txt
  expect_rc 1 "the rerun of a usage error"
  expect_contains "$WORK/err" "Ran off end of file reading options: usage.txt" "no STATISTICS line"
  expect_contains "$WORK/err" "]:  Skipped 1 line that begins with no option key (a hyphen and a letter) reading \
options from usage.txt" "the usage line is no option"
  expect_lacks "$WORK/err" "Illegal options:" "the usage line is no option"
  expect_line "$WORK/err" "-output/debugCache true" "the rerun of a usage error"
  # An undeclared option of the block is refused, unless -sloppyArgs true
  # follows the -rerun pair (the block's own sloppyArgs line replaces one
  # given before it).
  printf '%s\n' "SETTINGS:" "-sim/noSuchOption 3" "-sloppyArgs false" "STATISTICS:" >foreign.txt
  run "$OSPREY" -rerun foreign.txt "${GOOD_RUN[@]}"
  expect_rc 1 "an undeclared option in the block"
  expect_file "$WORK/err" "Illegal options:
-sim/noSuchOption 3" "an undeclared option in the block"
  run "$OSPREY" -rerun foreign.txt -sloppyArgs true "${GOOD_RUN[@]}"
  expect_rc 0 "sloppyArgs after -rerun"
  expect_lacks "$WORK/err" "Illegal options:" "sloppyArgs after -rerun"
  expect_passed "sloppyArgs after -rerun"
  run "$OSPREY" -sloppyArgs true -rerun foreign.txt "${GOOD_RUN[@]}"
  expect_contains "$WORK/err" "Illegal options:" "sloppyArgs before -rerun is replaced"
}

# round_trip WHAT PROGRAM OPTIONS...: a glider run with the options (and,
# when PROGRAM is "program", the finished run's program after "--") replays
# to the same SETTINGS, STATISTICS and output (replay_round_trip), and only
# option lines stand between "SETTINGS:" and the first "STATISTICS:": the
# held-back status text comes after the first statistics.
round_trip() {
  local what=$1 program=()
  [ "$2" = program ] && program=("${GOOD_RUN[@]}")
  shift 2
  replay_round_trip "$what" 1 "$GLIDER" "$@" "${program[@]}"
  ! sed -n '/^SETTINGS:$/,/^STATISTICS:$/p' first.txt | sed '1d;$d' | grep -v -- '^-' >foreign.lines || {
    fail "$what: lines other than options in the SETTINGS block"
    head -n 3 foreign.lines >&2
  }
}

case_rerun_round_trip() {
  round_trip "fullStatsPeriod 0" program -sim/fullStatsPeriod 0
  expect_contains first.txt "fullStatsPeriod is 0: no periodic statistics are printed" "fullStatsPeriod 0"
  printf '%s\n' "$ENTRY_FX x $ENTRY_ALPHA" >apps
  round_trip "an application file" none -sim/applications apps -sim/fullStatsPeriod 0
  expect_contains first.txt "$ENTRY_ALPHA|Initialized 1 applications." "an application file"
  expect_contains first.txt "fullStatsPeriod is 0" "an application file"
}

case_crash_verdict() {
  run "$GLIDER" -sim/applications "$WORK/no-such-file"
  expect_rc 1 "a crash after the verdict is set up"
  expect_verdict "Regression FAILED: SIGABRT" "a crash after the verdict is set up"
  run "$OSPREY" -regressionMode true -sim/applications "$WORK/no-such-file"
  expect_rc 1 "a crash in regression mode"
  expect_file <(grep Regression "$WORK/err") "Regression FAILED: SIGABRT" "a crash in regression mode"
}

# Starts PROGRAM ARGS... blocked reading its application file from a pipe that
# this shell holds open; sets $pid once the SETTINGS block is out.
start_blocked() {
  rm -f fifo "$WORK/out" "$WORK/err"  # no stale text from an earlier run
  mkfifo fifo
  env --default-signal "$@" -sim/applications /dev/stdin <fifo >"$WORK/out" 2>"$WORK/err" &
  pid=$!
  exec 3>fifo
  local i
  for i in $(seq 200); do
    grep -qs -- '^-maxCoreSize ' "$WORK/err" && return 0
    sleep 0.05
  done
  fail "the program did not reach its applications"
}

finish_blocked() {
  wait "$pid"
  rc=$?
  exec 3>&-
}

case_signals() {
  for sig in INT TERM; do
    for prog in "$GLIDER" "$OSPREY"; do
      start_blocked "$prog"
      kill -s "$sig" "$pid"
      finish_blocked
      expect_rc 1 "SIG$sig"
      expect_verdict "Regression FAILED: SIG$sig" "SIG$sig"
    done
  done
}

# A signal while the simulation runs: the statistics so far, then the verdict.
case_signals_during_run() {
  : "${ENTRY_SPIN:?ENTRY_SPIN must name an Alpha program that runs until stopped}"
  [ -r "$ENTRY_SPIN" ] || { fail "$ENTRY_SPIN is missing (not built?)"; return; }
  for sig in INT TERM; do
    rm -f "$WORK/out" "$WORK/err"  # no stale text from an earlier run
    env --default-signal "$GLIDER" -- "$ENTRY_FX" "$ENTRY_SPIN" >"$WORK/out" 2>"$WORK/err" </dev/null &
    pid=$!
    local i
    for i in $(seq 200); do
      grep -qs spinning "$WORK/out" && break
      sleep 0.05
    done
    grep -qs spinning "$WORK/out" || fail "the program did not start running"
    kill -s "$sig" "$pid"
    wait "$pid"
    rc=$?
    expect_rc 1 "SIG$sig during the run"
    expect_verdict "Regression FAILED: SIG$sig" "SIG$sig during the run"
    expect_contains "$WORK/err" "STATISTICS:" "SIG$sig during the run prints the statistics"
    # The statistics come before the verdict.
    local stats verdict
    stats=$(grep -n '^STATISTICS:$' "$WORK/err" | tail -n 1 | cut -d: -f1)
    verdict=$(grep -n '^Regression FAILED' "$WORK/err" | cut -d: -f1)
    [ -n "$stats" ] && [ -n "$verdict" ] && [ "$stats" -lt "$verdict" ] ||
      fail "SIG$sig during the run: the statistics do not precede the verdict"
  done
}

case_core_limit() {
  local hard want
  hard=$(ulimit -Hc)
  want=4096
  [ "$hard" = unlimited ] || [ "$hard" -ge 4096 ] || want=$hard
  start_blocked "$GLIDER"
  expect_file <(awk '/^Max core file size/ {print $5, $6}' /proc/$pid/limits) "0 0" "the default core limit"
  kill -TERM "$pid"
  finish_blocked
  start_blocked "$GLIDER" -maxCoreSize "$want"
  expect_file <(awk '/^Max core file size/ {print $5, $6}' /proc/$pid/limits) "$want $want" \
    "the core limit from maxCoreSize"
  kill -TERM "$pid"
  finish_blocked
}

case_missing_environment() {
  for prog in "$GLIDER" "$OSPREY"; do
    env -u USER -u PWD "$prog" >"$WORK/out" 2>"$WORK/err" </dev/null
    rc=$?
    expect_rc 1 "no USER, no PWD"
    expect_file <(tail -n 1 "$WORK/err") "$USAGE" "no USER, no PWD"
    env -i "$prog" "${GOOD_RUN[@]}" >"$WORK/out" 2>"$WORK/err" </dev/null
    rc=$?
    expect_rc 0 "an empty environment"
  done
}

case_trace_gate() {
  # glider prints the trace points whose gate is open; osprey never does.
  run "$GLIDER" -output/debugDomain true "${GOOD_RUN[@]}"
  expect_contains "$WORK/err" "==== Cycle 1 ==== Pending" "glider with debugDomain"
  run "$GLIDER" -output/debugAll true -output/debugDomain false "${GOOD_RUN[@]}"
  expect_lacks "$WORK/err" "==== Cycle" "glider with debugAll but not debugDomain"
  run "$GLIDER" -output/debugDomain true -output/supressDebugAll true "${GOOD_RUN[@]}"
  expect_lacks "$WORK/err" "==== Cycle" "glider with supressDebugAll"
  run "$GLIDER" -output/forceDebugAll true -output/supressDebugAll true "${GOOD_RUN[@]}"
  expect_contains "$WORK/err" "==== Cycle 1 ==== Pending" "glider with forceDebugAll"
  run "$OSPREY" -output/forceDebugAll true -output/debugDomain true "${GOOD_RUN[@]}"
  expect_rc 0 "osprey with forceDebugAll"
  expect_lacks "$WORK/err" "==== Cycle" "osprey with forceDebugAll"
}

case_program_words() {
  # The application file wins over the words after "--".
  printf '# comment\n' >apps
  run "$GLIDER" -sim/applications apps -- missing.fx missing
  expect_rc 0 "an application file of comments"
  expect_contains "$WORK/err" "Initialized 0 applications." "an application file of comments"
  printf 'one two\n' >bad-apps
  run "$GLIDER" -sim/applications bad-apps
  expect_rc 1 "a malformed application file"
  expect_contains "$WORK/err" "Malformed line in application spec file" "a malformed application file"
  # Unreadable program files are a usage error.
  run "$OSPREY" -- missing.fx missing
  expect_rc 1 "a program that does not load"
  expect_file <(tail -n 1 "$WORK/err") "$USAGE" "a program that does not load"
}

# Bad input of every kind ends with a clear message and exit status 1, before
# the run or during loading, never with the abort signal's own status.
case_bad_inputs() {
  local what
  for prog in "$GLIDER" "$OSPREY"; do
    local name
    name=$(basename "$prog")
    # An option value that does not parse.
    run "$prog" -sim/cycleCount abc "${GOOD_RUN[@]}"
    expect_rc 1 "$name: an illegal option value"
    expect_contains "$WORK/err" "Illegal value 'abc' for option -sim/cycleCount" "$name: an illegal option value"
    # A missing option file, and one that is a directory.
    run "$prog" -include missing.opts "${GOOD_RUN[@]}"
    expect_rc 1 "$name: a missing -include file"
    expect_contains "$WORK/err" "Can't load options from missing.opts" "$name: a missing -include file"
    run "$prog" -rerun missing.txt "${GOOD_RUN[@]}"
    expect_rc 1 "$name: a missing -rerun file"
    expect_contains "$WORK/err" "Can't open file for option loading: missing.txt" "$name: a missing -rerun file"
    mkdir -p adir
    run "$prog" -include adir "${GOOD_RUN[@]}"
    expect_rc 1 "$name: a directory as option file"
    expect_contains "$WORK/err" "Error loading options from adir" "$name: a directory as option file"
    # Malformed option files: a value that does not parse, a key without its dash.
    printf '%s\n' '-sim/cycleCount twelve' >badvalue.opts
    run "$prog" -include badvalue.opts "${GOOD_RUN[@]}"
    expect_rc 1 "$name: a malformed value in an option file"
    expect_contains "$WORK/err" "Illegal value 'twelve' for option -sim/cycleCount" "$name: a malformed value in an option file"
    expect_lacks "$WORK/err" "Regression PASSED" "$name: a malformed value in an option file"
    printf '%s\n' 'sim/cycleCount 12' >badkey.opts
    run "$prog" -include badkey.opts "${GOOD_RUN[@]}"
    expect_rc 1 "$name: a key without its dash in an option file"
    expect_contains "$WORK/err" "Illegal options:" "$name: a key without its dash"
    expect_contains "$WORK/err" "sim/cycleCount 12" "$name: a key without its dash"
    # Truncated Fluxion binaries: every cut of the good one.
    local size n
    size=$(wc -c <"$ENTRY_FX")
    for n in 0 3 $((size / 2)) $((size - 1)); do
      head -c "$n" "$ENTRY_FX" >cut.fx
      run "$prog" -- cut.fx "$ENTRY_ALPHA"
      what="$name: a Fluxion binary cut to $n of $size bytes"
      expect_rc 1 "$what"
      expect_contains "$WORK/err" "cut.fx: bad Fluxion binary: the file ends in the middle of" "$what"
      expect_lacks "$WORK/err" "Regression PASSED" "$what"
      expect_file "$WORK/out" "" "$what"
    done
    # Files that are no Alpha executable: text, and zeros (read as an ECOFF
    # file without sections, whose entry point nothing holds).
    yes 'this is a text file, not an Alpha program' | head -c 3000 >text.exe
    head -c 2000 /dev/zero >zeros.exe
    for exe in text.exe zeros.exe; do
      what="$name: $exe as the Alpha program"
      timeout 20 "$prog" -- "$ENTRY_FX" "$exe" >"$WORK/out" 2>"$WORK/err" </dev/null
      rc=$?
      expect_rc 1 "$what"
      expect_contains "$WORK/err" "Can't load Alpha executable $exe" "$what"
      expect_contains "$WORK/out" "Could not load file!" "$what"
      expect_file <(tail -n 1 "$WORK/err") "$USAGE" "$what"
    done
    expect_contains "$WORK/out" "Entry point 0 lies in no loaded section" "$name: zeros as the Alpha program"
  done
}

# The simulator's output files stay where the run started, whatever
# directory the program changed to.
case_output_paths_after_chdir() {
  : "${ENTRY_CHDIR:?ENTRY_CHDIR must name an Alpha program that changes directory}"
  [ -r "$ENTRY_CHDIR" ] || { fail "$ENTRY_CHDIR is missing (not built?)"; return; }
  # Only glider profiles.
  for prog in "$GLIDER"; do
    rm -rf sub prof.txt
    mkdir sub
    run "$prog" -sim/profile true -sim/profile/output prof.txt -- "$ENTRY_FX" "$ENTRY_CHDIR"
    expect_rc 0 "$(basename "$prog"): a program that changes directory"
    expect_file "$WORK/out" "moved" "$(basename "$prog"): the program changed directory"
    [ -s prof.txt ] || fail "$(basename "$prog"): no profile in the start directory"
    [ ! -e sub/prof.txt ] || fail "$(basename "$prog"): the profile followed the program's chdir"
    expect_contains prof.txt "/************* InstrNodes *************/" "$(basename "$prog"): the profile"
  done
}

# The loop program, whose one result leaves through a sink on standard output.
loop_run() {  # PROGRAM [options...]: LOOP_RUN becomes a run of the loop with the options
  local prog=$1
  shift
  LOOP_RUN=("$prog" "$@" -- "$ENTRY_LOOP" none 20 4096)
}
LOOP_LINE='(reg 20) Receives Data <0:0:20>:210 0xd2'

# Standard output that cannot be written (a full device, closed, read-only):
# the result is lost, so no PASSED; the verdict names the channel and the
# system's error, and the status is 1.
case_lost_stdout() {
  : "${ENTRY_LOOP:?ENTRY_LOOP must name the loop program}"
  [ -r "$ENTRY_LOOP" ] || { fail "$ENTRY_LOOP is missing (not built?)"; return; }
  echo text >readonly
  local prog name how mode error what
  for prog in "$GLIDER" "$OSPREY"; do
    name=$(basename "$prog")
    for mode in "" "-regressionMode true"; do
      # shellcheck disable=SC2086
      loop_run "$prog" $mode
      for how in full closed readonly; do
        what="$name${mode:+ in regression mode}, standard output $how"
        case $how in
          full) "${LOOP_RUN[@]}" >/dev/full 2>"$WORK/err" </dev/null; rc=$?; error="No space left on device" ;;
          closed) "${LOOP_RUN[@]}" >&- 2>"$WORK/err" </dev/null; rc=$?; error="Bad file descriptor" ;;
          readonly) "${LOOP_RUN[@]}" 1<readonly 2>"$WORK/err" </dev/null; rc=$?; error="Bad file descriptor" ;;
        esac
        expect_rc 1 "$what"
        expect_lacks "$WORK/err" "Regression PASSED" "$what"
        expect_verdict "Regression FAILED: standard output: $error" "$what"
        [ -z "$mode" ] || expect_same "$WORK/err" "Regression FAILED: standard output: $error" "$what"
        expect_same readonly "text" "$what: the read-only file"
      done
      run "${LOOP_RUN[@]}"
      expect_rc0 "$name${mode:+ in regression mode}, standard output writable"
      expect_out "$LOOP_LINE" "$name${mode:+ in regression mode}, standard output writable"
      expect_passed "$name${mode:+ in regression mode}, standard output writable"
    done
  done
}

# Standard error that cannot be written (a full device, closed): the run
# ends with status 1, never by the abort signal.
case_failing_stderr() {
  : "${ENTRY_LOOP:?ENTRY_LOOP must name the loop program}"
  local prog name how mode what
  for prog in "$GLIDER" "$OSPREY"; do
    name=$(basename "$prog")
    for mode in "" "-regressionMode true"; do
      # shellcheck disable=SC2086
      loop_run "$prog" $mode
      for how in full closed; do
        what="$name${mode:+ in regression mode}, standard error $how"
        case $how in
          full) "${LOOP_RUN[@]}" >"$WORK/out" 2>/dev/full </dev/null; rc=$? ;;
          closed) "${LOOP_RUN[@]}" >"$WORK/out" 2>&- </dev/null; rc=$? ;;
        esac
        split_cost_lines
        expect_rc 1 "$what"
      done
    done
    # In regression mode the run itself finishes: its result is written.
    expect_out "$LOOP_LINE" "$name in regression mode, standard error closed"
  done
}

# Every output-file option, pointed at a full device and at a directory: the
# run ends with status 1 and a message naming the file and the system's error.
case_output_files() {
  : "${ENTRY_LOOP:?ENTRY_LOOP must name the loop program}"
  mkdir -p adir
  local progs option extra prog target error what
  while IFS='|' read -r progs option extra; do
    for prog in $progs; do
      for target in /dev/full adir; do
        [ "$target" = adir ] && error="Is a directory" || error="No space left on device"
        what="$(basename "${!prog}") $option $target"
        # shellcheck disable=SC2086
        loop_run "${!prog}" $extra "$option" "$target"
        run "${LOOP_RUN[@]}"
        expect_rc 1 "$what"
        expect_contains "$WORK/err" "$target: $error" "$what"
        expect_lacks "$WORK/err" "Regression PASSED" "$what"
      done
    done
  done <<'ROWS'
GLIDER OSPREY|-sim/profile/output|-sim/profile true
OSPREY|-sim/vis/outFilename|
OSPREY|-sim/dynamicPlacement/anneal/reportFile|-sim/dynamicPlacement/anneal true
OSPREY|-sim/dynamicPlacement/outputFile|
ROWS
}

cases="settings_and_usage illegal_options sloppy_args regression_mode include_files
  include_errors rerun rerun_round_trip crash_verdict signals signals_during_run core_limit missing_environment
  program_words trace_gate"
run_cases "${1:-all}" $cases
