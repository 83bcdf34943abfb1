#!/usr/bin/env bash
# Runs a command (ctest of the Windows build, typically) with Wine, where no test can reach a
# serial device of the machine:
#   - in a mount namespace of its own, with every /dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM* and
#     /dev/ttyAMA* bound to /dev/null (Wine gives the machine's first serial device a COM number
#     when it starts), and /dev/tty and /dev/console too;
#   - with the suite's device guard (tests/support/DeviceGuard.cpp) preloaded into every process
#     of the run, Wine's own included: an open of a device that is neither a pseudo-terminal nor
#     a harmless node ends the process that tried;
#   - with a Wine prefix of its own, whose COM1 to COM8 lead to links of the run's own
#     ($VESKA_WINE_LINKS/comN, none of which exists until a test makes it), set through the
#     registry (HKLM\Software\Wine\Ports), never through the links Wine makes;
#   - with a check, once Wine has started, that each of those COM ports leads where it was told
#     and that no COM link of the prefix leads to a device that is not /dev/null.
# The wineserver starts once, its output goes to the run's log, and the run stops it (by its
# prefix) and removes the prefix at the end.
#
#   tests/windows/wine-session.sh COMMAND [ARG...]
#
# For the command: WINEPREFIX, VESKA_WINE_LINKS (the links' folder), VESKA_WINE_PORTS ("COM1
# ... COM8", the ports a test may name) and VESKA_WINE_LOG (Wine's own output). Needs root or a
# user namespace for unshare.
set -euo pipefail

if [ "${VESKA_WINE_SESSION:-}" != inside ]; then
  exec unshare --mount --propagation private env VESKA_WINE_SESSION=inside "$0" "$@"
fi

for device in /dev/ttyS* /dev/ttyUSB* /dev/ttyACM* /dev/ttyAMA* /dev/tty /dev/console; do
  [ -e "$device" ] || continue
  mount --bind /dev/null "$device"
  if [ "$(stat -L -c '%t:%T' "$device")" != 1:3 ]; then
    echo "wine-session: $device could not be put out of reach" >&2
    exit 1
  fi
done

wine=/usr/lib/wine/wine64
server=/usr/lib/wine/wineserver64
[ -x "$wine" ] && [ -x "$server" ] || {
  echo "wine-session: no Wine (scripts/setup --for windows)" >&2
  exit 1
}

base=$(mktemp -d "${TMPDIR:-/tmp}/veska-wine.XXXXXX")
export WINEPREFIX=$base/prefix
export VESKA_WINE_LINKS=$base/links
export VESKA_WINE_LOG=$base/wine.log
# No debug channels, no prompt to install Mono or Gecko, and the wrapper's own messages out of
# the tests' output.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
mkdir -p "$WINEPREFIX" "$VESKA_WINE_LINKS"

stop() {
  "$server" -k >>"$VESKA_WINE_LOG" 2>&1 || true
  "$server" -w >>"$VESKA_WINE_LOG" 2>&1 || true
  [ -n "${VESKA_WINE_KEEP:-}" ] || rm -rf "$base"
}
trap stop EXIT

# Built for this run from the suite's own source, so that it is the guard the Linux tests link.
src=$(cd "$(dirname "$0")/../.." && pwd)
g++ -std=c++17 -O1 -shared -fPIC -I"$src" "$src/tests/support/DeviceGuard.cpp" \
  -o "$base/device-guard.so"
export LD_PRELOAD=$base/device-guard.so

ports=()
for n in 1 2 3 4 5 6 7 8; do ports+=("COM$n"); done
export VESKA_WINE_PORTS="${ports[*]}"

# The prefix, then the ports in its registry, then Wine again so that they take effect.
"$server" -p >>"$VESKA_WINE_LOG" 2>&1
"$wine" wineboot --init >>"$VESKA_WINE_LOG" 2>&1
for port in "${ports[@]}"; do
  "$wine" reg add 'HKLM\Software\Wine\Ports' /v "$port" /t REG_SZ \
    /d "$VESKA_WINE_LINKS/${port,,}" /f >>"$VESKA_WINE_LOG" 2>&1
done
"$server" -k >>"$VESKA_WINE_LOG" 2>&1 || true
"$server" -w >>"$VESKA_WINE_LOG" 2>&1 || true
"$server" -p >>"$VESKA_WINE_LOG" 2>&1
"$wine" wineboot >>"$VESKA_WINE_LOG" 2>&1

for port in "${ports[@]}"; do
  link=$WINEPREFIX/dosdevices/${port,,}
  if [ "$(readlink "$link" || true)" != "$VESKA_WINE_LINKS/${port,,}" ]; then
    echo "wine-session: $port leads to $(readlink "$link" || echo nothing), not to the run's link" >&2
    exit 1
  fi
done
for link in "$WINEPREFIX"/dosdevices/com*; do
  [ -L "$link" ] || continue
  target=$(readlink -f "$link" || true)
  case $target in
    "$VESKA_WINE_LINKS"/*) ;;
    *)
      if [ -c "$target" ] && [ "$(stat -L -c '%t:%T' "$target")" != 1:3 ]; then
        echo "wine-session: $link leads to the device $target" >&2
        exit 1
      fi
      ;;
  esac
done

status=0
"$@" || status=$?
exit $status
