#!/usr/bin/env bash
# include_layers.sh LINKS-FILE SOURCES-FILE TOP-DIR
# The includes follow the layers. SOURCES-FILE (written when the build is
# configured, cmake/Trellis.cmake) has one line per library, "library
# source-folder source:source:..."; a library's folders are those of its
# sources, and a header belongs to the library of the source of its name
# (X.h to the library of X.cpp) or else to the libraries of its folder (a
# folder outside tests/ is one library; the test-support folder holds
# several, which the sources' names tell apart). Every `#include "..."` of a
# library's source, or of a header in one of its folders, must name a header
# of the same library or of a library it reaches through the links of
# LINKS-FILE ("library archive linked...").
# Folders, relative paths and names are taken relative to TOP-DIR (the top
# of the tree); a name without a folder is the including file's neighbour.
# Fails naming each include that runs up or across the layers, and each
# folder outside tests/ that holds the sources of two libraries.
# With INCLUDE_PAIRS set to a file name, also writes there "includer
# included file name owners" for each include of another library's header
# (owners: how many libraries the including file belongs to).
set -euo pipefail
links="$1"
sources="$2"
top="$(cd "$3" && pwd)"
[[ -s "$links" ]] || { echo "no library links in $links"; exit 1; }
[[ -s "$sources" ]] || { echo "no library sources in $sources"; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# "library file" for every source of a library, relative to the top.
while read -r lib dir list; do
  [[ "$dir" == /* ]] || dir="$top/$dir"
  tr ':' '\n' <<<"$list" | while read -r f; do
    [[ -n "$f" ]] || continue
    [[ "$f" == /* ]] || f="$dir/$f"
    f="${f//\/.\//\/}"
    echo "$lib ${f#"$top"/}"
  done
done <"$sources" >"$work/sources"

# Each folder of the tree outside tests/ holds the sources of one library.
status=0
awk '$2 !~ /^tests\// {
    d = $2; if (!sub(/\/[^\/]*$/, "", d)) d = "."
    if ((d, $1) in seen) next
    seen[d, $1] = 1; libs[d] = libs[d] " " $1; n[d]++
  }
  END { for (d in n) if (n[d] > 1) printf "folder %s holds sources of%s\n", d, libs[d] }
' "$work/sources" | sort >"$work/shared"
if [[ -s "$work/shared" ]]; then cat "$work/shared"; status=1; fi

# The files to read: each library's sources and the headers of its folders.
awk '$2 ~ /\// { d = $2; sub(/\/[^\/]*$/, "", d); print d }' "$work/sources" | sort -u >"$work/folders"
{
  awk '{ print $2 }' "$work/sources"
  while read -r d; do
    if [[ -d "$top/$d" ]]; then (cd "$top" && find "$d" -maxdepth 1 -name '*.h'); fi
  done <"$work/folders"
} | sort -u >"$work/files"

# "file included-name" for every quoted include of those files.
(cd "$top" && xargs -r grep -Ho '^#include "[^"]*"' <"$work/files" || true) |
  sed -e 's|:#include "| |' -e 's|"$||' >"$work/includes"

awk -v LINKS="$links" -v SOURCES="$work/sources" -v PAIRS="${INCLUDE_PAIRS:-}" '
  function dir(p) { return p ~ /\// ? substr(p, 1, match(p, /\/[^\/]*$/) - 1) : "." }
  # Whether library a reaches library b through the links (itself included).
  function reaches(a, b,    todo, n, i, j, k, lib, seen, deps) {
    if ((a, b) in memo) return memo[a, b]
    n = 0; todo[++n] = a; seen[a] = 1
    for (i = 1; i <= n; i++) {
      lib = todo[i]
      if (lib == b) return memo[a, b] = 1
      k = split(depsOf[lib], deps, " ")
      for (j = 1; j <= k; j++) if (!(deps[j] in seen)) { seen[deps[j]] = 1; todo[++n] = deps[j] }
    }
    return memo[a, b] = 0
  }
  # Whether some library of list a reaches some library of list b.
  function allowed(a, b,    na, nb, la, lb, i, j) {
    na = split(a, la, " "); nb = split(b, lb, " ")
    for (i = 1; i <= na; i++) for (j = 1; j <= nb; j++) if (reaches(la[i], lb[j])) return 1
    return 0
  }
  # The libraries of a file: its own, those of the source of its name, or those of its folder.
  function owner(p,    stem) {
    if (p in libsOfFile) return libsOfFile[p]
    stem = p; sub(/\.[^.\/]*$/, "", stem)
    if (stem in libsOfStem) return libsOfStem[stem]
    return (dir(p) in libsOfFolder) ? libsOfFolder[dir(p)] : ""
  }
  function add(map, key, lib) {
    if ((key, lib) in seenPair) return
    seenPair[key, lib] = 1
    map[key] = map[key] == "" ? lib : map[key] " " lib
  }
  BEGIN {
    while ((getline l < LINKS) > 0) {
      n = split(l, f, " ")
      deps = ""
      for (i = 3; i <= n; i++) deps = deps " " f[i]
      depsOf[f[1]] = deps
    }
    while ((getline l < SOURCES) > 0) {
      split(l, f, " ")
      add(libsOfFile, f[2], f[1])
      add(libsOfFolder, dir(f[2]), f[1])
      stem = f[2]; sub(/\.[^.\/]*$/, "", stem)
      add(libsOfStem, stem, f[1])
    }
    status = 0
  }
  {
    file = $1; name = $2
    from = owner(file)
    if (from == "") next
    target = name ~ /\// ? name : dir(file) "/" name
    to = owner(target)
    if (to == "") next
    if (PAIRS != "") {
      na = split(from, la, " "); nb = split(to, lb, " ")
      for (i = 1; i <= na; i++) for (j = 1; j <= nb; j++)
        if (la[i] != lb[j]) print la[i], lb[j], file, name, na > PAIRS
    }
    if (allowed(from, to)) next
    printf "%s includes %s: %s does not reach %s\n", file, name, from, to
    status = 1
  }
  END { exit status }
' "$work/includes" || status=1
(( status )) || echo "$(wc -l <"$work/includes") includes in layers"
exit "$status"
