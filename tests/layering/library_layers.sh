#!/usr/bin/env bash
# library_layers.sh LINKS-FILE
# The libraries must form layers: each links only libraries below it, and
# uses code of no library it does not link. LINKS-FILE (written when the
# build is configured, cmake/Trellis.cmake) has one line per library,
# "library archive dependency...". Fails naming a circle of the declared
# links, or a library that uses another's symbols without linking it.
set -euo pipefail
links="$1"
[[ -s "$links" ]] || { echo "no library links in $links"; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The declared links as pairs "user used"; tsort finds a circle among them.
awk '{ print $1, $1; for (i = 3; i <= NF; i++) print $1, $i }' "$links" >"$work/pairs"
if ! tsort "$work/pairs" >/dev/null 2>"$work/loop"; then
  echo "library circle:" $(sed -n 's/^tsort: //p' "$work/loop" | grep -v 'input contains a loop')
  exit 1
fi

# Every library a library reaches through its links (itself included).
reach() {
  local todo=("$1") seen=" $1 " lib dep
  while ((${#todo[@]})); do
    lib="${todo[0]}"
    todo=("${todo[@]:1}")
    for dep in $(awk -v l="$lib" '$1 == l { for (i = 3; i <= NF; i++) print $i }' "$links"); do
      [[ "$seen" == *" $dep "* ]] && continue
      seen+="$dep "
      todo+=("$dep")
    done
  done
  echo "$seen"
}

# "user definer symbol" for each symbol a library takes from another one.
bash "$(dirname "${BASH_SOURCE[0]}")/symbol_uses.sh" "$links" >"$work/uses"

status=0
declare -A reached_from
while read -r user definer symbol; do
  [[ -n "${reached_from[$user]:-}" ]] || reached_from[$user]="$(reach "$user")"
  reached="${reached_from[$user]}"
  if [[ "$reached" != *" $definer "* ]]; then
    echo "$user uses $definer without linking it (for example $(c++filt "$symbol" 2>/dev/null || echo "$symbol"))"
    status=1
  fi
done <"$work/uses"
[[ $status == 0 ]] && echo "$(wc -l <"$links") libraries in layers"
exit $status
