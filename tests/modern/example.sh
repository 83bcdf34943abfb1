#!/usr/bin/env bash
# Runs an example host against the simulator on a pty and compares the lines it prints (those
# matching the filter) with the expected ones.
#   example.sh [--scenario FILE] <simulator> <operations> <expected> <example> [arguments...]
set -euo pipefail
scenario=()
if [ "${1:-}" = --scenario ]; then
  scenario=(--scenario "$2")
  shift 2
fi
sim=$1 count=$2 expected=$3
shift 3
work=$(mktemp -d)
trap 'kill ${sim_pid:-} 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/Config" "$work/Log"
export XDG_RUNTIME_DIR=$work

"$sim" --pty --quiet --count "$count" "${scenario[@]}" >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
for _ in $(seq 200); do [ -s "$work/sim.out" ] && break; sleep 0.05; done
pty=$(head -n1 "$work/sim.out")
[ -n "$pty" ] || { echo "the simulator gave no pty"; cat "$work/sim.err"; exit 1; }
printf '[TIMEOUTS]\nTRNSTIMEOUT = 5\nOPRTIMEOUT = 5\n[RS232]\ndevicePort1 = COM1\n[COMPORTS]\nCOM1 = %s\n' \
    "$pty" >"$work/Config/ECREFTApi.ini"

# A till's exit status is one of its lines ("exit: 1"), for the cases that expect a failure.
status=0
(cd "$work" && "$@") >"$work/example.out" || status=$?
echo "exit: $status" >>"$work/example.out"
wait "$sim_pid" || { echo "the simulator failed"; cat "$work/sim.err"; exit 1; }
sim_pid=
printf '%b' "$expected" >"$work/expected"
grep -Fx -f "$work/expected" "$work/example.out" >"$work/seen" || true
diff -u "$work/expected" "$work/seen" || { cat "$work/example.out"; exit 1; }
echo "the example ran: $*"
