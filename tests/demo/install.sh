#!/usr/bin/env bash
# Runs scripts/demo --install PREFIX on an existing build (the install step only: the build is
# this one, as it stands) and checks that what it installed runs by the PATH line it prints,
# without LD_LIBRARY_PATH: the day at the till again, with the installed tools.
#   install.sh SOURCE BUILD
set -euo pipefail
source=$1 build=$2
work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
prefix=$work/prefix
fail() {
  echo "demo --install: $*" >&2
  echo "---- the demo's output" >&2
  cat "$work/out" >&2
  exit 1
}

status=0
TMPDIR=$work VESKA_DEMO_BUILD_DIR=$build VESKA_DEMO_NO_BUILD=1 VESKA_DEMO_CLEAN=1 \
  bash "$source/scripts/demo" --install "$prefix" </dev/null >"$work/out" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "exit status $status"

expected=(
  "^5\. Sign-off +0000 "
  "^Installing what .* holds under $prefix$"
  "^Installed: $prefix/bin/veska-ecr, veska-tpe-sim, veska-trace; the library in $prefix/lib$"
  "^  export PATH=\"$prefix/bin:\\\$PATH\"$"
)
for pattern in "${expected[@]}"; do
  grep -Eq -- "$pattern" "$work/out" || fail "no line matches: $pattern"
done
! grep -q "^Building everything" "$work/out" || fail "built again, although told not to"

# The printed line, in a shell that knows nothing of the build: the installed tools start and
# run a day of their own against the installed simulator.
hint=$(grep -E '^  export PATH=' "$work/out" | head -n 1)
clean=(env -i HOME="$work" PATH=/usr/bin:/bin TMPDIR="$work")
found=$("${clean[@]}" bash -c "$hint; command -v veska-ecr; command -v veska-tpe-sim; command -v veska-trace")
[ "$found" = "$prefix/bin/veska-ecr
$prefix/bin/veska-tpe-sim
$prefix/bin/veska-trace" ] || fail "the PATH line finds: $found"
"${clean[@]}" bash -c "$hint; veska-ecr --version" | grep -q '^veska-ecr ' ||
  fail "the installed veska-ecr does not start: $("${clean[@]}" bash -c "$hint; veska-ecr --version" 2>&1)"
status=0
"${clean[@]}" VESKA_DEMO_NO_BUILD=1 VESKA_DEMO_CLEAN=1 bash -c \
  "$hint; VESKA_TPE_SIM=\$(command -v veska-tpe-sim) VESKA_ECR=\$(command -v veska-ecr) \
   bash '$source/scripts/demo'" </dev/null >"$work/out" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the day with the installed tools: exit status $status"
grep -Eq "^3\. Payment of 12,50 EUR$" "$work/out" || fail "no payment with the installed tools"
grep -Eq "^   result: 0000 " "$work/out" || fail "the payment with the installed tools is not 0000"
echo "scripts/demo --install put the tools under the prefix, and they run by the PATH line it prints"
