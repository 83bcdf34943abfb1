#!/usr/bin/env bash
# The shared library exports exactly the symbols of tests/api/exports.txt: none of the binary or
# C interface's symbols is ever removed or changed, and a new entry point is added on purpose,
# to the list as well as to the library.
#   exports.sh LIBRARY LIST
set -euo pipefail
lib=$1 list=$2
actual=$(nm -D --defined-only "$lib" | awk '{print $3}' | LC_ALL=C sort)
expected=$(grep -v '^#' "$list" | LC_ALL=C sort)
missing=$(LC_ALL=C comm -13 <(echo "$actual") <(echo "$expected"))
extra=$(LC_ALL=C comm -23 <(echo "$actual") <(echo "$expected"))
status=0
if [ -n "$missing" ]; then
  echo "exported no more (a host built against an earlier version fails to load):"
  echo "$missing" | sed 's/^/  /'
  status=1
fi
if [ -n "$extra" ]; then
  echo "exported but not in $list (add each new entry point there on purpose):"
  echo "$extra" | sed 's/^/  /'
  status=1
fi
[ "$status" -eq 0 ] && echo "ok: $(echo "$actual" | wc -l) symbols, as listed"
exit "$status"
