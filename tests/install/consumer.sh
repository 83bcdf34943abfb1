#!/usr/bin/env bash
# Installs the build into a temporary prefix, builds the example hosts there (pkg-config and
# find_package), and runs a payment with each against the simulator.
set -euo pipefail
build=$1 source=$2 sim=$3
work=$(mktemp -d)
trap 'kill ${sim_pid:-} 2>/dev/null || true; rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
prefix=$work/prefix
libdir=$(dirname "$(find "$prefix" -name 'libveska_api.so.1' | head -n1)")
test -f "$prefix/include/veska_api.h"
test -f "$libdir/pkgconfig/veska-api.pc"

# pkg-config host
cp -r "$source/examples" "$work/examples"
PKG_CONFIG_PATH="$libdir/pkgconfig" make -s -C "$work/examples/pkgconfig" payment
# find_package host
cmake -S "$work/examples/cmake" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake-build" >/dev/null

run_host() {
    local host=$1 dir=$work/run-$2
    mkdir -p "$dir/Config" "$dir/Log"
    "$sim" --pty --quiet --count 1 >"$dir/sim.out" 2>"$dir/sim.err" &
    sim_pid=$!
    for _ in $(seq 100); do [ -s "$dir/sim.out" ] && break; sleep 0.05; done
    local pty
    pty=$(head -n1 "$dir/sim.out")
    printf '[RS232]\ndevicePort1 = COM1\n[COMPORTS]\nCOM1 = %s\n' "$pty" >"$dir/Config/ECREFTApi.ini"
    (cd "$dir" && LD_LIBRARY_PATH="$libdir" "$host" 1500) | tee "$dir/host.out"
    grep -q '^result: 0000$' "$dir/host.out"
    wait "$sim_pid" || true
    sim_pid=
}
run_host "$work/examples/pkgconfig/payment" pkgconfig
run_host "$work/cmake-build/payment" cmake
echo "consumer hosts ran a payment with both build systems"
