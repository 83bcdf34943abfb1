#!/usr/bin/env bash
# The trace file of a day at the till (the demo's: sign-on, session, a payment with its display
# and receipt, session closing, sign-off, each a veska-ecr process against veska-tpe-sim) is byte
# for byte the recorded one, once what differs from run to run is masked: time stamps, the
# terminal's clock in its messages, the pseudo-terminal, the port and the descriptor's number.
#
#   golden_day.sh SOURCE BUILD VARIANT MODE [--record]
#
# VARIANT: plain, ack, crc or tcp; MODE: the trace mode. --record writes the expected file.
set -euo pipefail
source=$1 build=$2 variant=$3 mode=$4
record=${5:-}
expected="$source/tests/trace/golden/day-$variant-$mode.log"
sim="$build/tools/sim/veska-tpe-sim"
ecr="$build/tools/ecr/veska-ecr"

work=$(mktemp -d "${TMPDIR:-/tmp}/veska-golden-XXXXXX")
sim_pid=
finish() {
  if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
    kill -TERM "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap finish EXIT
mkdir -p "$work/Config" "$work/Log"
export XDG_RUNTIME_DIR="$work"

ack=0 crc=0 sim_args=(--pty)
case $variant in
  plain) ;;
  ack) ack=1 sim_args+=(--ack) ;;
  crc) crc=1 sim_args+=(--crc) ;;
  tcp) sim_args=(--tcp-listen 0) ;;
  *) echo "golden_day: unknown variant $variant" >&2; exit 2 ;;
esac
"$sim" "${sim_args[@]}" >"$work/simulator.path" 2>"$work/simulator.log" &
sim_pid=$!
where=
for _ in $(seq 100); do
  where=$(head -n 1 "$work/simulator.path" 2>/dev/null || true)
  [ -n "$where" ] && break
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.05
done
[ -n "$where" ] || { echo "golden_day: the simulator did not start" >&2; cat "$work/simulator.log" >&2; exit 1; }

if [ "$variant" = tcp ]; then
  line="[NETWORK]
Support = TCP
Role = client
Host = 127.0.0.1
Port = ${where##*:}
ConnectTimeout = 2"
else
  line="[NETWORK]
Support = RS232

[RS232]
BAUDRATE = 115200
devicePort1 = COM1

[COMPORTS]
COM1 = $where"
fi
cat >"$work/Config/ECREFTApi.ini" <<EOF
[TIMEOUTS]
ACKTIMEOUT = 2
OPRTIMEOUT = 5
TRNSTIMEOUT = 10
ENDDAYTIMEOUT = 10
CALLBACKTIMEOUT = 5
ETOPUPTIMEOUT = 10

$line

[PARAM]
TRCMODE = $mode
ACK = $ack
CRC = $crc
CBCK = 0
EOF

for step in signon opensession "payment --item 0004=1250" closesession signoff; do
  # shellcheck disable=SC2086
  "$ecr" --dir "$work" $step >"$work/ecr.out" 2>&1 ||
    { echo "golden_day: veska-ecr $step failed" >&2; cat "$work/ecr.out" >&2; exit 1; }
done
kill -TERM "$sim_pid" 2>/dev/null || true
wait "$sim_pid" 2>/dev/null || true
sim_pid=

logs=("$work"/Log/*.log)
trace=${logs[0]}
# Time stamps of the entries, the line's names and numbers; then the terminal's clock.
sed -E \
  -e 's#[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3} - #DD/MM hh:mm:ss.mmm - #g' \
  -e "s#$where#LINE#g" \
  -e "s#$work#WORK#g" \
  -e 's#(Handle value : )[0-9A-F]+#\1N#g' \
  "$trace" >"$work/got.log"
if [ "$variant" = tcp ]; then
  sed -E -i -e "s#([^0-9])${where##*:}([^0-9]|\$)#\1PORT\2#g" "$work/got.log"
fi
sed -E -i -f "$source/tests/trace/golden/clock.sed" "$work/got.log"
# With the CRC trailer, the check field of a frame that carries the clock.
if [ "$variant" = crc ]; then
  sed -E -i -e '/Receive - Trame : .*(YYYYMMDDhhmmss|A hh:mm:ss)/ s#[0-9A-F]{4}(\r?)$#CRCC\1#' "$work/got.log"
fi

if [ "$record" = --record ]; then
  mkdir -p "$(dirname "$expected")"
  cp "$work/got.log" "$expected"
  echo "recorded $expected"
  exit 0
fi
if ! cmp -s "$expected" "$work/got.log"; then
  echo "golden_day: the trace of the $variant day at mode $mode differs from $expected:" >&2
  diff -a "$expected" "$work/got.log" | head -n 40 >&2 || true
  exit 1
fi
echo "the $variant day at trace mode $mode is the recorded trace, byte for byte"
