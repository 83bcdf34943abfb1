#!/usr/bin/env bash
# Runs the C# example cash register against a terminal that shows a text, prints a ticket and
# accepts the payment.
set -euo pipefail
mono=$1 example=$2 terminal=$3
work=$(mktemp -d)
trap 'kill ${term_pid:-} 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/Config" "$work/Log"
export XDG_RUNTIME_DIR=$work

# The terminal keeps its line until its input closes, after the sale.
mkfifo "$work/script"
"$terminal" <"$work/script" >"$work/terminal.out" &
term_pid=$!
exec 3>"$work/script"
printf '%s\n' 'receive F003' 'request F005 00200009Carte SVP' 'request F006 00210008Ticket 1' \
    'respond F003 000B0004000000140003123' start >&3
for _ in $(seq 100); do [ -s "$work/terminal.out" ] && break; sleep 0.05; done
pty=$(head -n1 "$work/terminal.out")
# Without its pty, COM1 would fall back to the machine's /dev/ttyS0.
case $pty in
  /dev/pts/[0-9]*) ;;
  *) echo "the terminal gave no pty: '$pty'" >&2; exit 1 ;;
esac
printf '[TIMEOUTS]\nTRNSTIMEOUT = 2\n[RS232]\ndevicePort1 = COM1\n[COMPORTS]\nCOM1 = %s\n' "$pty" \
    >"$work/Config/ECREFTApi.ini"

(cd "$work" && "$mono" "$example" 1500) | tee "$work/example.out"
exec 3>&-
wait "$term_pid" || { cat "$work/terminal.out"; exit 1; }
term_pid=
cat >"$work/expected" <<'EOF'
display: 00200009Carte SVP
print: 00210008Ticket 1
result: 0000
response: 000B0004000000140003123
EOF
diff -u "$work/expected" "$work/example.out"
grep -q '^frame DLEDLEDLEDLEDLEIX0040FFFF003000400041500$' "$work/terminal.out" ||
    { cat "$work/terminal.out"; exit 1; }
echo "the C# example ran a payment"
