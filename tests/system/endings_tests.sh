#!/usr/bin/env bash
# How runs end that a user can act on, under glider and osprey. Usage:
# endings_tests.sh CASE (environment from endings.cmake).
set -u
case_name="$1"
: "${GLIDER:?}" "${OSPREY:?}" "${ALPHARUN:?}" "${QEMU_ALPHA:?}" "${OBJDUMP:?}" "${FIXTURES:?}" "${EMPTY_FX:?}"
: "${DIVIDE:?}" "${TRAP:?}" "${RAISE:?}" "${BIGMEM:?}" "${DUP2:?}" "${DUPSRC:?}" "${SQRTS_UNIQ:?}" "${MANYOPEN:?}"
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
begin_tests endings "$case_name"
need "$GLIDER"
need "$OSPREY"
need "$EMPTY_FX"
command -v "$QEMU_ALPHA" >/dev/null || die "qemu-alpha not found: $QEMU_ALPHA"
command -v "$OBJDUMP" >/dev/null || die "alpha objdump not found: $OBJDUMP"

SIMULATORS=("$GLIDER" "$OSPREY")

# The program's output and exit status under qemu-alpha, the oracle, in
# qemu.out and $qemu_rc.
qemu_reference() {  # EXE ARGS...
  qemu_run "$@" >qemu.out
  qemu_rc=$?
}

# trapping SIGNAL_TEXT STATUS CALL EXE ARGS...: the program traps under
# qemu-alpha with STATUS (128 + the signal); under alpharun it ends with the
# same signal and output; under glider and osprey its output so far is kept,
# the STATISTICS block is written and the verdict names the signal, CALL (the
# PAL call as the verdict names it) and the pc of that call, which the
# disassembly shows as CALL's instruction. Both simulators exit 0 after the
# finished run.
trapping() {
  local signal=$1 status=$2 call=$3 exe=$4
  shift 4
  need "$exe"
  local what
  what="$(basename "$exe") $*"
  qemu_reference "$exe" "$@"
  [ "$qemu_rc" = "$status" ] || fail "$what: qemu-alpha ended with status $qemu_rc, expected $status"
  [ -s qemu.out ] || fail "$what: qemu-alpha printed nothing before the trap"
  run "$ALPHARUN" -q "$exe" "$@"
  expect_rc "$status" "alpharun $what"
  expect_out_file qemu.out "alpharun $what"
  local sim name verdict pc mnemonic
  for sim in "${SIMULATORS[@]}"; do
    name="$(basename "$sim") $what"
    run "$sim" -- "$EMPTY_FX" "$exe" "$@"
    expect_rc0 "$name"
    expect_out_file qemu.out "$name"
    verdict=$(grep '^Regression' "$WORK/err")
    pc=$(sed -n -e "s/^Regression FAILED: $signal: $call at pc 0x\([0-9a-f]*\)$/\1/p" <<<"$verdict")
    if [ -z "$pc" ]; then
      fail "$name: verdict '$verdict', expected 'Regression FAILED: $signal: $call at pc 0x...'"
    else
      mnemonic=$("$OBJDUMP" -d "$exe" | sed -n -e "s/^ *$pc:\t[0-9a-f ]*\t\([a-z]*\).*/\1/p")
      [ "$mnemonic" = "${call%% *}" ] || fail "$name: the instruction at 0x$pc is '$mnemonic', not ${call%% *}"
    fi
    expect_contains "$WORK/err" "Simulated app ended by $signal: $call at pc 0x$pc" "$name"
    expect_lacks "$WORK/err" "Simulated app called exit" "$name"
    # The statistics of the finished run come before the verdict.
    [ "$(grep -n '^STATISTICS DONE$' "$WORK/err" | tail -n 1 | cut -d: -f1)" -lt \
      "$(grep -n '^Regression' "$WORK/err" | cut -d: -f1)" ] 2>/dev/null ||
      fail "$name: no STATISTICS block before the verdict"
    # In regression mode the verdict is all of standard error.
    run "$sim" -regressionMode true -- "$EMPTY_FX" "$exe" "$@"
    expect_rc0 "$name, regression mode"
    expect_out_file qemu.out "$name, regression mode"
    expect_same "$WORK/err" "Regression FAILED: $signal: $call at pc 0x$pc" "$name, regression mode"
  done
}

case_trap_divide() {
  # 7 / 0 through the library's __divq, which reports it with gentrap -2.
  trapping SIGFPE 136 "gentrap -2" "$DIVIDE"
}

case_trap_builtin() {
  # __builtin_trap() is a bugchk.
  trapping SIGTRAP 133 bugchk "$TRAP"
}

case_trap_raise() {
  # feraiseexcept(FE_DIVBYZERO) with that trap enabled: setsysinfo's
  # raise-exception operation.
  trapping SIGFPE 136 "callsys setsysinfo raise-exception 0x40000" "$RAISE"
}

# as_under_qemu EXE ARGS...: the program ends with status 0 under qemu-alpha,
# the oracle; alpharun, glider and osprey print what it printed there, end
# with status 0 and (the simulators) PASSED. After each run, $AFTER_EACH (a
# command, when set) checks what the run left in the folder.
as_under_qemu() {
  local exe=$1 what sim runner
  shift
  need "$exe"
  what="$(basename "$exe")${*:+ $*}"
  qemu_reference "$exe" "$@"
  [ "$qemu_rc" = 0 ] || fail "$what: qemu-alpha ended with status $qemu_rc"
  [ -z "${AFTER_EACH:-}" ] || $AFTER_EACH "qemu-alpha $what"
  for runner in "$ALPHARUN" "${SIMULATORS[@]}"; do
    local name
    name="$(basename "$runner") $what"
    if [ "$runner" = "$ALPHARUN" ]; then
      run "$ALPHARUN" -q "$exe" "$@"
    else
      run "$runner" -- "$EMPTY_FX" "$exe" "$@"
    fi
    expect_rc0 "$name"
    expect_out_file qemu.out "$name"
    [ -z "${AFTER_EACH:-}" ] || $AFTER_EACH "$name"
    [ "$runner" = "$ALPHARUN" ] && continue
    expect_passed "$name"
    expect_lacks "$WORK/err" "Simulated app ended by" "$name"
  done
}

case_no_trap() {
  # The same programs given an argument neither divide by zero nor trap.
  local exe
  for exe in "$DIVIDE" "$TRAP" "$RAISE"; do as_under_qemu "$exe" x; done
}

# d2_txt WHAT: the line that the dup2 program wrote to its descriptor 1 is in
# d2.txt, and nothing else; the file is removed for the next run.
d2_txt() {
  expect_same d2.txt "written to descriptor 1" "$1"
  rm -f d2.txt
}

case_dup2_onto_standard() {
  # dup2 of a file onto descriptors 1 and 0 is the host's, as onto 9: the
  # program's output goes to the file until it puts its saved descriptor back.
  AFTER_EACH=d2_txt as_under_qemu "$DUP2"
  expect_same qemu.out "dup2 onto 1: 1
dup2 onto 0: 0
dup2 onto 9: 9
d2.txt: written to descriptor 1" "qemu-alpha"
}

# dupsrc_lines [OPEN]: the dupsrc program's lines when of its descriptors 3
# to 20 only OPEN (none when not given) is open, for reading and writing.
dupsrc_lines() {
  local k
  for k in $(seq 3 20); do
    if [ "$k" = "${1:-}" ]; then
      echo "$k: write ok, read ok, lseek ok, dup ok, dup2 ok, F_DUPFD ok, close ok"
    else
      echo "$k: write EBADF, read EBADF, lseek EBADF, dup EBADF, dup2 EBADF, F_DUPFD EBADF, close EBADF"
    fi
  done
  echo done
}

case_simulator_descriptors() {
  # The files that the simulator holds while the program runs (osprey's
  # trace, the null device of regression mode) answer every call of the
  # program as descriptors that it never opened, as under qemu-alpha: no
  # mark reaches the trace, which is the trace of a run without the calls.
  # A descriptor inherited from the shell is the program's. The test's own
  # descriptors are closed first, so that only the simulators' are open.
  local k sim mode what
  for k in $(seq 3 20); do eval "exec $k>&-"; done
  need "$DUPSRC"
  qemu_reference "$DUPSRC"
  expect_same qemu.out "$(dupsrc_lines)" "qemu-alpha"
  for mode in plain regression; do
    for sim in "${SIMULATORS[@]}"; do
      what="$(basename "$sim") $mode"
      local opts=()
      [ "$mode" = plain ] || opts+=(-regressionMode true)
      if [ "$sim" = "$OSPREY" ]; then
        opts+=(-sim/vis/outFilename vis.bin)
        run "$sim" "${opts[@]}" -- "$EMPTY_FX" "$DUPSRC" quiet
        expect_rc0 "$what, no calls"
        mv vis.bin quiet.vis
      fi
      run "$sim" "${opts[@]}" -- "$EMPTY_FX" "$DUPSRC"
      expect_rc0 "$what"
      expect_out_file qemu.out "$what"
      expect_passed "$what"
      [ "$mode" = plain ] || expect_same "$WORK/err" "Regression PASSED" "$what"
      if [ "$sim" = "$OSPREY" ]; then
        [ -s vis.bin ] || fail "$what: empty trace"
        cmp -s quiet.vis vis.bin || fail "$what: the trace differs from that of a run without the calls"
        ! grep -q MARK vis.bin || fail "$what: a mark in the trace"
      fi
    done
  done
  # Descriptor 9, opened by the shell, is the program's under every runner.
  for sim in qemu "${SIMULATORS[@]}"; do
    rm -f shell.txt
    if [ "$sim" = qemu ]; then
      qemu_run "$DUPSRC" >"$WORK/out" 9<>shell.txt
      what=qemu-alpha
    else
      local opts=()
      [ "$sim" = "$GLIDER" ] || opts=(-sim/vis/outFilename vis.bin)
      run "$sim" "${opts[@]}" -- "$EMPTY_FX" "$DUPSRC" 9<>shell.txt
      what="$(basename "$sim"), descriptor 9 inherited"
      expect_rc0 "$what"
    fi
    expect_same "$WORK/out" "$(dupsrc_lines 9)" "$what"
    expect_same shell.txt "WMARK
DUPMARK
DUP2MARK
FCNTLMARK" "$what"
  done
}

case_sqrts_and_uniq() {
  # sqrts under each rounding qualifier with the status bits it sets, and
  # the thread's unique value through wruniq and rduniq.
  as_under_qemu "$SQRTS_UNIQ"
  expect_line qemu.out "sqrts/su   mode 3 of 40800000: 40000000, status 00" "qemu-alpha"
  expect_line qemu.out "sqrts/sud  mode 3 of 40a00000: 400f1bbd, status 00" "qemu-alpha"
  expect_line qemu.out "rduniq after wruniq 42: 42" "qemu-alpha"
}

# crashing SIM WHAT TEXT...: the run ended on a CRASH line holding every TEXT,
# through the abort signal's verdict and exit status 1, and no assertion.
crashing() {
  local what=$2 text
  shift 2
  expect_rc 1 "$what"
  for text in "$@"; do expect_contains "$WORK/err" "$text" "$what"; done
  grep -q '^CRASH\[' "$WORK/err" || fail "$what: no CRASH line"
  expect_lacks "$WORK/err" "Assertion" "$what"
  expect_line "$WORK/err" "Regression FAILED: SIGABRT" "$what"
}

case_unmade_thread() {
  # The load's token is on thread 1, which no thread-create made.
  local sim
  for sim in "${SIMULATORS[@]}"; do
    run_native "$sim" endings_unmade_thread -- 5
    crashing "$sim" "$(basename "$sim") unmade thread" \
      "Memory request on thread 1, which no thread-create made: Load Request <0:1:0>" \
      ", from instruction 2 (ldq [line 6])"
  done
}

case_indirect_past_end() {
  # The is sends to instruction 10 + 34; the program has 14.
  local sim
  for sim in "${SIMULATORS[@]}"; do
    run_native "$sim" endings_indirect_far -- 7
    crashing "$sim" "$(basename "$sim") indirect send past the end" \
      "Instruction 2 (is [line 7]) sends to instruction 10 + 34 = 44, outside the program's 14 instructions"
  done
}

case_missing_applications() {
  local sim
  for sim in "${SIMULATORS[@]}"; do
    run "$sim" -sim/applications "$WORK/no-such-file"
    crashing "$sim" "$(basename "$sim") missing applications file" \
      "Can't open application spec file $WORK/no-such-file: No such file or directory"
  done
}

case_unmirrored() {
  # The AddI names output 0 of the rho as its producer, but the rho's
  # consumers leave it out: one warning at load, and the program still runs.
  local sim name warning
  warning="Fluxion program: instruction 3 (line 9, AddI): input 0 names producer 2 output 0, whose consumers do not name it; the producer and consumer lists disagree"
  for sim in "${SIMULATORS[@]}"; do
    name="$(basename "$sim") unmirrored lists"
    run_native "$sim" endings_unmirrored -- 30
    expect_rc0 "$name"
    expect_out "(reg 2) Receives Data <0:0:0>:-970 0xfffffffffffffc36" "$name"
    expect_contains "$WORK/err" "$warning" "$name"
    expect_count "$WORK/err" "lists disagree" 1 "$name"
    expect_passed "$name"
    # x < 10 takes the arc that is missing: nothing arrives, but the warning
    # has said why.
    run_native "$sim" endings_unmirrored -- 3
    expect_rc0 "$name, x=3"
    expect_out "" "$name, x=3"
    expect_count "$WORK/err" "lists disagree" 1 "$name, x=3"
    # The same program with mirrored lists loads without a word.
    run_native "$sim" control_steer -- 30
    expect_rc0 "$(basename "$sim") control_steer"
    expect_lacks "$WORK/err" "lists disagree" "$(basename "$sim") control_steer"
  done
}

case_not_alpha() {
  # An ELF file for the host's machine, and an Alpha program whose header
  # claims another machine: both are loaded, with a warning naming the file
  # and its machine; the Alpha programs themselves load without one.
  local sim name machine
  cp "$DIVIDE" other-machine
  printf '\076\000' | dd of=other-machine bs=1 seek=18 conv=notrunc status=none
  machine=$(od -An -tu2 -j18 -N2 "$ALPHARUN" | tr -d ' ')
  for sim in "${SIMULATORS[@]}"; do
    name="$(basename "$sim")"
    run "$sim" -- "$EMPTY_FX" "$ALPHARUN"
    expect_contains "$WORK/err" "$ALPHARUN is an ELF file for machine $machine " "$name, host program"
    expect_contains "$WORK/err" "not an Alpha executable" "$name, host program"
    run "$sim" -- "$EMPTY_FX" "$WORK/other-machine" x
    expect_rc0 "$name, another machine's header"
    expect_out "dividing 7 by 1
quotient 7" "$name, another machine's header"
    expect_contains "$WORK/err" "$WORK/other-machine is an ELF file for machine 62 (0x3e), not an Alpha executable" \
      "$name, another machine's header"
    expect_passed "$name, another machine's header"
    run "$sim" -- "$EMPTY_FX" "$DIVIDE" x
    expect_lacks "$WORK/err" "not an Alpha executable" "$name, an Alpha program"
  done
}

case_refused_ports() {
  # The factory refuses the record once it has built the instruction; under
  # the sanitizers a report (the refused object left behind) changes the
  # status, so status 1 also says that nothing leaked.
  local sim
  for sim in "${SIMULATORS[@]}"; do
    run_native "$sim" endings_refused_ports -- 5
    crashing "$sim" "$(basename "$sim") refused port lists" \
      "Fluxion program: instruction 2 (line 7, isret) carries 0 input and 0 output port lists; its class _is has 2 explicit inputs and 0 explicit outputs"
  done
}

case_image_out_of_memory() {
  # The program touches 1 GB of memory, under a host limit of 300 MB of
  # address space: the memory image cannot map its next slab. The image
  # says so, and the verdict says what every out-of-memory ending says.
  local sim name
  need "$BIGMEM"
  for sim in "${SIMULATORS[@]}"; do
    name="$(basename "$sim") 1 GB under a 300 MB limit"
    run_limited 300000 "$sim" -- "$EMPTY_FX" "$BIGMEM"
    expect_rc 1 "$name"
    expect_out "" "$name"
    expect_contains "$WORK/err" "Out of host memory for the memory image (" "$name"
    expect_line "$WORK/err" "Regression FAILED: OUT OF MEMORY" "$name"
    expect_count "$WORK/err" "Regression FAILED" 1 "$name"
    # In regression mode the image's message and the verdict are all there is.
    run_limited 300000 "$sim" -regressionMode true -- "$EMPTY_FX" "$BIGMEM"
    expect_rc 1 "$name, regression mode"
    [ "$(grep -v -e '^Out of host memory for the memory image ([0-9]* bytes)$' -e '^Regression FAILED: OUT OF MEMORY$' \
      -e '^$' "$WORK/err")" = "" ] || fail "$name, regression mode: more than the image's message and the verdict: $(cat "$WORK/err")"
    expect_line "$WORK/err" "Regression FAILED: OUT OF MEMORY" "$name, regression mode"
  done
}

# full_table PROGRAM ARGS...: run, with room for 64 descriptors in the host's table.
full_table() {
  run bash -c 'ulimit -n 64 && exec "$@"' full_table "$@"
}

case_descriptors_left_open() {
  # The program fills the host's descriptor table with the null device and
  # ends with every descriptor still open: at its exit, at a trap, or
  # spinning until the run's limit on Alpha instructions stops it (it prints
  # what it prints before its exit). The file that the simulator writes at
  # the end of the run (osprey's layout, glider's profile) is written as
  # after the run of the program that closes them itself, and fstat answers
  # with the table full, as under qemu-alpha, the oracle. The test's own
  # descriptors are closed first, so that every runner has the same room.
  local k sim file ending args options verdict what
  local opts=()
  for k in $(seq 3 63); do eval "exec $k>&-"; done
  need "$MANYOPEN"
  local fx="$FIXTURES/endings_manyopen.fx"
  need "$fx"
  full_table "$QEMU_ALPHA" "$MANYOPEN"
  expect_rc0 "qemu-alpha"
  cp "$WORK/out" qemu.out
  expect_contains qemu.out ", then EMFILE" "qemu-alpha"
  expect_line qemu.out "fstat of the first: 0" "qemu-alpha"
  full_table "$QEMU_ALPHA" "$MANYOPEN" trap
  expect_rc 133 "qemu-alpha, trap"
  expect_out_file qemu.out "qemu-alpha, trap"
  for sim in "$OSPREY" "$GLIDER"; do
    if [ "$sim" = "$OSPREY" ]; then
      file=layout.txt
      opts=(-sim/dynamicPlacement/outputFile "$file")
    else
      file=prof.txt
      opts=(-sim/profile true -sim/profile/output "$file")
    fi
    what="$(basename "$sim"), the program closing its descriptors"
    full_table "$sim" "${opts[@]}" -- "$fx" "$MANYOPEN" close
    expect_rc0 "$what"
    expect_same "$WORK/out" "$(cat qemu.out)
closed" "$what"
    expect_passed "$what"
    [ -s "$file" ] || fail "$what: no $file"
    mv "$file" "closing.$file"
    while IFS='|' read -r ending args options verdict; do
      what="$(basename "$sim"), descriptors left open at the $ending"
      rm -f "$file"
      # shellcheck disable=SC2086
      full_table "$sim" "${opts[@]}" $options -- "$fx" "$MANYOPEN" $args
      expect_rc0 "$what"
      expect_out_file qemu.out "$what"
      grep -qx -- "Regression $verdict" "$WORK/err" ||
        fail "$what: verdict '$(grep '^Regression' "$WORK/err")', expected 'Regression $verdict'"
      expect_lacks "$WORK/err" "CRASH" "$what"
      cmp -s "closing.$file" "$file" || fail "$what: $file differs from that of the program closing its descriptors"
    done <<'ENDINGS'
exit|||PASSED
trap|trap||FAILED: SIGTRAP: bugchk at pc 0x[0-9a-f]*
limit|spin|-sim/maxAlphaModeInstructions 100000|PASSED
ENDINGS
  done
}

run_cases "$case_name" trap_divide trap_builtin trap_raise no_trap dup2_onto_standard simulator_descriptors sqrts_and_uniq unmade_thread indirect_past_end missing_applications \
  unmirrored not_alpha refused_ports image_out_of_memory descriptors_left_open
