#!/usr/bin/env bash
# A till built with MinGW against the public header (tests/windows/host/Till.cpp) runs under Wine
# against the Linux simulator on a pseudo-terminal that the run maps to COM6, and the same till
# built on Linux runs against it on the pseudo-terminal itself: a payment with its display and
# print requests, an echo test, an abort while the card is held, a hang-up in the middle of a
# payment. Both say the same, and what a till expects.
#
#   tests/windows/host-vs-sim.sh TILL.EXE LINUX-BUILD-DIR
#
# Under tests/windows/wine-session.sh (exit 77, skipped, elsewhere or without the Linux build).
set -euo pipefail
exe=$1
linux=$2
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
sim=$linux/tools/sim/veska-tpe-sim
case " ${VESKA_WINE_PORTS:-} " in
  *" COM6 "*) ;;
  *)
    echo "COM6 is not a port of this run: run under tests/windows/wine-session.sh"
    exit 77
    ;;
esac
if [ ! -x "$sim" ] || [ ! -f "$linux/libveska_api.so" ]; then
  echo "no Linux build in $linux (scripts/build)"
  exit 77
fi
work=$(mktemp -d)
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

g++ -std=c++17 -pthread "$here/host/Till.cpp" -I"$src/include" -I"$linux/include" -L"$linux" \
  -lveska_api -Wl,-rpath,"$linux" -o "$work/till"
link=$VESKA_WINE_LINKS/com6

# One case on one side: the simulator on a new pseudo-terminal behind the link, a till in a
# working directory of its own. The simulator removes the link when it ends.
run() {
  local side=$1 which=$2 scenario=() dir device
  [ -f "$here/host/$which.json" ] && scenario=(--scenario "$here/host/$which.json")
  dir=$work/$side-$which
  mkdir -p "$dir/Config" "$dir/Log"
  "$sim" --link "$link" "${scenario[@]}" >"$dir/sim.log" 2>&1 &
  sim_pid=$!
  for _ in $(seq 100); do
    [ -L "$link" ] && break
    sleep 0.05
  done
  if [ "$side" = windows ]; then device='\\.\COM6'; else device=$link; fi
  printf '[NETWORK]\nSupport = RS232\n[RS232]\nBAUDRATE = 19200\n[PARAM]\nTRCMODE = 255\n[COMPORTS]\nCOM1 = %s\n' \
    "$device" >"$dir/Config/ECREFTApi.ini"
  if [ "$side" = windows ]; then
    (cd "$dir" && /usr/lib/wine/wine64 "$exe" "$which") | tr -d '\r' >"$dir/out" 2>"$dir/err" || true
  else
    (cd "$dir" && "$work/till" "$which") >"$dir/out" 2>"$dir/err" || true
  fi
  kill "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  sim_pid=""
  for _ in $(seq 100); do
    [ -L "$link" ] || break
    sleep 0.05
  done
  if [ -L "$link" ]; then
    ln -sfn "$link.closed" "$link"
  fi
}

status=0
expect() {
  local which=$1 result=$2
  run linux "$which"
  run windows "$which"
  if ! diff -u "$work/linux-$which/out" "$work/windows-$which/out"; then
    echo "$which: Windows and Linux differ (- Linux, + Windows)"
    status=1
  elif ! grep -q " result $result " "$work/windows-$which/out"; then
    echo "$which: not $result:"
    cat "$work/windows-$which/out" "$work/windows-$which/err"
    status=1
  else
    echo "$which: $(tail -n 1 "$work/windows-$which/out")"
  fi
}
expect payment 0000
expect echo 0000
expect abort 1019
expect hangup 1068
exit $status
