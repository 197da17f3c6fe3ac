#!/usr/bin/env bash
# The build's cost, unit by unit: clones the checkout (its commit REV, HEAD
# by default: commit what you measure) into a temporary directory, configures
# it as scripts/build.sh does and builds it (or only the given targets, e.g.
# `demo`) with no compiler cache, every compile and link run through
# bench/build-cost-launcher.sh, which notes the CPU time (user + system) of
# each. Prints the compile and link CPU in core-minutes, production, tests and
# bench apart, the wall time, and the ten slowest units.
#
#   bench/build-cost.sh [-j JOBS] [-r REV] [-k] [TARGET...]
#
# -j: build parallelism (default $JOBS or 4); -r: the commit to build;
# -k: keep the temporary directory (its path is printed). The CPU numbers
# hold on a busy host too; the wall time does not.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
top="$(cd "$here/.." && pwd)"
jobs="${JOBS:-4}" rev=HEAD keep=0
while getopts "j:r:k" opt; do
  case "$opt" in
    j) jobs="$OPTARG" ;;
    r) rev="$OPTARG" ;;
    k) keep=1 ;;
    *) echo "usage: build-cost.sh [-j JOBS] [-r REV] [-k] [TARGET...]" >&2; exit 1 ;;
  esac
done
shift $((OPTIND - 1))
work="$(mktemp -d "${TMPDIR:-/tmp}/build-cost.XXXXXX")"
if [ "$keep" = 1 ]; then echo "work directory: $work"; else trap 'rm -rf "$work"' EXIT; fi
commit="$(git -C "$top" rev-parse --verify "$rev^{commit}")" || { echo "build-cost.sh: no commit $rev" >&2; exit 1; }
git clone -q --no-checkout "$top" "$work/src"
git -C "$work/src" checkout -q "$commit"
# The launcher itself comes from this checkout, so that an older commit can be
# measured the same way.
cp "$here/build-cost-launcher.sh" "$work/launcher.sh"
export BUILD_COST_LOG="$work/units.log" BUILD_COST_SOURCE="$work/src" BUILD_COST_BUILD="$work/build"
: >"$BUILD_COST_LOG"
# No compiler cache: the cost is what a fresh clone pays.
unset CCACHE_DIR CCACHE_BASEDIR CCACHE_NOHASHDIR CCACHE_SLOPPINESS CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER
cmake -S "$work/src" -B "$work/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRELLIS_SANITIZE=OFF \
  -DCMAKE_CXX_COMPILER_LAUNCHER="$work/launcher.sh" -DCMAKE_C_COMPILER_LAUNCHER="$work/launcher.sh" \
  -DCMAKE_CXX_LINKER_LAUNCHER="$work/launcher.sh" -DCMAKE_C_LINKER_LAUNCHER="$work/launcher.sh" >"$work/configure.log"
targets=()
for t in "$@"; do targets+=(--target "$t"); done
start=$(date +%s)
if ! cmake --build "$work/build" -j "$jobs" "${targets[@]}" >"$work/build.log" 2>&1; then
  tail -n 30 "$work/build.log" >&2
  echo "build-cost.sh: the build failed (log: $work/build.log)" >&2
  trap - EXIT
  exit 1
fi
wall=$(( $(date +%s) - start ))
echo "commit $(git -C "$work/src" log -1 --format='%h %s' | cut -c1-70)"
echo "targets: ${*:-all}; -j $jobs; wall ${wall} s (host load $(cut -d' ' -f1-3 /proc/loadavg))"
awk '
  { n[$1" "$2]++; cpu[$1" "$2] += $3; all[$1] += $3; tot += $3 }
  END {
    printf "%-8s %-11s %6s %13s\n", "kind", "class", "units", "core-minutes"
    split("compile link", kinds, " "); split("production tests bench", classes, " ")
    for (k = 1; k <= 2; k++) for (c = 1; c <= 3; c++) {
      key = kinds[k]" "classes[c]
      if (n[key]) printf "%-8s %-11s %6d %13.2f\n", kinds[k], classes[c], n[key], cpu[key] / 60
    }
    printf "%-8s %-11s %6s %13.2f\n", "compile", "all", "", all["compile"] / 60
    printf "%-8s %-11s %6s %13.2f\n", "link", "all", "", all["link"] / 60
    printf "%-8s %-11s %6s %13.2f\n", "total", "", "", tot / 60
  }' "$BUILD_COST_LOG"
echo "the ten slowest units (CPU seconds):"
sort -k3,3nr "$BUILD_COST_LOG" | head -n 10 | awk '{ printf "  %7.1f  %-7s %-10s %s\n", $3, $1, $2, $4 }'
