#!/usr/bin/env bash
# scripts/check-layers passes on the tree, and fails on each include that goes the wrong way,
# naming the file and the include.
#   check-layers.sh CHECK ROOT
set -uo pipefail
check=$1
root=$2
status=0

if ! out=$("$check" "$root" 2>&1); then
  echo "FAIL: the tree itself: $out"
  status=1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/veska-layers-XXXXXX")
trap 'rm -rf "$work"' EXIT

# File, the include it holds, whether the check must refuse it.
cases=(
  "link/Wrong.cpp|message/VeskaConsts.h|refused"
  "platform/Wrong.cpp|link/CRS232.h|refused"
  "platform/Wrong.h|tracing/CTracing.h|refused"
  "message/Wrong.cpp|api/RunnerState.h|refused"
  "message/Wrong.cpp|platform/TermiosLine.h|refused"
  "api/Wrong.cpp|link/CRS232.h|refused"
  "api/Wrong.cpp|api/modern/ResultText.h|refused"
  "api/modern/Wrong.cpp|link/CRS232.h|refused"
  "api/modern/Right.cpp|api/Session.h|allowed"
  "api/modern/Right.cpp|api/modern/ResultText.h|allowed"
  "tracing/Wrong.cpp|link/FrameFormat.h|refused"
  "tools/sim/Wrong.cpp|api/RunnerState.h|refused"
  "tools/peer/Wrong.cpp|api/RunnerState.h|refused"
  "include/wrong.h|message/VeskaConsts.h|refused"
  "link/Right.cpp|platform/LineFactory.h|allowed"
  "link/Right.cpp|tracing/CTracing.h|allowed"
  "message/Right.cpp|link/CRS232.h|allowed"
  "api/Right.cpp|message/CPostProcess.h|allowed"
  "api/Right.cpp|veska_api.h|allowed"
  "tools/sim/Right.cpp|message/ResultCodes.h|allowed"
  "tools/ecr/Right.cpp|api/RunnerState.h|allowed"
  "tests/link/Right.cpp|api/RunnerState.h|allowed"
  "api/Right.cpp|veska/Public.h|allowed"
  "include/veska/Right.h|veska/Public.h|allowed"
)
for c in "${cases[@]}"; do
  IFS='|' read -r file include expected <<<"$c"
  rm -rf "$work/tree"
  mkdir -p "$work/tree/$(dirname "$file")" "$work/tree/include/veska"
  touch "$work/tree/include/veska/Public.h"
  printf '#include <string>\n\n#include "%s"\n' "$include" >"$work/tree/$file"
  if out=$("$check" "$work/tree" 2>&1); then got=allowed; else got=refused; fi
  if [ "$got" != "$expected" ]; then
    echo "FAIL: $file including $include: $got, expected $expected ($out)"
    status=1
  elif [ "$got" = refused ] && ! grep -qF "$file:3:" <<<"$out"; then
    echo "FAIL: $file including $include: refused without naming the line ($out)"
    status=1
  fi
done

[ $status -eq 0 ] && echo "check-layers: ${#cases[@]} cases and the tree as expected"
exit $status
