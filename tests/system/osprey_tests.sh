#!/usr/bin/env bash
# osprey end to end. Usage: osprey_tests.sh CASE (environment from osprey.cmake).
#   programs_<mode>_<placement>: the programs glider runs, under that
#   coherence mode and placement strategy, print what they print under
#   qemu-alpha (or, for a native program, under glider) and pass.
set -u
case_name="$1"
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
FAIL_FAST=1  # the first failure ends a case
begin_tests osprey "$case_name"

for f in "$OSPREY" "$GLIDER" "$VIS_DUMP" "$QEMU_ALPHA" "$KERNEL" "$CALLS" "$SHUFFLE" "$HELLO" "$NESTED" "$DOTS" \
         "$FIXTURES/glider_sys_kernel.fx" "$FIXTURES/glider_sys_calls.fx" "$FIXTURES/example_poly.fx" \
         "$FIXTURES/osprey_nested.fx" "$FIXTURES/osprey_threads.fx" \
         "$FIXTURES/osprey_early_end_probabilistic.fx" "$FIXTURES/osprey_late_thread_create.fx" \
         "$FIXTURES/memops_shuffle.fx" "$FIXTURES/memops_store_load.fx" "$FIXTURES/memops_kinds.fx" \
         "$FIXTURES/entry_empty.fx" "$FIXTURES/memory_loop.fx" "$FIXTURES/osprey_open1_tok.fx" \
         "$FIXTURES/osprey_dot.fx" "$FIXTURES/osprey_magicl1_open1_ovl.fx" "$FIXTURES/osprey_nosharing_watchdog.fx" \
         "$EXAMPLES/poly"; do
  need "$f"
done

# Until the default mode ("sharing") and placement ("exp4") are built, runs
# name the built ones; these are the interim choices.
INTERIM=(-sim/coherenceMode none -sim/dynamicPlacement trivial)

# osprey FX EXE [options...]: one run.
osprey() {
  local fx="$1" exe="$2"
  shift 2
  run "$OSPREY" "$@" -- "$fx" "$exe"
}

# same_as_qemu FX EXE DATAFLOW-COUNT [options...]: the program's output
# equals qemu-alpha's, the run passes with status 0 and counted that many
# dataflow instructions.
same_as_qemu() {
  local fx="$1" exe="$2" count="$3"
  shift 3
  qemu_run "$exe" >expected || fail "qemu-alpha failed on $exe"
  [ -s expected ] || fail "qemu-alpha printed nothing for $exe"
  osprey "$fx" "$exe" "$@"
  expect_rc0 "osprey $(basename "$exe") $*"
  expect_out_file expected "osprey $(basename "$exe") $*"
  expect_passed "osprey $(basename "$exe") $*"
  [ -z "$count" ] || expect_stat totalInstructionsExecuted "$count" "dataflow count of $(basename "$exe")"
}

# The programs glider runs, under one mode and placement.
programs() {  # programs MODE PLACEMENT
  local opts=(-sim/coherenceMode "$1" -sim/dynamicPlacement "$2")
  same_as_qemu "$FIXTURES/glider_sys_kernel.fx" "$KERNEL" 4536 "${opts[@]}"
  same_as_qemu "$FIXTURES/glider_sys_calls.fx" "$CALLS" 11000 "${opts[@]}"
  same_as_qemu "$FIXTURES/example_poly.fx" "$EXAMPLES/poly" 880 "${opts[@]}"
  same_as_qemu "$FIXTURES/memops_shuffle.fx" "$SHUFFLE" "" "${opts[@]}"
  # A native program: what glider prints.
  run "$GLIDER" -- "$FIXTURES/memops_store_load.fx" none 12345
  cp "$WORK/out" expected
  run "$OSPREY" "${opts[@]}" -- "$FIXTURES/memops_store_load.fx" none 12345
  expect_rc0 "store_load"
  expect_out_file expected "store_load"
  expect_passed "store_load"
  # A request of every kind in one wave: the lines glider prints, in the
  # order the machine's timing gives them.
  run "$GLIDER" -- "$FIXTURES/memops_kinds.fx" none -1867788817
  sort "$WORK/out" >expected
  [ "$(grep -c . expected)" = 14 ] || fail "glider printed $(grep -c . expected) answers of kinds"
  run "$OSPREY" "${opts[@]}" -- "$FIXTURES/memops_kinds.fx" none -1867788817
  expect_rc0 "kinds"
  sort "$WORK/out" | cmp -s expected - || { sort "$WORK/out" | diff expected - >&2; fail "kinds: outputs differ"; }
  expect_passed "kinds"
  expect_line "$WORK/err" "Creating thread 5" "kinds"
  # The machine ran: messages were made and delivered, cycles passed.
  osprey "$FIXTURES/glider_sys_kernel.fx" "$KERNEL" "${opts[@]}"
  [ "$(stat messageLatency | wc -c)" -gt 1 ] || fail "no latency histogram"
  [ "$(stat totalMessages)" -gt 4536 ] || fail "too few messages: $(stat totalMessages)"
}

# same_as_glider COUNT FX ARGS -- OPTIONS...: a native program prints the
# COUNT lines glider prints (in any order) and passes.
same_as_glider() {
  local count="$1" fx="$2"
  shift 2
  local args=()
  while [ "$1" != -- ]; do args+=("$1"); shift; done
  shift
  run "$GLIDER" -- "$fx" "${args[@]}"
  sort "$WORK/out" >expected
  [ "$(grep -c . expected)" = "$count" ] || fail "glider printed $(grep -c . expected) lines for $(basename "$fx")"
  run "$OSPREY" "$@" -- "$fx" "${args[@]}"
  expect_rc0 "$(basename "$fx") $*"
  sort "$WORK/out" | cmp -s expected - || { sort "$WORK/out" | diff expected - >&2; fail "$(basename "$fx"): outputs differ"; }
  expect_passed "$(basename "$fx") $*"
}

# glider_sorted FILE ARGS...: glider's output of a run, sorted, in FILE.
glider_sorted() {
  local file=$1
  shift
  run "$GLIDER" "$@"
  expect_rc0 "glider $*"
  sort "$WORK/out" >"$file"
}

# osprey_sorted EXPECTED WHAT ARGS...: osprey prints the lines of EXPECTED
# (in any order) and passes.
osprey_sorted() {
  local expected=$1 what=$2
  shift 2
  run "$OSPREY" "$@"
  expect_rc0 "$what"
  sort "$WORK/out" | cmp -s "$expected" - || {
    sort "$WORK/out" | diff "$expected" - | head >&2
    fail "$what: outputs differ"
  }
  expect_passed "$what"
}

# The machine of the open-request bound's runs: three clusters in a row, one
# instance slot per element, the combo placement.
ROW3=(-sim/rows 1 -sim/cols 3 -sim/dynamicPlacement combo -sim/PE/virtualInstructions 1)
# Loads and stores of one thread that the memory interface releases two at a
# time, and an application file of the dot product beside overlapping
# threads: under the bound of 1 each once lost an access held back by it.
TOKENS=("$FIXTURES/osprey_open1_tok.fx" x 65536 46738 1082158554)
apps_file() {
  printf '%s x %s dot\n%s x x 65536 19416 1802807373\n' "$FIXTURES/osprey_dot.fx" "$DOTS" \
    "$FIXTURES/osprey_magicl1_open1_ovl.fx" >apps.txt
}

# The live-lock watch: runs whose messages take 400 cycles a hop.
SLOW=(-sim/cluster/instructionToInstructionSamePE 400 -sim/noProgressThreshhold 100000000)

# A one-thread read-modify-write loop of twenty waves: each waits on its load.
LOOP=("$FIXTURES/memory_loop.fx" none 20 4096)
# osprey_loop [options...]: osprey on the loop.
osprey_loop() { run "$OSPREY" "$@" -- "${LOOP[@]}"; }

# fits FILE: each line of options (which may begin with a limit of address
# space in KB, else 2 GB) runs one cycle of the memory loop within that
# limit and 60 seconds, and passes.
fits() {
  local opts limit
  while read -r opts; do
    limit=2097152
    [[ "$opts" =~ ^[0-9] ]] && read -r limit opts <<<"$opts"
    # shellcheck disable=SC2086
    run_limited "$limit" timeout 60 "$OSPREY" -sim/cycleCount 1 $opts -- \
      "$FIXTURES/memory_loop.fx" none 20 4096
    expect_rc0 "$opts"
    expect_passed "$opts"
  done <"$1"
}

case "$case_name" in
  programs_*)
    rest=${case_name#programs_}
    programs "${rest%%_*}" "${rest#*_}"
    ;;
  open_bound_reproducers)
    # An access that the bound holds back starts once the open count falls:
    # glider's lines under the bounds 1 and 2 and the default.
    glider_sorted tokens.txt -- "${TOKENS[@]}"
    [ "$(grep -c . tokens.txt)" = 33 ] || fail "glider printed $(grep -c . tokens.txt) lines of tokens"
    apps_file
    glider_sorted apps.expected -sim/applications apps.txt
    [ "$(grep -c . apps.expected)" = 46 ] || fail "glider printed $(grep -c . apps.expected) lines of the applications"
    for bound in 1 2 default; do
      limit=()
      [ "$bound" = default ] || limit=(-sim/storeBuffer/maxOpenCoherenceRequests "$bound")
      osprey_sorted tokens.txt "tokens under NoSharing, bound $bound" -sim/coherenceMode directory \
        -sim/coherence/protocol NoSharing "${ROW3[@]}" "${limit[@]}" -- "${TOKENS[@]}"
      osprey_sorted apps.expected "applications under MagicL1, bound $bound" -sim/coherenceMode directory \
        -sim/coherence/protocol MagicL1 "${ROW3[@]}" "${limit[@]}" -sim/applications apps.txt
    done
    ;;
  open_bound_*)
    # One coherence mode (or directory protocol) at the bounds 1 and 2 on the
    # three-cluster machine: each program prints glider's lines and passes.
    mode=${case_name#open_bound_}
    opts=(-sim/coherenceMode "${mode%%_*}")
    [ "$mode" = "${mode#directory_}" ] || opts+=(-sim/coherence/protocol "${mode#directory_}")
    apps_file
    n=0
    while read -r -a program; do
      n=$((n + 1))
      glider_sorted "expected$n" "${program[@]}"
      for bound in 1 2; do
        osprey_sorted "expected$n" "$mode, bound $bound: ${program[*]}" "${opts[@]}" "${ROW3[@]}" \
          -sim/storeBuffer/maxOpenCoherenceRequests "$bound" "${program[@]}"
      done
    done <<PROGRAMS
-- $FIXTURES/glider_sys_kernel.fx $KERNEL
-- $FIXTURES/glider_sys_calls.fx $CALLS
-- $FIXTURES/example_poly.fx $EXAMPLES/poly
-- $FIXTURES/memops_shuffle.fx $SHUFFLE
-- $FIXTURES/memops_store_load.fx none 12345
-- $FIXTURES/glider_sys_dots.fx $DOTS
-- $FIXTURES/osprey_nested.fx $NESTED
-- $FIXTURES/osprey_threads.fx none 100
-- $FIXTURES/memory_loop.fx none 20 4096
-- $FIXTURES/osprey_late_thread_create.fx x 65536 89980 2057526702
-- $FIXTURES/osprey_early_end_probabilistic.fx x 65536 31816 103737226
-- ${TOKENS[*]}
-sim/applications apps.txt
PROGRAMS
    [ "$n" = 13 ] || fail "ran $n programs"
    ;;
  slow_port_watchdog)
    # 64 threads sharing one line on 16 x 16 clusters: an L1 port stays taken
    # for more than 100000 cycles while the L2 keeps finishing its accesses.
    # The watchdog lets the slow run end: glider's lines.
    WATCHED=("$FIXTURES/osprey_nosharing_watchdog.fx" x 65536 59481 1909512497)
    glider_sorted expected -- "${WATCHED[@]}"
    [ "$(grep -c . expected)" = 567 ] || fail "glider printed $(grep -c . expected) lines of the shared line"
    osprey_sorted expected "64 threads on one line" -sim/coherenceMode directory -sim/coherence/protocol NoSharing \
      -sim/dynamicPlacement trivial -sim/rows 16 -sim/cols 16 -sim/PE/virtualInstructions 1 -- "${WATCHED[@]}"
    expect_lacks "$WORK/err" "Cache port watchdog" "64 threads on one line"
    ;;
  two_applications)
    printf '%s x %s kernel\n# a comment line\n%s x %s calls\n' \
      "$FIXTURES/glider_sys_kernel.fx" "$KERNEL" "$FIXTURES/glider_sys_calls.fx" "$CALLS" >apps.txt
    { qemu_run "$KERNEL"; qemu_run "$CALLS"; } | sort >expected
    run "$OSPREY" "${INTERIM[@]}" -sim/applications apps.txt
    expect_rc0 "two applications"
    sort "$WORK/out" | cmp -s expected - || { sort "$WORK/out" | diff expected - >&2; fail "outputs differ"; }
    expect_contains "$WORK/err" "Initialized 2 applications." "two applications"
    expect_passed "two applications"
    expect_stat totalInstructionsExecuted 15536 "two applications"
    ;;
  nested_calls)
    # f's results fed straight from its sources come back late (placement,
    # eviction, a second program), after g's call of h has begun: each goes
    # to f's call, which finishes once g has returned.
    for opts in "-sim/dynamicPlacement dfs" "-sim/PE/virtualInstructions 2"; do
      # shellcheck disable=SC2086
      same_as_qemu "$FIXTURES/osprey_nested.fx" "$NESTED" "" $opts
    done
    printf '%s x %s one\n%s x %s two\n' "$FIXTURES/osprey_nested.fx" "$NESTED" "$FIXTURES/osprey_nested.fx" "$NESTED" \
      >apps.txt
    { qemu_run "$NESTED"; qemu_run "$NESTED"; } | sort >expected
    run "$OSPREY" -sim/applications apps.txt
    expect_rc0 "two copies"
    sort "$WORK/out" | cmp -s expected - || { sort "$WORK/out" | diff expected - >&2; fail "two copies: outputs differ"; }
    expect_passed "two copies"
    ;;
  sink_lines)
    # Sink lines and the Alpha program's own writes: with output to a file,
    # whole lines in program order; with output to a pipe, an application
    # file of a native sink program and the Alpha program gives whole lines
    # under both simulators (their order between the programs is timing).
    need "$DOTS"
    need "$FIXTURES/glider_sys_dots.fx"
    qemu_run "$DOTS" >expected || fail "qemu-alpha failed on $DOTS"
    osprey "$FIXTURES/glider_sys_dots.fx" "$DOTS"
    expect_rc0 "osprey, output to a file"
    expect_passed "osprey, output to a file"
    expect_dots_in_order "$WORK/out" expected "osprey, output to a file"
    cp "$WORK/out" dots.out
    # The native program alone; as the second application its tags carry
    # application id 1.
    run "$GLIDER" -- "$FIXTURES/osprey_threads.fx" none 100
    [ "$(grep -c '^(reg [0-9]*) Receives Data <0:' "$WORK/out")" = 16 ] || fail "glider: 16 sink lines of threads"
    sed -e 's/ Receives Data <0:/ Receives Data <1:/' "$WORK/out" | cat dots.out - | sort >whole.txt
    printf '%s x %s dots\n%s x none 100\n' "$FIXTURES/glider_sys_dots.fx" "$DOTS" "$FIXTURES/osprey_threads.fx" \
      >apps.txt
    for sim in "$GLIDER" "$OSPREY"; do
      what="$(basename "$sim"), output to a pipe"
      "$sim" -sim/applications apps.txt 2>"$WORK/err" </dev/null | cat >"$WORK/out"
      rc=${PIPESTATUS[0]}
      expect_rc0 "$what"
      expect_passed "$what"
      sort "$WORK/out" | cmp -s whole.txt - || { sort "$WORK/out" | diff whole.txt - >&2; fail "$what: lines differ"; }
    done
    ;;
  evicted_destinations)
    # Instances evicted while a message for them is on its way: the message
    # reaches the holder of unplaced instances, which sends it back to be
    # placed and delivered again (counted as bounces) and fires nothing.
    bounced() { [ "$(stat UncachedCluster/UncachedDomain/UncachedProcessingElement/bounces)" -gt 0 ] ||
      fail "$1: no message bounced"; }
    # Two Alpha programs under a dynamic placement with one instance per element.
    printf '%s x %s kernel\n%s x %s calls\n' \
      "$FIXTURES/glider_sys_kernel.fx" "$KERNEL" "$FIXTURES/glider_sys_calls.fx" "$CALLS" >apps.txt
    { qemu_run "$KERNEL"; qemu_run "$CALLS"; } | sort >expected
    run "$OSPREY" -sim/dynamicPlacement dfs -sim/PE/virtualInstructions 1 -sim/applications apps.txt
    expect_rc0 "dfs, one instance per element"
    sort "$WORK/out" | cmp -s expected - || { sort "$WORK/out" | diff expected - >&2; fail "dfs: outputs differ"; }
    expect_passed "dfs, one instance per element"
    bounced "dfs, one instance per element"
    # Two native programs whose stripes share the elements.
    printf '%s x none 100\n%s x none 7\n' "$FIXTURES/osprey_threads.fx" "$FIXTURES/osprey_threads.fx" >native.txt
    run "$GLIDER" -sim/applications native.txt
    sort "$WORK/out" >expected
    [ "$(grep -c . expected)" = 32 ] || fail "glider printed $(grep -c . expected) lines for two thread programs"
    run "$OSPREY" -sim/dynamicPlacement stripe -sim/applications native.txt
    expect_rc0 "stripe, two native programs"
    sort "$WORK/out" | cmp -s expected - || { sort "$WORK/out" | diff expected - >&2; fail "stripe: outputs differ"; }
    expect_passed "stripe, two native programs"
    bounced "stripe, two native programs"
    # Sixteen threads on a machine of one cluster, in the simple protocol.
    run "$GLIDER" -- "$FIXTURES/osprey_threads.fx" none 100
    sort "$WORK/out" >expected
    run "$OSPREY" -sim/rows 1 -sim/cols 1 -sim/coherenceMode simple -- "$FIXTURES/osprey_threads.fx" none 100
    expect_rc0 "one cluster, simple protocol"
    sort "$WORK/out" | cmp -s expected - || { sort "$WORK/out" | diff expected - >&2; fail "one cluster: outputs differ"; }
    expect_passed "one cluster, simple protocol"
    bounced "one cluster, simple protocol"
    ;;
  queued_message)
    # A message that a store buffer's full port leaves queued, sent outside
    # the store buffer's own cycle, still leaves: all three sink lines.
    same_as_glider 3 "$FIXTURES/osprey_early_end_probabilistic.fx" x 65536 31816 103737226 -- \
      -sim/coherenceMode directory -sim/coherence/protocol Probabilistic -sim/dynamicPlacement trivial \
      -sim/PE/virtualInstructions 1
    ;;
  late_thread_create)
    # A thread creation handed to the memory interface after its wave has
    # finished is performed: both threads' lines.
    same_as_glider 14 "$FIXTURES/osprey_late_thread_create.fx" x 65536 89980 2057526702 -- \
      -sim/coherenceMode directory -sim/dynamicPlacement trivial -sim/coherence/L2Cache/numBlocks 32
    ;;
  directory_refusals)
    # An option of the sharing protocol is no option in directory mode.
    run "$OSPREY" -sim/coherenceMode directory -sim/coherence/cacheLines 64 -sim/dynamicPlacement trivial -- \
      "$FIXTURES/entry_empty.fx" "$HELLO"
    expect_rc 1 "a sharing option"
    expect_contains "$WORK/err" "Illegal options:" "a sharing option"
    expect_line "$WORK/err" "-sim/coherence/cacheLines 64" "a sharing option"
    expect_lacks "$WORK/err" "SETTINGS:" "a sharing option"
    # So is the probability of a protocol that is not chosen.
    run "$OSPREY" -sim/coherenceMode directory -sim/coherence/prob/l1HitProbability 0.5 -sim/dynamicPlacement trivial -- \
      "$FIXTURES/entry_empty.fx" "$HELLO"
    expect_rc 1 "prob under NoSharing"
    expect_line "$WORK/err" "-sim/coherence/prob/l1HitProbability 0.5" "prob under NoSharing"
    # The kinds fixture has a test-and-set: the agent refuses it.
    run "$OSPREY" -sim/coherenceMode directory -sim/dynamicPlacement trivial -- "$FIXTURES/memops_kinds.fx" none -1867788817
    expect_rc 1 "a test-and-set"
    expect_contains "$WORK/err" "Unhandled request type TestAndSetRequest" "a test-and-set"
    expect_contains "$WORK/err" "Regression FAILED: SIGABRT" "a test-and-set"
    expect_lacks "$WORK/err" "Regression PASSED" "a test-and-set"
    # NoSharing invalidates an L1 block only through a control port of its
    # bank: an L1 without one is refused at start-up naming the option. Its
    # L2, and the L1 of the other protocols, take 0 and run as glider does.
    G2="-sim/rows 2 -sim/cols 2 -sim/coherenceMode directory -sim/dynamicPlacement trivial"
    # shellcheck disable=SC2086
    run "$OSPREY" $G2 -sim/coherence/protocol NoSharing -sim/coherence/L1Cache/numControlPortsPerBank 0 -- \
      "$FIXTURES/memops_store_load.fx" none 12345
    expect_rc 1 "NoSharing without L1 control ports"
    expect_file "$WORK/err" "Illegal value 0 for option -sim/coherence/L1Cache/numControlPortsPerBank: the NoSharing \
protocol invalidates an L1 block only through a control port of its bank, so an L1 bank needs at least one" \
      "NoSharing without L1 control ports"
    expect_file "$WORK/out" "" "NoSharing without L1 control ports"
    run "$GLIDER" -- "$FIXTURES/memops_store_load.fx" none 12345
    cp "$WORK/out" expected
    for opts in "NoSharing -sim/coherence/L2Cache/numControlPortsPerBank 0" \
                "Probabilistic -sim/coherence/L1Cache/numControlPortsPerBank 0" \
                "MagicL1 -sim/coherence/L1Cache/numControlPortsPerBank 0"; do
      # shellcheck disable=SC2086
      run "$OSPREY" $G2 -sim/coherence/protocol $opts -- "$FIXTURES/memops_store_load.fx" none 12345
      expect_rc0 "$opts"
      expect_out_file expected "$opts"
      expect_passed "$opts"
    done
    # The default command line (mode "sharing", placement "exp4") runs.
    run "$OSPREY" -- "$FIXTURES/entry_empty.fx" "$HELLO"
    expect_rc0 "the default command line"
    expect_passed "the default command line"
    ;;
  directory_*)
    # Directory mode under one protocol: the memory fixtures print what they
    # print elsewhere, the options and statistics of the mode are listed.
    protocol=${case_name#directory_}
    opts=(-sim/coherenceMode directory -sim/coherence/protocol "$protocol" -sim/dynamicPlacement trivial)
    same_as_qemu "$FIXTURES/memops_shuffle.fx" "$SHUFFLE" "" "${opts[@]}"
    expect_contains "$WORK/err" "-sim/coherence/protocol $protocol" "the protocol in SETTINGS"
    run "$GLIDER" -- "$FIXTURES/memops_store_load.fx" none 12345
    cp "$WORK/out" expected
    run "$OSPREY" "${opts[@]}" -- "$FIXTURES/memops_store_load.fx" none 12345
    expect_rc0 "store_load"
    expect_out_file expected "store_load"
    expect_passed "store_load"
    # SETTINGS: the option groups under -sim/coherence/, "prob" only with
    # its protocol, and the cache monitor's two options.
    got=$(grep -E '^-sim/coherence/' "$WORK/err" | sed -e 's/ .*//' | sed -e 's,^-sim/coherence/,,' |
      sed -e 's,/.*,/,' | uniq | tr '\n' ' ')
    want="L1Cache/ L2Cache/ MainMemory/ protocol controllerEntriesExecutedPerCycle "
    [ "$protocol" = Probabilistic ] && want="${want}prob/ "
    compare_text "$got" "$want" "the -sim/coherence/ groups"
    [ "$(grep -c '^-sim/coherence/L1Cache/' "$WORK/err")" = 11 ] || fail "L1Cache options"
    [ "$(grep -c '^-sim/coherence/L2Cache/' "$WORK/err")" = 11 ] || fail "L2Cache options"
    expect_line "$WORK/err" "-sim/coherence/L2Cache/numBanks 32" "2 x (rows + cols) L2 banks"
    expect_line "$WORK/err" "-sim/coherence/MainMemory/readLatency 1000" "main memory"
    expect_line "$WORK/err" "-sim/coherence/controllerEntriesExecutedPerCycle 1" "entries per cycle"
    if [ "$protocol" = Probabilistic ]; then
      expect_line "$WORK/err" "-sim/coherence/prob/l1HitProbability 0.8" "the probability"
    fi
    expect_line "$WORK/err" "-sim/CacheTransactionMonitor/expireTransactions false" "the cache monitor"
    expect_line "$WORK/err" "-sim/CacheTransactionMonitor/maxTransactionCycles 100000" "the cache monitor"
    # STATISTICS: the 40 coherence statistics in order.
    last=$(grep -n '^STATISTICS:$' "$WORK/err" | tail -n 1 | cut -d: -f1)
    tail -n +"$last" "$WORK/err" >final.txt
    got=$(grep -E '^sim/coherence/[A-Za-z0-9]+ = ' final.txt | sed -e 's, = .*,,' -e 's,^sim/coherence/,,' | tr '\n' ' ')
    want="latency averageLatency transactionCount accessCount l1HitCount l1MissCount l1MissRate l2HitCount \
l2MissCount l2MissRate loadCount storeCount storeRatio storeHitCount storeMissCount loadHitCount loadMissCount \
loadLatency averageLoadLatency storeLatency averageStoreLatency compulsoryMissCount storeMissRate \
loadSetConflictMissCount loadBankConflictMissCount loadMissRate loadCapacityMissCount loadUnknownMissCount \
storeSetConflictMissCount storeBankConflictMissCount storeCapacityMissCount storeUnknownMissCount \
totalBankConflictMissCount totalSetConflictMissCount totalCapacityMissCount totalBankConflictMissRate \
totalSetConflictMissRate totalCapacityMissRate l2CapacityMissCount l1SetIndexHistogram "
    compare_text "$got" "$want" "the 40 coherence statistics"
    expect_stat coherence/transactionCount 0 "transactionCount"
    [ "$(stat coherence/accessCount final.txt)" -gt 0 ] || fail "no L1 access counted"
    # The caches' bank statistics: 32 L2 banks, one bank per L1.
    for b in 0 31; do
      expect_contains final.txt "sim/DirController/L2Cache/bank$b/numFreeReadWritePorts = " "L2 bank $b"
    done
    expect_lacks final.txt "sim/DirController/L2Cache/bank32/" "no 33rd L2 bank"
    [ "$(grep -c '^sim/cluster[0-9-]*/storeBuffer[0-9-]*/cache[0-9-]*/L1Cache/bank0/numFreeControlPorts = ' final.txt)" = 64 ] ||
      fail "an L1 bank per cluster"
    # Nothing in flight between the markers.
    sed -n '/^sim\/CacheTransactionMonitor\/incompleteTransactions = /,/^\*\*\* END ACTIVE CACHE TRANSACTIONS \*\*\*$/p' \
      final.txt >between.txt
    expect_file between.txt "sim/CacheTransactionMonitor/incompleteTransactions = *** ACTIVE CACHE TRANSACTIONS ***
*** END ACTIVE CACHE TRANSACTIONS ***" "incompleteTransactions"
    # A directory entry per block the protocol brought to the directory, each
    # with its block statistics; only NoSharing uses the L2.
    entries=$(stat coherence/compulsoryMissCount final.txt)
    [ "$(grep -c '^CacheBlock(0x[0-9a-f]*)/capacityMisses = 0$' final.txt)" = "$entries" ] ||
      fail "block statistics per directory entry"
    case "$protocol" in
      NoSharing)
        [ "$entries" -gt 0 ] || fail "no directory entry"
        [ "$(stat coherence/l2MissCount final.txt)" -gt 0 ] || fail "no L2 miss"
        # The visualisation log writes an L2 and an L1 hit rate at every
        # period start.
        osprey "$FIXTURES/glider_sys_kernel.fx" "$KERNEL" "${opts[@]}" -sim/vis/outFilename trace.bin \
          -sim/vis/period 1000 -sim/vis/chunkSize 300
        expect_rc0 "a traced run"
        expect_passed "a traced run"
        "$VIS_DUMP" trace.bin >dump.txt || fail "the trace does not read back"
        periods=$(($(stat Cycles) / 1000))
        [ "$periods" -gt 0 ] || fail "the traced run is too short"
        compare_text "$(grep -E '^1[45] ' dump.txt | tr '\n' ' ')" \
          "$(awk -v n="$periods" 'BEGIN { for (k = 1; k <= n; k++) printf "14 %d 15 %d ", k * 1000, k * 1000 }')" \
          "the hit-rate events"
        ;;
      *)
        expect_stat coherence/l2HitCount 0 "$protocol l2HitCount"
        expect_stat coherence/l2MissCount 0 "$protocol l2MissCount"
        [ "$protocol" = MagicL1 ] && expect_stat coherence/compulsoryMissCount 0 "MagicL1 makes no directory entry"
        ;;
    esac
    ;;
  refused_values)
    # Option values that no run could finish end at start-up with one line
    # naming the option, exit status 1, before SETTINGS. Each row: the
    # value shown, the key, then the command line's options.
    printf '%s\n' '-sim/PE/trellisMissDelay -5' >minus5.opts
    printf '%s\n' '-sim/replicateInst -1' >copies.opts
    printf '0,0->(0,0)\n' >pins.txt
    ROUTES="networkToStoreBuffer storeBufferToNetwork instructionToNetwork networkToInstruction \
instructionToInstructionSamePE instructionToInstructionIntraDomain instructionToInstructionInterDomain \
storeBufferToInstruction instructionToStoreBuffer l2CacheToNetwork networkToL2Cache l2CacheToStoreBuffer \
storeBufferToL2Cache"
    DIR=(-sim/coherenceMode directory)
    {
      echo "1 -sim/maxOpenWaves -sim/maxOpenWaves 1"
      echo "0 -sim/maxOpenWaves -sim/maxOpenWaves 0"
      echo "2147483648 -sim/PE/trellisMissDelay -sim/PE/trellisMissDelay 2147483648"
      echo "4294967295 -sim/PE/trellisMissDelay -sim/PE/trellisMissDelay 4294967295"
      echo "4294967291 -sim/PE/trellisMissDelay -include minus5.opts"
      echo "2147483648 -sim/PE/queueFetchDelay -sim/PE/queueFetchDelay 2147483648"
      echo "2147483648 -sim/PE/magicDataDelay -sim/PE/magicDataDelay 2147483648"
      echo "1 -sim/PE/queueFetchDelay -sim/PE/trellisMissDelay 2147483647 -sim/PE/addMatchTableMissDelay true -sim/PE/queueFetchDelay 1"
      echo "4294967295 -sim/switch/routing/linkDelay -sim/switch/routing/linkDelay 4294967295"
      echo "2147483648 -sim/switch/routing/linkDelay -sim/switch/routing/linkDelay 2147483648"
      echo "2147483648 -sim/cluster/instructionToInstructionIntraDomain -sim/cluster/instructionToInstructionIntraDomain 2147483648"
      for r in $ROUTES; do echo "1048577 -sim/cluster/$r -sim/cluster/$r 1048577"; done
      for m in simple aggressive sharing; do
        echo "2147483648 -sim/coherence/l2HitDelay -sim/coherenceMode $m -sim/coherence/l2HitDelay 2147483648"
        echo "18446744073709551615 -sim/coherence/l2MissDelay -sim/coherenceMode $m -sim/coherence/l2MissDelay 18446744073709551615"
      done
      for c in L1Cache L2Cache; do
        for o in readHitLatency writeHitLatency; do
          echo "2147483648 -sim/coherence/$c/$o ${DIR[*]} -sim/coherence/$c/$o 2147483648"
        done
      done
      for o in readLatency writeLatency; do
        echo "2147483648 -sim/coherence/MainMemory/$o ${DIR[*]} -sim/coherence/MainMemory/$o 2147483648"
      done
      echo "2147483648 -sim/CacheTransactionMonitor/maxTransactionCycles ${DIR[*]} -sim/CacheTransactionMonitor/maxTransactionCycles 2147483648"
      # Counts and capacities: 0 lets nothing through; above the bound the
      # parts they size would take the host's memory (an option file's -1).
      for o in PE/executePerCycle PE/outputQueueLength PE/outputPortCount PE/inputsPerQueuePerCycle \
               domain/peBusWidth domain/memoryInputsPerCycle domain/memoryBusWidth \
               switch/routing/outputPortQueueLength storeBuffer/inputPorts storeBuffer/outputQueueLength \
               storeBuffer/maxOpenCoherenceRequests waveOrderedScanDepth; do
        echo "0 -sim/$o -sim/$o 0"
      done
      for c in L1Cache L2Cache; do
        echo "0 -sim/coherence/$c/numReadWritePortsPerBank ${DIR[*]} -sim/coherence/$c/numReadWritePortsPerBank 0"
        echo "0 -sim/coherence/$c/numReadWritePortsPerBank ${DIR[*]} -sim/coherence/$c/numReadWritePortsPerBank 0 -sim/coherence/$c/numReadPortsPerBank 1"
        for o in numControlPortsPerBank numReadPortsPerBank numReadWritePortsPerBank numWritePortsPerBank; do
          echo "1025 -sim/coherence/$c/$o ${DIR[*]} -sim/coherence/$c/$o 1025"
        done
      done
      echo "4294967295 -sim/coherence/L1Cache/numBlocks ${DIR[*]} -sim/coherence/L1Cache/numBlocks 4294967295"
      echo "1048577 -sim/coherence/L1Cache/numBlocks ${DIR[*]} -sim/coherence/L1Cache/numBlocks 1048577"
      for o in PE/queueLength PE/outputPortCount domain/peBusCount switch/routing/outputPortBuffers \
               storeBuffer/outputPortBuffers storeBuffer/inputPorts; do
        echo "1025 -sim/$o -sim/$o 1025"
        echo "4294967295 -sim/$o -sim/$o 4294967295"
      done
      echo "1000000 -sim/PE/queueLength -sim/PE/queueLength 1000000"
      for o in PE/executePerCycle PE/outputQueueLength PE/inputsPerQueuePerCycle domain/peBusWidth \
               domain/memoryInputsPerCycle domain/memoryBusWidth storeBuffer/outputQueueLength; do
        echo "1048577 -sim/$o -sim/$o 1048577"
      done
      # exp5 makes a walker and prints a line per copy at set-up.
      echo "4294967295 -sim/replicateInst -sim/dynamicPlacement exp5 -include copies.opts"
      echo "4194305 -sim/replicateInst -sim/dynamicPlacement exp5 -sim/replicateInst 4194305"
      # Every strategy that keeps a table per instruction copy.
      for p in trivial exp4 exp5 exp6 combo; do
        echo "0 -sim/replicateInst -sim/dynamicPlacement $p -sim/replicateInst 0"
      done
      echo "0 -sim/replicateInst -sim/dynamicPlacement byhand -sim/HandPlacement/layoutFile pins.txt -sim/replicateInst 0"
      # A queued output port needs a buffer.
      for o in switch/routing/outputPortBuffers storeBuffer/outputPortBuffers; do
        echo "0 -sim/$o -sim/$o 0"
      done
      # The protocols' caches: powers of two, at most 2^14 lines per store
      # buffer, 2^20 lines of L2, 4096 bytes per line.
      for m in sharing simple aggressive; do
        M="-sim/coherenceMode $m"
        for o in cacheLineSize l2cacheLineSize; do
          echo "8192 -sim/coherence/$o $M -sim/coherence/$o 8192"
          echo "2147483648 -sim/coherence/$o $M -sim/coherence/$o 2147483648"
          echo "48 -sim/coherence/$o $M -sim/coherence/$o 48"
        done
        echo "32768 -sim/coherence/cacheLines $M -sim/coherence/cacheLines 32768"
        echo "2147483648 -sim/coherence/cacheLines $M -sim/coherence/cacheLines 2147483648"
        echo "96 -sim/coherence/cacheLines $M -sim/coherence/cacheLines 96"
        echo "0 -sim/coherence/cacheAssoc $M -sim/coherence/cacheAssoc 0"
        echo "8 -sim/coherence/cacheAssoc $M -sim/coherence/cacheLines 4 -sim/coherence/cacheAssoc 8"
        echo "2097152 -sim/coherence/l2cacheLines $M -sim/coherence/l2cacheLines 2097152"
        echo "2147483648 -sim/coherence/l2cacheLines $M -sim/coherence/l2cacheLines 2147483648"
        echo "3 -sim/coherence/l2cacheAssoc $M -sim/coherence/l2cacheAssoc 3"
      done
      echo "32768 -sim/coherence/prefetchCacheLines -sim/coherence/prefetchCacheLines 32768"
      echo "2147483648 -sim/coherence/prefetchCacheLines -sim/coherence/prefetchCacheLines 2147483648"
      for c in L1Cache L2Cache; do
        echo "8192 -sim/coherence/$c/blockSize ${DIR[*]} -sim/coherence/$c/blockSize 8192"
      done
    } >refused.txt
    while read -r value key opts; do
      # shellcheck disable=SC2086
      run "$OSPREY" $opts -- "$FIXTURES/entry_empty.fx" "$HELLO"
      expect_rc 1 "$opts"
      expect_contains "$WORK/err" "Illegal value $value for option $key: " "$opts"
      # (An option file's search is reported first.)
      [ "$(grep -vc '^Trying ' "$WORK/err")" = 1 ] || fail "$opts: more than the one line"
      expect_file "$WORK/out" "" "$opts"
    done <refused.txt
    # A geometry a protocol cannot use names the options that give it. Each
    # row: the options, then the start of the message.
    DIR_L2='the L2 of coherence mode "directory" has 2 x (rows + cols) banks, here 2 x (-sim/rows 3 + -sim/cols 2) = 10, and that count must be a power of 2 that divides -sim/coherence/L2Cache/numBlocks'
    while IFS='|' read -r opts text; do
      # shellcheck disable=SC2086
      run "$OSPREY" $opts -- "$FIXTURES/example_poly.fx" "$EXAMPLES/poly"
      expect_rc 1 "$opts"
      expect_contains "$WORK/err" "$text" "$opts"
      expect_lacks "$WORK/err" "SETTINGS:" "$opts"
      expect_lacks "$WORK/err" "CRASH" "$opts"
    done <<EOF_GEOMETRY
-sim/coherenceMode sharing -sim/rows 3 -sim/cols 1|Illegal machine geometry for coherence mode "sharing": -sim/rows 3 and -sim/cols 1;
-sim/coherenceMode directory -sim/rows 3 -sim/cols 2|numBanks (10) does not divide numBlocks (256) evenly: $DIR_L2 256
-sim/coherenceMode directory -sim/rows 3 -sim/cols 2 -sim/coherence/L2Cache/numBlocks 320|Expected a power of 2, got 10: $DIR_L2 320
EOF_GEOMETRY
    # Other messages of a bad value or file name the option or the file,
    # with their own words kept. Each row: the program, the text, then the
    # command line's options.
    {
      for prog in osprey glider; do
        echo "$prog|Illegal range \"nosuch\" in a set of ranges (no number) for option -sim/messagesOfInterest|-sim/messagesOfInterest nosuch"
        echo "$prog|Illegal range \"2-x\" in a set of ranges (no number) for option -sim/printDebugCycles|-sim/printDebugCycles 1,2-x"
        echo "$prog|Cannot generate profile without filename to which to write results (-sim/profile/output)|-sim/profile true"
      done
      for c in L1Cache L2Cache; do
        echo "osprey|Expected a power of 2, got 0 for option -sim/coherence/$c/blockSize|${DIR[*]} -sim/coherence/$c/blockSize 0"
      done
      echo "osprey|Profile: Cannot open profile file absent.txt: No such file or directory, exiting|-sim/dynamicPlacement exp4 -sim/profile/input absent.txt"
      # The annealer's settings, checked when it is built.
      A=-sim/dynamicPlacement/anneal
      echo "osprey|LayoutAnnealer: Start temperature must be greater than 0 ($A/startTemp 0)|$A true $A/startTemp 0"
      echo "osprey|LayoutAnnealer: Iterations per temperature must be greater than 0 ($A/iterationsPerTemp 0)|$A true $A/iterationsPerTemp 0"
    } >named.txt
    while IFS='|' read -r prog text opts; do
      # shellcheck disable=SC2086
      if [ "$prog" = osprey ]; then run "$OSPREY" $opts -- "$FIXTURES/entry_empty.fx" "$HELLO"
      else run "$GLIDER" $opts -- "$FIXTURES/entry_empty.fx" "$HELLO"; fi
      expect_rc 1 "$prog $opts"
      expect_contains "$WORK/err" "$text" "$prog $opts"
      expect_lacks "$WORK/err" "Regression PASSED" "$prog $opts"
    done <named.txt
    # A number is read whole: what is not entirely one (an empty value
    # included) ends the run naming the option, before anything runs, in
    # both programs and for every kind of number. Each row: the programs,
    # the key, what a value must be, the values, then the options that make
    # the key's component (none for most).
    U64="the value must be a whole number in decimal, from 0 to 18446744073709551615"
    U32="the value must be a whole number in decimal, from 0 to 4294967295"
    I32="the value must be a whole number in decimal, from -2147483648 to 2147483647"
    DBL="the value must be a finite number in decimal (such as 2, 0.5 or 1e3)"
    while IFS='|' read -r progs key why values context; do
      for prog in $progs; do
        for value in $values; do
          [ "$value" = EMPTY ] && value=""
          [ "$prog" = glider ] && p=$GLIDER || p=$OSPREY
          run "$p" $context "$key" "$value" -- "$FIXTURES/entry_empty.fx" "$HELLO"
          expect_rc 1 "$prog $key '$value'"
          expect_file "$WORK/err" "CRASH[Util/CommandLineOption.cpp:<LINE>]:  Illegal value '$value' for option $key: $why" \
            "$prog $key '$value'"
          expect_file "$WORK/out" "" "$prog $key '$value'"
        done
      done
    done <<EOF_WHOLE
glider osprey|-sim/cycleCount|$U64|1e6 1e3 1e308 0x10 5.5 12abc EMPTY 18446744073709551616 +
glider osprey|-sim/waveOrderedScanDepth|$U32|1e3 0x10 5.5 12abc EMPTY 4294967296 +-1
osprey|-sim/dynamicPlacement/anneal/startTemp|$I32|1e3 0x10 5.5 12abc EMPTY 2147483648
osprey|-sim/coherence/prob/l1HitProbability|$DBL|0x10 0x1p3 12abc EMPTY inf nan 1e309 1e 1.2.3|-sim/coherenceMode directory -sim/coherence/protocol Probabilistic
EOF_WHOLE
    # Blanks around a number and a leading "+" are taken; a floating-point
    # value takes an exponent.
    for pair in "-sim/cycleCount| +5 |-sim/cycleCount 5" "-sim/waveOrderedScanDepth|+7|-sim/waveOrderedScanDepth 7" \
                "-sim/coherence/prob/l1HitProbability|1e-1|-sim/coherence/prob/l1HitProbability 0.1" \
                "-sim/coherence/prob/l1HitProbability|2.5e-1 |-sim/coherence/prob/l1HitProbability 0.25" \
                "-sim/dynamicPlacement/anneal/startTemp|+3|-sim/dynamicPlacement/anneal/startTemp 3"; do
      IFS='|' read -r key value line <<<"$pair"
      context=""
      [[ "$key" == */prob/* ]] && context="-sim/coherenceMode directory -sim/coherence/protocol Probabilistic"
      run "$OSPREY" $context "$key" "$value" -- "$FIXTURES/entry_empty.fx" "$HELLO"
      expect_rc0 "$key '$value'"
      expect_line "$WORK/err" "$line" "$key '$value' in SETTINGS"
    done
    run "$GLIDER" -sim/cycleCount " +5 " -- "$FIXTURES/entry_empty.fx" "$HELLO"
    expect_rc0 "glider -sim/cycleCount ' +5 '"
    expect_line "$WORK/err" "-sim/cycleCount 5" "glider -sim/cycleCount ' +5 '"
    # glider refuses a scan depth of 0 the same way.
    run "$GLIDER" -sim/waveOrderedScanDepth 0 -- "$FIXTURES/entry_empty.fx" "$HELLO"
    expect_rc 1 "glider -sim/waveOrderedScanDepth 0"
    expect_file "$WORK/err" "Illegal value 0 for option -sim/waveOrderedScanDepth: a count or capacity of 0 never lets anything through" \
      "glider -sim/waveOrderedScanDepth 0"
    # At the limits the values are taken.
    for opts in "-sim/maxOpenWaves 2" "-sim/cluster/instructionToInstructionIntraDomain 1048576" \
                "-sim/coherence/cacheLineSize 4096" "-sim/coherence/l2cacheLineSize 4096" \
                "-sim/coherence/cacheLines 16384" "-sim/coherence/prefetchCacheLines 16384" \
                "-sim/coherence/l2cacheLines 1048576" "-sim/switch/routing/outputPortBuffers 1" \
                "-sim/PE/queueLength 1024" "-sim/PE/outputPortCount 1024" "-sim/domain/memoryBusWidth 1048576" \
                "-sim/storeBuffer/inputPorts 1" "-sim/waveOrderedScanDepth 1" \
                "-sim/switch/routing/linkDelay 2147483647" "-sim/PE/trellisMissDelay 2147483647" \
                "-sim/coherence/l2MissDelay 2147483647"; do
      # shellcheck disable=SC2086
      run "$OSPREY" $opts -- "$FIXTURES/entry_empty.fx" "$HELLO"
      expect_rc0 "$opts"
      expect_line "$WORK/err" "$opts" "$opts in SETTINGS"
      expect_passed "$opts"
    done
    # Programs run with the fewest open waves, and with 0 copies where no
    # table needs one, as under glider.
    qemu_run "$EXAMPLES/poly" >expected
    same_as_qemu "$FIXTURES/example_poly.fx" "$EXAMPLES/poly" 880 "${INTERIM[@]}" -sim/maxOpenWaves 2
    same_as_qemu "$FIXTURES/example_poly.fx" "$EXAMPLES/poly" 880 -sim/dynamicPlacement dfs -sim/replicateInst 0
    # Caches whose banks have no read-write port serve through read and write ports.
    same_as_qemu "$FIXTURES/example_poly.fx" "$EXAMPLES/poly" 880 "${DIR[@]}" \
      -sim/coherence/L1Cache/numReadWritePortsPerBank 0 -sim/coherence/L1Cache/numReadPortsPerBank 1 \
      -sim/coherence/L1Cache/numWritePortsPerBank 1 -sim/coherence/L2Cache/numReadWritePortsPerBank 0 \
      -sim/coherence/L2Cache/numReadPortsPerBank 1 -sim/coherence/L2Cache/numWritePortsPerBank 1
    run "$GLIDER" -sim/replicateInst 0 -- "$FIXTURES/example_poly.fx" "$EXAMPLES/poly"
    expect_rc0 "glider runs 0 copies"
    expect_out_file expected "glider runs 0 copies"
    expect_passed "glider runs 0 copies"
    ;;
  machine_bounds_refused)
    # A count that every element, domain, switch or store buffer builds is
    # bounded over the whole machine: one past the bound ends the run at
    # start-up, before SETTINGS, naming the option, status 1. The default
    # 8x8 grid takes every bound per part; a 32x32 grid has 16 times the
    # parts. A cache's bank count that cannot share out its blocks is
    # refused the same way. Each row: the value shown, the key, the rest of
    # the line, the options.
    G8="-sim/rows 8 -sim/cols 8"
    G32="-sim/rows 32 -sim/cols 32"
    DIR="-sim/coherenceMode directory"
    {
      echo "65 -sim/PE/queueLength|the machine's 32768 processing elements would build 65 matching lines each, 2129920 in all; at most 2097152 fit the host|$G32 -sim/PE/queueLength 65"
      echo "65 -sim/PE/outputPortCount|the machine's 32768 processing elements would build 65 output ports each, 2129920 in all; at most 2097152 fit the host|$G32 -sim/PE/outputPortCount 65"
      echo "65 -sim/domain/peBusCount|the machine's 4096 domains would build 65 PE buses each, 266240 in all; at most 262144 fit the host|$G32 -sim/domain/peBusCount 65"
      echo "513 -sim/switch/routing/outputPortBuffers|the machine's 1024 network switches would build 513 buffers per output port each, 525312 in all; at most 524288 fit the host|$G32 -sim/switch/routing/outputPortBuffers 513"
      for m in sharing simple aggressive; do
        echo "2048 -sim/coherence/cacheLines|the machine's 1024 store buffers would build 2048 L1 lines each, 2097152 in all; at most 1048576 fit the host|$G32 -sim/coherenceMode $m -sim/coherence/cacheLines 2048"
      done
      echo "2048 -sim/coherence/prefetchCacheLines|the machine's 1024 store buffers would build 2048 prefetch lines each, 2097152 in all; at most 1048576 fit the host|$G32 -sim/coherence/prefetchCacheLines 2048"
      echo "16385 -sim/coherence/L1Cache/numBlocks|the machine's 64 L1 caches (one per store buffer) would build 16385 blocks each, 1048640 in all; at most 1048576 fit the host|$G8 $DIR -sim/coherence/L1Cache/numBlocks 16385"
      echo "1048576 -sim/coherence/L1Cache/numBlocks|the machine's 64 L1 caches (one per store buffer) would build 1048576 blocks each, 67108864 in all; at most 1048576 fit the host|$DIR -sim/coherence/L1Cache/numBlocks 1048576"
      echo "1025 -sim/coherence/L1Cache/numBlocks|the machine's 1024 L1 caches (one per store buffer) would build 1025 blocks each, 1049600 in all; at most 1048576 fit the host|$G32 $DIR -sim/coherence/L1Cache/numBlocks 1025"
      echo "128 -sim/coherence/L1Cache/numBanks|the machine's 1024 L1 caches (one per store buffer) would build 128 banks each, 131072 in all; at most 65536 fit the host|$G32 $DIR -sim/coherence/L1Cache/numBlocks 128 -sim/coherence/L1Cache/numBanks 128"
      echo "1024 -sim/coherence/L1Cache/numReadWritePortsPerBank|the machine's 64 L1 caches (one per store buffer) would build 131072 ports of its kind each, 8388608 in all; at most 4194304 fit the host|$G8 $DIR -sim/coherence/L1Cache/numBanks 128 -sim/coherence/L1Cache/numReadWritePortsPerBank 1024"
      for c in L1Cache L2Cache; do
        echo "64 -sim/coherence/$c/numBanks|the banks hold equal shares of the blocks, so the count must divide numBlocks (32)|$DIR -sim/coherence/$c/numBlocks 32 -sim/coherence/$c/numBanks 64"
      done
      # The buffers of the store buffers' two output ports, and of the port
      # that a switch builds for each of its domains.
      S1="-sim/clusterRows 1 -sim/clusterColumns 1 -sim/domainRows 1 -sim/domainColumns 1 -sim/coherence/cacheLines 32 -sim/coherence/prefetchCacheLines 32"
      for b in 1024 17; do
        echo "$b -sim/storeBuffer/outputPortBuffers|the machine's 32768 store buffers would build $b buffers per output port each, $((32768 * b)) in all; at most 524288 fit the host|-sim/rows 128 -sim/cols 256 $S1 -sim/storeBuffer/outputPortBuffers $b"
      done
      echo "513 -sim/switch/routing/outputPortBuffers|the machine's 4096 domains would build 513 switch port buffers each, 2101248 in all; at most 2097152 fit the host|$G8 -sim/clusterRows 8 -sim/clusterColumns 8 -sim/domainRows 1 -sim/domainColumns 1 -sim/switch/routing/outputPortBuffers 513"
      # The grid's own clusters, domains and elements, whatever the other
      # counts: the key is the largest factor of the count refused (the
      # first of rows, columns, cluster rows and columns, domain rows and
      # columns when several are equal), the line names the machine's shape.
      # Each row: the rows, columns, cluster rows and columns, domain rows
      # and columns, and the key.
      while read -r r c cr cc dr dc k; do
        shape="(-sim/cols $c x -sim/rows $r clusters, each of -sim/clusterColumns $cc x -sim/clusterRows $cr domains of -sim/domainColumns $dc x -sim/domainRows $dr processing elements)"
        opts="-sim/rows $r -sim/cols $c -sim/clusterRows $cr -sim/clusterColumns $cc -sim/domainRows $dr -sim/domainColumns $dc -sim/coherence/cacheLines 8 -sim/coherence/prefetchCacheLines 8"
        v=$(read -r -a f <<<"$opts" && for ((i = 0; i < ${#f[@]}; i += 2)); do [ "${f[i]}" = "-sim/$k" ] && echo "${f[i + 1]}"; done)
        if [ $((r * c)) -gt 32768 ]; then
          echo "$v -sim/$k|the machine's $((r * c)) clusters $shape would each build a network switch, a store buffer and its caches; at most 32768 clusters fit the host: fewer rows or columns|$opts"
        elif [ $((r * c * cr * cc)) -gt 32768 ]; then
          echo "$v -sim/$k|the machine's $((r * c * cr * cc)) domains $shape would each build its buses and ports and a pair of ports of the network switch; at most 32768 domains fit the host: fewer clusters or domains per cluster|$opts"
        else
          echo "$v -sim/$k|the machine's $((r * c * cr * cc * dr * dc)) processing elements $shape are more than 262144, the most that fit the host|$opts"
        fi
      done <<EOF_GRID
362 362 1 1 1 1 rows
99 331 1 1 1 1 cols
16 17 2 2 16 16 cols
32 32 16 16 1 1 rows
1 1 512 512 1 1 clusterRows
2 2 64 129 1 1 clusterColumns
1 256 129 1 1 1 cols
1 1 1 1 65 4033 domainColumns
1 1 2 2 256 257 domainColumns
EOF_GRID
    } >refused.txt
    while IFS='|' read -r head why opts; do
      read -r value key <<<"$head"
      # shellcheck disable=SC2086
      run timeout 60 "$OSPREY" $opts -- "$FIXTURES/entry_empty.fx" "$HELLO"
      expect_rc 1 "$opts"
      expect_same "$WORK/err" "Illegal value $value for option $key: $why" "$opts"
      expect_file "$WORK/out" "" "$opts"
    done <refused.txt
    ;;
  machine_bounds_fit)
    # At the machine's bounds a machine fits in 2 GB and starts within
    # seconds: each row runs one cycle of the loop under a limit of 2 GB of
    # address space and 60 seconds, at 8x8 and at 32x32. The values that the
    # default grid took before the machine's bounds stay legal there.
    G8="-sim/rows 8 -sim/cols 8"
    G32="-sim/rows 32 -sim/cols 32"
    DIR="-sim/coherenceMode directory"
    {
      for o in PE/queueLength PE/outputPortCount; do
        echo "$G8 -sim/$o 1024"
        echo "$G32 -sim/$o 64"
      done
      echo "$G8 -sim/domain/peBusCount 1024"
      echo "$G32 -sim/domain/peBusCount 64"
      echo "$G8 -sim/switch/routing/outputPortBuffers 1024"
      echo "$G32 -sim/switch/routing/outputPortBuffers 512"
      for m in sharing simple; do
        echo "$G8 -sim/coherenceMode $m -sim/coherence/cacheLines 16384"
        echo "$G32 -sim/coherenceMode $m -sim/coherence/cacheLines 1024"
      done
      echo "$G8 -sim/coherence/prefetchCacheLines 16384"
      echo "$G32 -sim/coherence/prefetchCacheLines 1024"
      echo "$G8 $DIR -sim/coherence/L1Cache/numBlocks 16384"
      echo "$G32 $DIR -sim/coherence/L1Cache/numBlocks 1024"
      echo "$G8 $DIR -sim/coherence/L1Cache/numBanks 64 -sim/coherence/L1Cache/numReadWritePortsPerBank 1024"
      echo "$G32 $DIR -sim/coherence/L1Cache/numBlocks 1024 -sim/coherence/L1Cache/numBanks 64"
      echo "$G8 -sim/clusterRows 8 -sim/clusterColumns 8 -sim/domainRows 1 -sim/domainColumns 1 -sim/switch/routing/outputPortBuffers 512"
    } >fit.txt
    fits fit.txt
    ;;
  machine_bounds_fit_grid)
    # The grid's own bounds, and every bound at once, fit as the single
    # options' rows do (a case of its own: these are the largest machines).
    {
      # The grid's own bounds: 4096 clusters of the default shape, 2^18
      # elements in 256 clusters, and 2^15 domains in one cluster, at 2 GB.
      echo "-sim/rows 64 -sim/cols 64"
      echo "-sim/rows 16 -sim/cols 16 -sim/domainRows 16 -sim/domainColumns 16"
      echo "-sim/rows 1 -sim/cols 1 -sim/clusterRows 128 -sim/clusterColumns 256 -sim/domainRows 1 -sim/domainColumns 1"
      # Every bound at once, on 2^15 one-element clusters: each count at the
      # largest value that the machine takes, at 3 GB.
      echo "3145728 -sim/rows 128 -sim/cols 256 -sim/clusterRows 1 -sim/clusterColumns 1 -sim/domainRows 1 -sim/domainColumns 1" \
        "-sim/PE/queueLength 64 -sim/PE/outputPortCount 64 -sim/domain/peBusCount 8" \
        "-sim/switch/routing/outputPortBuffers 16 -sim/storeBuffer/outputPortBuffers 16 -sim/storeBuffer/inputPorts 1024" \
        "-sim/coherence/cacheLines 32 -sim/coherence/prefetchCacheLines 32 -sim/coherence/l2cacheLines 1048576" \
        "-sim/coherence/cacheLineSize 4096 -sim/coherence/l2cacheLineSize 4096 -sim/PE/outputQueueLength 1048576" \
        "-sim/PE/executePerCycle 1048576 -sim/PE/inputsPerQueuePerCycle 1048576 -sim/domain/peBusWidth 1048576" \
        "-sim/domain/memoryBusWidth 1048576 -sim/domain/memoryInputsPerCycle 1048576 -sim/storeBuffer/outputQueueLength 1048576"
    } >fit.txt
    fits fit.txt
    ;;
  edge_values)
    # Values at the top of their range run as a bound that is never reached,
    # given through an option file (where -1 is the largest value), and print
    # what glider prints. A run that hangs fails on its time limit.
    need "$FIXTURES/placement_chain10.fx"
    need "$FIXTURES/memory_loop.fx"
    printf -- '-sim/replicateInst -1\n' >copies.opts
    printf -- '-sim/maxOpenWaves -1\n' >waves.opts
    # Each row: the programs | the fixture | its arguments | the options.
    {
      # Every copy of an instruction: the walkers and cursors of the
      # on-demand placements are made as instance numbers are placed.
      for p in exp4 exp6 combo dfs; do
        echo "osprey|placement_chain10|5|-include copies.opts -sim/dynamicPlacement $p"
        echo "osprey|memory_loop|20 4096|-include copies.opts -sim/dynamicPlacement $p"
      done
      echo "glider|placement_chain10|5|-include copies.opts"
      # Every wave open: a bound past the largest wave is no bound.
      echo "glider osprey|memory_loop|20 4096|-include waves.opts"
      echo "osprey|memory_loop|20 4096|-include waves.opts -sim/coherenceMode directory"
    } >edges.txt
    while IFS='|' read -r progs fx args opts; do
      # shellcheck disable=SC2086
      run "$GLIDER" -- "$FIXTURES/$fx.fx" none $args
      cp "$WORK/out" expected
      [ -s expected ] || fail "glider printed nothing for $fx $args"
      for prog in $progs; do
        [ "$prog" = glider ] && prog=$GLIDER || prog=$OSPREY
        # shellcheck disable=SC2086
        run timeout 20 "$prog" $opts -- "$FIXTURES/$fx.fx" none $args
        expect_rc0 "$(basename "$prog") $fx $opts"
        expect_out_file expected "$(basename "$prog") $fx $opts"
        expect_passed "$(basename "$prog") $fx $opts"
      done
    done <edges.txt
    # The placements that place every copy of every instruction at set-up
    # refuse more copies than they could make, before the first cycle.
    for p in trivial simple randomPacking; do
      run timeout 20 "$OSPREY" -include copies.opts -sim/dynamicPlacement $p -- "$FIXTURES/placement_chain10.fx" none 5
      expect_rc 1 "$p with every copy"
      expect_contains "$WORK/err" "Illegal value 4294967295 for option -sim/replicateInst: " "$p with every copy"
      expect_contains "$WORK/err" " makes 10 instances per copy at set-up, at most 4194304 in all" "$p with every copy"
      expect_file "$WORK/out" "" "$p with every copy"
    done
    ;;
  illegal_choices)
    # Names are exact and case-sensitive.
    run "$OSPREY" -sim/coherenceMode Trivial -sim/dynamicPlacement trivial -- "$FIXTURES/entry_empty.fx" "$HELLO"
    expect_rc 1 "mode Trivial"
    expect_contains "$WORK/err" "Illegal coherence type: Trivial." "mode Trivial"
    run "$OSPREY" -sim/coherenceMode none -sim/dynamicPlacement Exp4 -- "$FIXTURES/entry_empty.fx" "$HELLO"
    expect_rc 1 "placement Exp4"
    expect_contains "$WORK/err" "Illegal placment strategy: Exp4" "placement Exp4"
    # The strategies known to the factory alone are built through it.
    run "$OSPREY" -sim/coherenceMode none -sim/dynamicPlacement noSuchStrategy -- "$FIXTURES/entry_empty.fx" "$HELLO"
    expect_rc 1 "an unknown strategy"
    expect_contains "$WORK/err" "Illegal placment strategy: noSuchStrategy" "an unknown strategy"
    ;;
  vis_zero)
    # A period or granularity of 0 ends the run at start-up, with or without
    # a trace file, instead of a division by 0 in every cycle.
    for o in period granularity; do
      for trace in "" "-sim/vis/outFilename trace.bin"; do
        # shellcheck disable=SC2086
        run "$OSPREY" "${INTERIM[@]}" -sim/vis/$o 0 $trace -- "$FIXTURES/glider_sys_kernel.fx" "$KERNEL"
        expect_rc 1 "vis/$o 0 $trace"
        expect_contains "$WORK/err" "-sim/vis/$o is 0" "vis/$o 0 $trace"
        expect_lacks "$WORK/err" "SIGFPE" "vis/$o 0 $trace"
        expect_lacks "$WORK/err" "SETTINGS:" "vis/$o 0 $trace"
        expect_file "$WORK/out" "" "vis/$o 0 $trace"
      done
    done
    ;;
  vis_trace)
    # A period of 1000 cycles, a window of its first 300, a sample every 100
    # cycles; messages traced inside the window; hit rates at period starts.
    osprey "$FIXTURES/glider_sys_kernel.fx" "$KERNEL" -sim/coherenceMode trivial -sim/dynamicPlacement trivial \
      -sim/vis/outFilename trace.bin -sim/vis/period 1000 -sim/vis/chunkSize 300 -sim/vis/granularity 100 \
      -sim/vis/traceMessages true
    expect_rc0 "a traced run"
    expect_passed "a traced run"
    [ -s trace.bin ] || fail "no trace file"
    # The opened file is announced with the simulator's own text, ahead of
    # SETTINGS, and stays out of the program's output.
    expect_file <(sed -n '1,2p' "$WORK/err") "Opened tracefile  trace.bin
SETTINGS:" "the announcement"
    expect_lacks "$WORK/out" "Opened tracefile" "the program's output"
    "$VIS_DUMP" trace.bin >dump.txt || fail "the trace does not read back"
    grep -v '^Opened tracefile' dump.txt >events.txt
    expect_file <(head -n 1 events.txt) "16 0 8x8 2x2 2x4" "the geometry first"
    cycles=$(stat Cycles)
    # Every sample: cycle, count, IPC, switch, PE and domain maps, in order,
    # at the cycles of the windows that are multiples of 100; hit rates
    # follow the sample of a period start.
    want=$(awk -v n="$cycles" 'BEGIN {
      for (c = 1; c <= n; c++) {
        if (c % 1000 >= 300 || c % 100 != 0) continue
        print "13 " c; print "9 " c; print "12 " c
        print "5 " c " 8x8"; print "7 " c " 32x64"; print "6 " c " 16x16"
        if (c % 1000 == 0) { print "14 " c; print "15 " c }
      }
    }')
    [ -n "$want" ] || fail "the run is too short for a sample"
    got=$(sed -n '2,$p' events.txt | grep -v '^11 ')
    compare_text "$got" "$want" "the samples"
    # Message events only inside a window, and some there.
    out_of_window=$(awk '$1 == 11 && $2 % 1000 >= 300' events.txt | wc -l)
    [ "$out_of_window" = 0 ] || fail "$out_of_window message events outside the windows"
    [ "$(grep -c '^11 ' events.txt)" -gt 0 ] || fail "no message events"
    # Without a window: the geometry only.
    osprey "$FIXTURES/glider_sys_kernel.fx" "$KERNEL" "${INTERIM[@]}" -sim/vis/outFilename trace0.bin \
      -sim/vis/chunkSize 0 -sim/vis/traceMessages true
    expect_rc0 "chunkSize 0"
    "$VIS_DUMP" trace0.bin >dump0.txt || fail "the second trace does not read back"
    grep -v '^Opened tracefile' dump0.txt >events0.txt
    expect_file events0.txt "16 0 8x8 2x2 2x4" "chunkSize 0"
    # After the delivery of a message of interest (the first message) the log
    # writes nothing: the debug suppression it sets holds to the end.
    osprey "$FIXTURES/glider_sys_kernel.fx" "$KERNEL" "${INTERIM[@]}" -sim/vis/outFilename trace1.bin \
      -sim/vis/period 1000 -sim/vis/chunkSize 300 -sim/messagesOfInterest 1
    expect_rc0 "a message of interest"
    "$VIS_DUMP" trace1.bin >dump1.txt || fail "the third trace does not read back"
    expect_file <(grep -v '^Opened tracefile' dump1.txt) "16 0 8x8 2x2 2x4" "after a message of interest"
    expect_count "$WORK/err" "MESSAGE OF INTEREST" 2 "one message of interest, opened and closed"
    expect_line "$WORK/err" "END MESSAGE OF INTEREST" "the message of interest"
    # No file without a name.
    osprey "$FIXTURES/glider_sys_kernel.fx" "$KERNEL" "${INTERIM[@]}"
    expect_lacks "$WORK/err" "Opened tracefile" "no trace file"
    ;;
  live_lock)
    # The watches count cycles: a correct run passes whatever the period of
    # the status line, on the default command line (the loop waits on its L2
    # misses) and with messages of 400 cycles a hop.
    run "$GLIDER" -- "${LOOP[@]}"
    cp "$WORK/out" loop.expected
    for period in 1 10; do
      osprey_loop -sim/runnningStatPeriod $period
      expect_rc0 "the loop, period $period"
      expect_out_file loop.expected "the loop, period $period"
      expect_passed "the loop, period $period"
      same_as_qemu "$FIXTURES/example_poly.fx" "$EXAMPLES/poly" 880 "${INTERIM[@]}" "${SLOW[@]}" \
        -sim/runnningStatPeriod $period
    done
    # An L2 miss of the simple protocol longer than the no-progress window:
    # warned of at start-up; the base's watch stops the run naming itself
    # and its option; with the option raised the run passes.
    MISS=(-sim/coherenceMode simple -sim/coherence/l2MissDelay 100000 -sim/dynamicPlacement trivial)
    osprey_loop "${MISS[@]}"
    expect_rc0 "a miss beyond the window"
    expect_contains "$WORK/err" "]:  -sim/coherence/l2MissDelay 100000 is longer than the no-progress window, \
-sim/noProgressThreshhold 20000 cycles: a run that waits on it is stopped as live-locked unless \
-sim/noProgressThreshhold is raised above it" "a miss beyond the window"
    expect_contains "$WORK/err" "Regression FAILED: The no-progress watch stopped the run: no instruction \
completed in 20001 cycles, more than -sim/noProgressThreshhold 20000" "a miss beyond the window"
    expect_lacks "$WORK/err" "Regression PASSED" "a miss beyond the window"
    osprey_loop "${MISS[@]}" -sim/noProgressThreshhold 100000
    expect_rc0 "the window raised"
    expect_lacks "$WORK/err" "longer than the no-progress window" "the window raised"
    expect_out_file loop.expected "the window raised"
    expect_passed "the window raised"
    # The live-lock watch, on a miss that outlasts every window (a million
    # cycles): with noProgressThreshhold at the watch's least window the watch
    # fires first, after 230000 cycles without a completed instruction, names
    # itself and dumps the schedule, with the controller that waits.
    osprey_loop -sim/coherenceMode simple -sim/coherence/l2MissDelay 1000000 -sim/dynamicPlacement trivial \
      -sim/noProgressThreshhold 230000
    expect_rc0 "live lock"
    compare_text "$(grep -x -A1 'Regression FAILED: Sort of live lock' "$WORK/err" | tail -n 1)" \
      "The live-lock watch stopped the run: no instruction completed in 230000 cycles, the longer of 230000 cycles \
and -sim/noProgressThreshhold 230000" "live lock: the line after the reason names the watch"
    expect_lacks "$WORK/err" "The no-progress watch" "live lock"
    expect_lacks "$WORK/err" "Regression PASSED" "live lock"
    compare_text "$(grep -x -A1 'Cycle = 1000030' "$WORK/err" | tail -n 1)" "   SimpleCoherenceController" \
      "live lock: the dump names the waiting controller"
    # A run that the no-progress rule stops has failed, whatever
    # strictTerminationCondition says; the option governs "Values still in
    # use." only.
    # A window of 0 stops glider at the first cycle without one.
    for strict in true false; do
      osprey_loop -sim/noProgressThreshhold 100 -sim/runnningStatPeriod 50 -sim/strictTerminationCondition $strict
      expect_rc0 "osprey stopped, strict $strict"
      expect_contains "$WORK/err" "Regression FAILED: The no-progress watch stopped the run: no instruction \
completed in 101 cycles, more than -sim/noProgressThreshhold 100" "osprey stopped, strict $strict"
      expect_lacks "$WORK/err" "Regression PASSED" "osprey stopped, strict $strict"
      expect_stat diedLiveLocked 1 "osprey stopped, strict $strict"
      expect_stat Cycles 801 "osprey stopped, strict $strict"
      run "$GLIDER" -sim/noProgressThreshhold 0 -sim/runnningStatPeriod 1 -sim/strictTerminationCondition $strict \
        -- "${LOOP[@]}"
      expect_rc0 "glider stopped, strict $strict"
      expect_contains "$WORK/err" "Regression FAILED: The no-progress watch stopped the run: no instruction \
completed in 1 cycles, more than -sim/noProgressThreshhold 0" "glider stopped, strict $strict"
      expect_lacks "$WORK/err" "Regression PASSED" "glider stopped, strict $strict"
      expect_stat diedLiveLocked 1 "glider stopped, strict $strict"
    done
    ;;
  rerun_round_trips)
    # Every run replays from its error output: the lines an earlier run
    # printed between SETTINGS and STATISTICS that are no options (the cost
    # model's lines, exp5's walker lines, glider's traces) are skipped with
    # one warning; a double keeps its digits.
    # The annealer and the worst-case layout seed from the clock: pinned.
    PINNED=(faketime -f "2026-01-01 00:00:00")
    replay_round_trip "annealing" 4 "${PINNED[@]}" "$OSPREY" -sim/dynamicPlacement/anneal true \
      -- "$FIXTURES/example_poly.fx" "$EXAMPLES/poly"
    what="annealing: the cost lines on standard error"
    expect_line first.txt "CombineContentions():" "$what"
    expect_lacks first.out "CombineContentions():" "$what"
    expect_contains second.txt "lines that begin with no option key" "$what: skipped by the replay"
    grep -e '^Combined, Total cost = ' first.txt >first.cost
    grep -e '^Combined, Total cost = ' second.txt >second.cost
    [ "$(sed -n '/^SETTINGS:$/,/^STATISTICS:$/p' first.txt | grep -c '^Combined, Total cost = ')" -ge 1 ] ||
      fail "$what: no annealing evaluations before the statistics"
    cmp -s first.cost second.cost || fail "$what: the replay evaluates other costs"
    replay_round_trip "exp5" 1 "$OSPREY" -sim/dynamicPlacement exp5 -- "$FIXTURES/example_poly.fx" "$EXAMPLES/poly"
    expect_line first.txt "----------- 7 7 0 0" "exp5: its walker lines"
    expect_contains second.txt "]:  Skipped 64 lines that begin with no option key (a hyphen and a letter) reading \
options from first.txt" "exp5: one warning for the walker lines"
    expect_count second.txt "Skipped " 1 "exp5: one warning for the walker lines"
    replay_round_trip "glider, debugAll" 1 "$GLIDER" -output/debugAll true -- "$FIXTURES/entry_empty.fx" "$HELLO"
    expect_contains second.txt "lines that begin with no option key" "glider, debugAll: the traces skipped"
    replay_round_trip "a double of seven digits" 1 "$OSPREY" -sim/coherenceMode directory \
      -sim/coherence/protocol Probabilistic -sim/coherence/prob/l1HitProbability 0.5103544 -- "${LOOP[@]}"
    expect_line first.txt "-sim/coherence/prob/l1HitProbability 0.5103544" "a double of seven digits"
    expect_line second.txt "-sim/coherence/prob/l1HitProbability 0.5103544" "a double of seven digits: replayed"
    # Every default SETTINGS block replays, whole numbers and doubles read
    # back whole: glider's, and osprey's in every coherence mode and
    # directory protocol.
    replay_round_trip "glider's defaults" 1 "$GLIDER" -- "$FIXTURES/entry_empty.fx" "$HELLO"
    for m in none trivial sharing simple aggressive "directory -sim/coherence/protocol NoSharing" \
             "directory -sim/coherence/protocol MagicL1" "directory -sim/coherence/protocol Probabilistic"; do
      # shellcheck disable=SC2086
      replay_round_trip "osprey's defaults in $m" 1 "$OSPREY" -sim/coherenceMode $m -- "$FIXTURES/entry_empty.fx" "$HELLO"
      expect_contains first.settings "-sim/coherenceMode ${m%% *}" "osprey's defaults in $m"
    done
    # (The last is Probabilistic's, with a double.)
    expect_line first.settings "-sim/coherence/prob/l1HitProbability 0.8" "the Probabilistic protocol's double"
    ;;
  message_stats)
    osprey "$FIXTURES/glider_sys_kernel.fx" "$KERNEL" -sim/coherenceMode trivial -sim/dynamicPlacement trivial
    expect_rc0 "plain"
    total=$(stat totalMessages)
    sum=$(($(stat valueMessages) + $(stat memoryRequestMessages) + $(stat coherenceMessages) + $(stat otherMessages)))
    [ "$total" = "$sum" ] || fail "totalMessages $total, the kinds add up to $sum"
    [ "$(stat coherenceMessages)" -gt 0 ] || fail "no coherence messages in mode trivial"
    # Operands of one invocation arrive over several cycles.
    [ "$(stat PE/maxArgumentArrivalInterval)" -gt 0 ] || fail "maxArgumentArrivalInterval is 0"
    # The 54 counters print 0 without detailedMessageStats.
    n=$(sed -n '/^sim\/ValueCount = /,/^sim\/PEDoLoadInstructionResponseCount = /p' "$WORK/err" | tail -n 54 | grep -c ' = 0$')
    [ "$n" = 54 ] || fail "$n of the 54 counters are 0 without detailedMessageStats"
    osprey "$FIXTURES/glider_sys_kernel.fx" "$KERNEL" -sim/coherenceMode trivial -sim/dynamicPlacement trivial \
      -sim/detailedMessageStats true
    expect_rc0 "detailed"
    # A message counts in every counter of its value's classes.
    [ "$(stat ValueCount)" = "$(stat valueMessages)" ] || fail "ValueCount $(stat ValueCount)"
    [ "$(stat MemoryRequestCount)" = "$(stat memoryRequestMessages)" ] || fail "MemoryRequestCount"
    [ "$(stat CoherenceValueCount)" = "$(stat coherenceMessages)" ] || fail "CoherenceValueCount"
    loads=$(stat LoadRequestCount)
    # 189 calls with two loads each.
    [ "$loads" = 378 ] || fail "LoadRequestCount $loads"
    [ "$(stat WriteExclusiveRequestCount)" -gt 0 ] || fail "no WriteExclusiveRequestCount"
    [ "$(stat WriteExclusiveRequestCount)" = "$(stat WriteExclusiveGrantCount)" ] || fail "requests and grants differ"
    [ "$(stat PlacementRequestCount)" = 0 ] || fail "PlacementRequestCount"
    ;;
  settings_and_statistics)
    osprey "$FIXTURES/entry_empty.fx" "$HELLO" "${INTERIM[@]}"
    expect_rc0 "a finished run"
    want='-sim/vis/outFilename 
-sim/rows 8
-sim/cols 8
-sim/domainRows 2
-sim/domainColumns 4
-sim/clusterRows 2
-sim/clusterColumns 2
-sim/dynamicPlacement trivial
-sim/dynamicPlacement/anneal false
-sim/dynamicPlacement/anneal/startTemp 1
-sim/dynamicPlacement/anneal/iterationsPerTemp 100
-sim/dynamicPlacement/anneal/change randomSwap
-sim/dynamicPlacement/anneal/coolingSchedule decrement
-sim/dynamicPlacement/anneal/acceptanceDisposition hillClimb
-sim/dynamicPlacement/anneal/guidedInstrSelection false
-sim/dynamicPlacement/anneal/reportFile 
-sim/dynamicPlacement/anneal/reportStyle brief
-sim/dynamicPlacement/inputFile 
-sim/dynamicPlacement/outputFile 
-sim/instructionLoader trivial
-sim/coherenceMode none
-sim/ILSAccessorType trivial
-sim/vis/period 100000
-sim/vis/chunkSize 10000
-sim/vis/granularity 100
-sim/vis/traceMessages false
-sim/doBoundStoreBuffers true
-sim/doWarmCaches true
-sim/magicDataRouting false
-sim/magicMemoryRouting false
-sim/trackOldMessages false
-sim/detailedMessageStats false'
    # The options follow the base's last option, in table order.
    got=$(sed -n '/^-sim\/forbidFluxionMode /,/^-sim\/detailedMessageStats /p' "$WORK/err" | sed -n '2,$p')
    compare_text "$got" "$want" "the simulator's options"
    # The statistics follow the base's, from the message counters to maxQueueSize.
    expect_file <(grep -A1 '^sim/alphaModeFunctionCalls = ' "$WORK/err" | tail -n 1) "sim/ValueCount = 0" \
      "the first statistic"
    expect_file <(grep -A1 '^sim/AllocationTracker<AbstractCoherence::MemoryTransaction>::liveInstances = ' \
      "$WORK/err" | tail -n 1) "sim/maxQueueSize = 0" "the last statistic"
    last=$(grep -n '^STATISTICS:$' "$WORK/err" | tail -n 1 | cut -d: -f1)
    n=$(tail -n +"$last" "$WORK/err" | sed -n '/^sim\/ValueCount = /,/^sim\/maxQueueSize = /p' | grep -c '^sim/')
    [ "$n" = 119 ] || fail "$n statistics, expected 119"
    expect_stat openStoreBuffers 0 "openStoreBuffers"
    ;;
  run_example)
    # The demo's example shows osprey next to glider: the program's lines,
    # the counts and a verdict for each.
    bash "$EXAMPLES/run-example.sh" "$BUILD_DIR" >show.txt 2>&1 || { cat show.txt >&2; fail "run-example.sh failed"; }
    sed -n '/^== osprey /,$p' show.txt >osprey.txt
    [ -s osprey.txt ] || fail "no osprey part"
    qemu_run "$EXAMPLES/poly" >expected
    while IFS= read -r line; do grep -qxF -- "$line" osprey.txt || fail "missing program line '$line'"; done <expected
    for s in totalAlphaInstructionsExecuted totalInstructionsExecuted Cycles; do
      grep -qE "^$s = [0-9]+$" osprey.txt || fail "no $s line for osprey"
    done
    grep -qx "totalInstructionsExecuted = 880" osprey.txt || fail "osprey's dataflow count"
    [ "$(grep -cx "Regression PASSED" show.txt)" = 2 ] || fail "not two verdicts"
    ;;
  profile)
    # The profile factory is installed as in glider.
    osprey "$FIXTURES/glider_sys_kernel.fx" "$KERNEL" "${INTERIM[@]}" -sim/profile true -sim/profile/output prof.txt
    expect_rc0 "profile"
    expect_passed "profile"
    need prof.txt
    [ "$(grep -cE '^i[0-9]+ : ' prof.txt)" = 24 ] || fail "instruction nodes"
    grep -qx "i10 : 189" prof.txt || fail "load firings"
    ;;
  program_output_only)
    # Standard output is the simulated program's alone: glider's and
    # osprey's are byte-identical with annealing on, in normal and in
    # regression mode, for the example and for a program all in Alpha code.
    # In normal mode the cost model's lines and the annealer's warning are on
    # standard error in run order (the annealing before the STATISTICS block,
    # COMPUTE inside it); in regression mode standard error holds the verdict
    # alone.
    for prog in "example_poly.fx $EXAMPLES/poly" "entry_empty.fx $HELLO"; do
      fx="$FIXTURES/${prog%% *}"
      exe="${prog#* }"
      for regression in false true; do
        what="$(basename "$exe"), regressionMode $regression"
        run "$GLIDER" -regressionMode $regression -- "$fx" "$exe"
        expect_rc0 "glider, $what"
        [ -s "$WORK/out" ] || fail "glider, $what: no output"
        cp "$WORK/out" glider.out
        run "$OSPREY" -regressionMode $regression -sim/dynamicPlacement/anneal true -- "$fx" "$exe"
        expect_rc0 "osprey, $what"
        expect_out_file glider.out "osprey, $what"
        if [ $regression = true ]; then
          expect_file "$WORK/err" "Regression PASSED" "osprey, $what: the verdict alone"
          continue
        fi
        expect_passed "osprey, $what"
        sed -n '/^SETTINGS:$/,/^STATISTICS:$/p' "$WORK/err" >setup.txt
        expect_line setup.txt "CombineContentions():" "osprey, $what: the annealing's evaluations"
        expect_contains setup.txt "Warning: LayoutAnnealer: no usable change after " "osprey, $what: the annealer"
        sed -n '/^STATISTICS:$/,$p' "$WORK/err" | grep -A1 -x COMPUTE | grep -qx 'CombineContentions():' ||
          fail "osprey, $what: no COMPUTE and its block in the statistics"
      done
    done
    ;;
  regression_mode)
    qemu_run "$CALLS" >expected
    run "$OSPREY" -regressionMode true "${INTERIM[@]}" -- "$FIXTURES/glider_sys_calls.fx" "$CALLS"
    expect_rc0 "regression mode"
    expect_out_file expected "regression mode"
    expect_file "$WORK/err" "Regression PASSED" "regression mode shows only the verdict"
    ;;
  *)
    die "unknown case"
    ;;
esac
finish "PASS($case_name)"
