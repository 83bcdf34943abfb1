#!/usr/bin/env bash
# veska_api.dll exports the interface that libveska_api.so exports, and nothing else.
#
#   tests/windows/exports.sh DLL SO
#
# Compared by their C and demangled C++ names, once both sides say the same in the same words:
# size_t is "unsigned long" on Linux and "unsigned long long" on 64-bit Windows; what the Linux
# library shows of the C++ runtime's own templates (std::) comes with ELF's weak symbols and is
# not the interface; neither is a class's "typeinfo name", which the DLL keeps behind its
# exported typeinfo. Exit 77 (skipped) without the Linux library.
set -euo pipefail
dll=$1
so=$2
if [ ! -f "$so" ]; then
  echo "no Linux library at $so: build it first (scripts/build)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

interface() {
  c++filt |
    sed -E 's/unsigned long( long)?/unsigned long long/g' |
    grep -v -E '^(typeinfo name for |((typeinfo|vtable|VTT) for )?std::)' |
    sort
}
nm -D --defined-only "$so" | awk '{print $3}' | interface >"$work/linux"
x86_64-w64-mingw32-objdump -p "$dll" |
  sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | grep -E '^\s*\[ *[0-9]+\]' | awk '{print $NF}' |
  interface >"$work/windows"

count=$(wc -l <"$work/linux")
if [ "$count" -lt 100 ]; then
  echo "only $count symbols read from $so: the reading is broken"
  exit 1
fi
if ! diff -u "$work/linux" "$work/windows" >"$work/diff"; then
  echo "the exports differ (- Linux, + Windows):"
  grep -E '^[-+][^-+]' "$work/diff"
  exit 1
fi
# The C entry points by their plain names, for the log.
c_names=$(grep -c -E '^VESKA_[A-Za-z0-9_]+$' "$work/linux")
echo "$count exports alike, $c_names of them the C interface's"
