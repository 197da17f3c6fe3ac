# Sourced by the cost scripts: one callgrind run of a simulator.
#
#   callgrind_count WORK NAME PROGRAM ARGS...
# Runs PROGRAM ARGS under callgrind with its output in WORK/NAME.out and
# WORK/NAME.err and its profile in WORK/NAME.cg; writes the run's host
# instructions to WORK/NAME.ins and its sim/totalInstructionsExecuted (when
# it prints it) to WORK/NAME.fir. Returns 1 when the run fails.
callgrind_count() {
  local work="$1" name="$2"; shift 2
  valgrind --tool=callgrind --callgrind-out-file="$work/$name.cg" "$@" \
    >"$work/$name.out" 2>"$work/$name.err" </dev/null || return 1
  awk '/^summary:/ { print $2 }' "$work/$name.cg" >"$work/$name.ins"
  grep -E "^sim/totalInstructionsExecuted = " "$work/$name.err" | tail -n 1 | sed -e "s/^[^=]*= *//" |
    awk "{ print \$1 }" >"$work/$name.fir"
}
