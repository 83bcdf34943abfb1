#!/usr/bin/env bash
# Runs scripts/demo against an existing build and checks what a newcomer reads: one line per
# step, each operation of the day with 0000, the payment's display and receipt, and a PATH hint
# that does find the tools.
#   demo.sh SOURCE BUILD
set -euo pipefail
source=$1 build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "demo: $*" >&2
  echo "---- the demo's output" >&2
  cat "$work/out" >&2
  exit 1
}

status=0
TMPDIR=$work VESKA_DEMO_BUILD_DIR=$build VESKA_DEMO_NO_SETUP=1 VESKA_DEMO_CLEAN=1 \
  bash "$source/scripts/demo" </dev/null >"$work/out" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "exit status $status"

expected=(
  "^Building the library, veska-tpe-sim and veska-ecr in "
  "^Built in [0-9]+ s$"
  "^1\. Sign-on +0000 "
  "^2\. Open session +0000 "
  "^3\. Payment of 12,50 EUR$"
  "^   result: 0000 "
  "^4\. Close session +0000 "
  "^5\. Sign-off +0000 "
  "^To run them by name, put them on the PATH:$"
  "^  export PATH="
  "scripts/demo --install "
)
for pattern in "${expected[@]}"; do
  grep -Eq -- "$pattern" "$work/out" || fail "no line matches: $pattern"
done
# An existing build is not a first build; the jargon of the result items stays out of sight.
! grep -q "first build" "$work/out" || fail "says first build on an existing build"
! grep -q "\[000B" "$work/out" || fail "shows the bracketed 000B note"

# The hint, pasted into a shell, finds both tools.
hint=$(grep -E '^  export PATH=' "$work/out" | head -n 1)
found=$(env -i HOME="$work" PATH=/usr/bin:/bin bash -c "$hint; command -v veska-ecr; command -v veska-tpe-sim")
[ "$(sed -n 1p <<<"$found")" = "$build/tools/ecr/veska-ecr" ] || fail "the hint does not find veska-ecr: $found"
[ "$(sed -n 2p <<<"$found")" = "$build/tools/sim/veska-tpe-sim" ] || fail "the hint does not find veska-tpe-sim: $found"
echo "the demo showed its steps, a day at the till and a PATH hint that works"
