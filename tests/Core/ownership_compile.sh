#!/usr/bin/env bash
# Compiles each snippet of a folder with the project's compiler and include
# paths: a snippet whose first line reads "// expect: compiles" must compile,
# any other must fail with a diagnostic that matches the regular expression
# after "// expect: ". Prints one line per snippet and "N passed, N failed".
#
#   ownership_compile.sh SNIPPET_DIR CXX [FLAGS...]
set -uo pipefail
dir="$1"
cxx="$2"
shift 2
passed=0
failed=0
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for snippet in "$dir"/*.cpp; do
  name="$(basename "$snippet")"
  expect="$(sed -n '1s|^// expect: ||p' "$snippet")"
  if [ -z "$expect" ]; then
    echo "FAIL $name: no '// expect:' line"
    failed=$((failed + 1))
    continue
  fi
  "$cxx" "$@" -fsyntax-only "$snippet" >"$work/out" 2>&1
  status=$?
  if [ "$expect" = compiles ]; then
    if [ $status -eq 0 ]; then
      echo "ok   $name: compiles"
      passed=$((passed + 1))
    else
      echo "FAIL $name: does not compile:"
      sed 's/^/    /' "$work/out" | head -20
      failed=$((failed + 1))
    fi
  elif [ $status -eq 0 ]; then
    echo "FAIL $name: compiles, expected an error matching: $expect"
    failed=$((failed + 1))
  elif grep -Eq -- "$expect" "$work/out"; then
    echo "ok   $name: refused ($(grep -Em1 -- "$expect" "$work/out" | sed 's/^.*error: //'))"
    passed=$((passed + 1))
  else
    echo "FAIL $name: refused, but with no error matching: $expect"
    sed 's/^/    /' "$work/out" | head -20
    failed=$((failed + 1))
  fi
done
echo "$passed passed, $failed failed"
[ $failed -eq 0 ] && [ $passed -gt 0 ]
