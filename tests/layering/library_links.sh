#!/usr/bin/env bash
# library_links.sh LINKS-FILE SOURCES-FILE TOP-DIR
# Each library names in its links exactly the libraries it uses: every
# declared link has an include of the linked library's headers or a symbol
# taken from its archive behind it, and every library whose header a
# library's file includes, or whose symbol its archive takes, is one of its
# declared links. LINKS-FILE and SOURCES-FILE are those of include_layers.sh
# and library_layers.sh. Fails naming both libraries of each link that
# nothing uses and of each use that no link declares.
set -euo pipefail
links="$1"
sources="$2"
top="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
[[ -s "$links" ]] || { echo "no library links in $links"; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

bash "$here/symbol_uses.sh" "$links" >"$work/symbols"
: >"$work/includes"
INCLUDE_PAIRS="$work/includes" bash "$here/include_layers.sh" "$links" "$sources" "$top" >/dev/null || true

status=0
awk -v SYMBOLS="$work/symbols" -v INCLUDES="$work/includes" '
  BEGIN {
    while ((getline l < INCLUDES) > 0) {
      split(l, f, " ")
      used[f[1], f[2]] = 1
      # A header of a folder that several libraries share speaks for none of them alone.
      if (f[5] == 1 && !((f[1], f[2]) in example)) example[f[1], f[2]] = f[3] " includes " f[4]
    }
    while ((getline l < SYMBOLS) > 0) {
      split(l, f, " ")
      used[f[1], f[2]] = 1
      if (!((f[1], f[2]) in example)) example[f[1], f[2]] = "it calls " f[3]
    }
    status = 0
  }
  {
    for (i = 3; i <= NF; i++) {
      declared[$1, $i] = 1
      if (!(($1, $i) in used)) {
        printf "%s links %s, but none of its files includes or calls it\n", $1, $i
        status = 1
      }
    }
    lib[$1] = 1
  }
  END {
    for (k in example) {
      split(k, p, SUBSEP)
      if ((p[1] in lib) && (p[2] in lib) && !(k in declared)) {
        printf "%s does not name %s in its links (%s)\n", p[1], p[2], example[k]
        status = 1
      }
    }
    exit status
  }
' "$links" >"$work/report" || status=1
if ((status)); then
  sort "$work/report" | { c++filt 2>/dev/null || cat; }
  exit 1
fi
echo "$(wc -l <"$links") libraries name exactly what they use"
