#!/usr/bin/env bash
# symbol_uses.sh LINKS-FILE
# Prints "user definer symbol" for each library that takes a symbol from
# another library, one line per pair with one symbol as the example. The
# symbols are read with nm from the archives that LINKS-FILE names (one line
# per library, "library archive linked..."); weak definitions (templates,
# inline functions) belong to no library and are not counted.
set -euo pipefail
links="$1"
command -v nm >/dev/null || { echo "nm is missing" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
: >"$work/defined"
: >"$work/undefined"
while read -r lib archive _; do
  [[ -f "$archive" ]] || { echo "$lib: no archive $archive (build first)" >&2; exit 1; }
  nm -g --defined-only "$archive" 2>/dev/null |
    awk -v l="$lib" 'NF == 3 && $2 ~ /^[TDBRC]$/ { print $3, l }' >>"$work/defined"
  nm -u "$archive" 2>/dev/null | awk -v l="$lib" '$1 == "U" { print $2, l }' >>"$work/undefined"
done <"$links"
awk 'NR == FNR { if (!($1 in def)) def[$1] = $2; next }
     ($1 in def) && def[$1] != $2 { print $2, def[$1], $1 }' "$work/defined" "$work/undefined" |
  sort -u -k1,2
