#!/usr/bin/env bash
# Installs the build into a temporary prefix, builds the example hosts there (pkg-config and
# find_package) and runs a payment with each against the installed simulator; with the managed
# wrapper built, the C# example too, from the installed wrapper.
#   consumer.sh BUILD SOURCE SIMULATOR MANAGED [PREFIX]
# MANAGED: 1 when the build made the wrapper. PREFIX: a tree installed already (the Debian
# packages unpacked), used instead of installing the build.
set -euo pipefail
# SOURCE is named for the callers' sake: the examples come from the installed tree.
build=$1 sim=$3 managed=${4:-0} installed=${5:-}
work=$(mktemp -d)
sim_pid=
stop_sim() {
  [ -n "$sim_pid" ] || return 0
  kill "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
  sim_pid=
}
trap 'stop_sim; rm -rf "$work"' EXIT
fail() { echo "consumer hosts: $*" >&2; exit 1; }
# The serial port's named locks: ours alone, apart from tests running beside this one.
export XDG_RUNTIME_DIR=$work

if [ -n "$installed" ]; then
  prefix=$installed
else
  prefix=$work/prefix
  cmake --install "$build" --prefix "$prefix" >"$work/install.log"
fi
lib=$(find "$prefix" -name 'libveska_api.so.1' | head -n1)
[ -n "$lib" ] || fail "no libveska_api.so.1 under $prefix"
libdir=$(dirname "$lib")
for f in "$prefix/include/veska_api.h" "$prefix/include/veska_version.h" \
    "$libdir/pkgconfig/veska-api.pc" "$libdir/cmake/VeskaApi/VeskaApiConfig.cmake"; do
  [ -f "$f" ] || fail "not installed: $f"
done
if [ -x "$prefix/bin/veska-tpe-sim" ]; then
  sim=$prefix/bin/veska-tpe-sim
  # The installed tools find the library installed with them, through their run path alone.
  for tool in "$prefix"/bin/veska-*; do
    env -u LD_LIBRARY_PATH "$tool" --version >/dev/null || fail "$tool does not start without LD_LIBRARY_PATH"
  done
fi
for doc in README.md docs/configuration.md docs/troubleshooting.md examples/host/payment.cpp; do
  [ -f "$prefix/share/doc/veska-api/$doc" ] || fail "not installed: share/doc/veska-api/$doc"
done

# The examples as installed build against the prefix alone: a copy, away from the source tree.
cp -r "$prefix/share/doc/veska-api/examples" "$work/examples"
PKG_CONFIG_PATH="$libdir/pkgconfig" make -s -C "$work/examples/pkgconfig" payment >"$work/make.log" 2>&1 ||
  { cat "$work/make.log"; fail "the pkg-config host did not build"; }
cmake -S "$work/examples/cmake" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" >"$work/cmake.log" 2>&1 &&
  cmake --build "$work/cmake-build" >>"$work/cmake.log" 2>&1 ||
  { cat "$work/cmake.log"; fail "the find_package host did not build"; }
grep -qx "VeskaApi_DIR:PATH=$libdir/cmake/VeskaApi" "$work/cmake-build/CMakeCache.txt" ||
  fail "find_package found another VeskaApi: $(grep VeskaApi_DIR "$work/cmake-build/CMakeCache.txt")"

# A fresh terminal for one operation, and a working directory configured for it.
start_terminal() {
  local dir=$1 pty=
  mkdir -p "$dir/Config" "$dir/Log"
  "$sim" --pty --quiet --count 1 >"$dir/sim.out" 2>"$dir/sim.err" &
  sim_pid=$!
  # The path comes once the terminal is ready, which a loaded machine may take a while to be.
  for _ in $(seq 200); do
    if [ "$(wc -l <"$dir/sim.out")" -ge 1 ]; then
      pty=$(head -n1 "$dir/sim.out")
      break
    fi
    kill -0 "$sim_pid" 2>/dev/null || fail "the simulator ended: $(cat "$dir/sim.err")"
    sleep 0.05
  done
  [ -n "$pty" ] || fail "the simulator printed no line path within 10 s"
  printf '[TIMEOUTS]\nTRNSTIMEOUT = 5\n[RS232]\ndevicePort1 = COM1\n[COMPORTS]\nCOM1 = %s\n' "$pty" \
    >"$dir/Config/ECREFTApi.ini"
}

# The terminal leaves after its one operation.
finish_terminal() {
  for _ in $(seq 100); do
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.05
  done
  stop_sim
}

run_host() {
  local name=$1 dir=$work/run-$1
  shift
  start_terminal "$dir"
  (cd "$dir" && timeout 30 "$@" 1500) >"$dir/host.out" 2>&1 || true
  cat "$dir/host.out"
  grep -qx 'result: 0000' "$dir/host.out" ||
    { cat "$dir/sim.err"; fail "$name: the payment did not end with 0000"; }
  finish_terminal
}

for host in "$work/examples/pkgconfig/payment" "$work/cmake-build/payment"; do
  # Read whole first: grep -q leaving early would fail the pipe.
  loaded=$(LD_LIBRARY_PATH=$libdir ldd "$host")
  grep -q "libveska_api.so.1 => $libdir/" <<<"$loaded" ||
    fail "$host does not load the installed library: $loaded"
done
LD_LIBRARY_PATH=$libdir run_host pkgconfig "$work/examples/pkgconfig/payment"
LD_LIBRARY_PATH=$libdir run_host cmake "$work/cmake-build/payment"

if [ "$managed" = 1 ]; then
  cli=$prefix/lib/cli/veska-api
  for f in "$cli/VESKA_CLIB_45.dll" "$cli/VESKA_CLIB_45.dll.config" \
      "$prefix/share/doc/veska-api/managed/README.md" \
      "$prefix/share/doc/veska-api/examples/csharp/CashRegister.cs"; do
    [ -f "$f" ] || fail "not installed: $f"
  done
  mkdir -p "$work/csharp"
  # The example as the C# developer finds it, installed with the wrapper.
  mcs -sdk:4.5 -nologo -r:"$cli/VESKA_CLIB_45.dll" -out:"$work/csharp/CashRegister.exe" \
    "$prefix/share/doc/veska-api/examples/csharp/CashRegister.cs"
  # The dllmap names the soname, which the loader finds in the library directory (on a system
  # installation, without any path).
  LD_LIBRARY_PATH=$libdir MONO_PATH=$cli run_host csharp mono "$work/csharp/CashRegister.exe"
fi
echo "consumer hosts ran a payment with pkg-config, with find_package$([ "$managed" = 1 ] && echo ", and in C#")"
