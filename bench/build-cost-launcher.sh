#!/usr/bin/env bash
# Compiler and linker launcher of bench/build-cost.sh: runs the command it is
# given and appends one line to $BUILD_COST_LOG:
#   kind class cpu-seconds unit
# kind: compile (the command has -c) or link; class: tests (a unit or
# program under tests/), bench (under bench/) or production; cpu-seconds: the
# command's user + system time; unit: the source (compile) or the output
# (link), relative to the source or build directory.
set -u
"$@"
status=$?
log="${BUILD_COST_LOG:-}"
[ -n "$log" ] || exit "$status"
# The second line of `times` is the CPU of this shell's children: the command.
# (a builtin with a redirection runs in this shell; a pipe would not).
times >"$log.$$"
{ read -r _ _; read -r cu cs; } <"$log.$$"
rm -f "$log.$$"
secs() { # 1m2.345s -> 62.345
  local t="${1%s}"
  awk -v m="${t%%m*}" -v s="${t#*m}" 'BEGIN { printf "%.3f", m * 60 + s }'
}
cpu="$(awk -v u="$(secs "$cu")" -v s="$(secs "$cs")" 'BEGIN { printf "%.3f", u + s }')"
kind=link src="" out="" prev=""
for a in "$@"; do
  case "$prev" in
    -c) kind=compile; src="$a" ;;
    -o) out="$a" ;;
  esac
  prev="$a"
done
if [ "$kind" = compile ]; then unit="$src"; else unit="$out"; fi
case "$unit" in /*) ;; *) unit="$PWD/$unit" ;; esac
unit="$(realpath -m "$unit")"
for root in "${BUILD_COST_BUILD:-}" "${BUILD_COST_SOURCE:-}"; do
  [ -n "$root" ] && case "$unit" in "$root"/*) unit="${unit#"$root"/}"; break ;; esac
done
case "$unit" in
  tests/*) class=tests ;;
  bench/*) class=bench ;;
  *) class=production ;;
esac
printf '%s %s %s %s\n' "$kind" "$class" "$cpu" "$unit" >>"$log"
exit "$status"
