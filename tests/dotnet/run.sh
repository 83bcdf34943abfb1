#!/usr/bin/env bash
# Packs the Veska package from the native library of a build, then runs its xunit tests against
# that library and the simulator (the package test adds the package to a new console project;
# the example's test builds examples/dotnet and stops it with Ctrl-C).
#   tests/dotnet/run.sh [BUILD-DIR]       (default: build)
# Prints each run's summary (lines "Total tests: N", "Passed: N", "Failed: N").
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")
sim=$build/tools/sim/veska-tpe-sim
[ -e "$build/libveska_api.so" ] || { echo "no $build/libveska_api.so: build the library first" >&2; exit 1; }
[ -x "$sim" ] || { echo "no simulator at $sim" >&2; exit 1; }
version=$(sed -n 's/^project(veska_api VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
commit=$(git rev-parse HEAD 2>/dev/null || true)
packages=$build/dotnet/packages
# The Windows library goes in the package where the MinGW build made it.
windll=${VESKA_WINDOWS_DIR:-$build/../build-windows}/veska_api.dll
windows=()
if [ -f "$windll" ]; then
  windows=(-p:VeskaWindowsLibrary="$(realpath "$windll")")
  export VESKA_WINDOWS_DLL=1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1
# No build server outlives the run: MSBuild's nodes, the compiler's server.
export MSBUILDDISABLENODEREUSE=1 DOTNET_CLI_USE_MSBUILD_SERVER=0 UseSharedCompilation=false
rm -rf "$packages"
dotnet pack managed/dotnet/Veska -c Release -o "$packages" -p:VeskaNativeDir="$build" \
  -p:VeskaVersion="$version" -p:VeskaCommit="$commit" "${windows[@]}" -nologo
# The serial port's lock files in a folder of the run's own; each workspace's trace kept.
traces=$build/logs/dotnet-traces
rm -rf "$traces"
mkdir -p "$traces"
export VESKA_SOURCE_DIR=$PWD VESKA_NATIVE_DIR=$build VESKA_TEST_TRACES=$traces VESKA_SIM=$sim \
  VESKA_PACKAGES=$packages VESKA_PACKAGE_VERSION=$version VESKA_COMMIT=$commit XDG_RUNTIME_DIR=$work
# The .NET 8 assembly with every test, then the .NET Standard 2.0 one with those of the library
# itself (the package and the example take the .NET 8 one). Both summaries count.
status=0
VESKA_ASSET=net8.0 dotnet test tests/dotnet/Veska.Tests -c Release -p:VeskaNativeDir="$build" \
  -p:VeskaAsset=net8.0 -nologo --logger "console;verbosity=normal" || status=1
VESKA_ASSET=netstandard2.0 dotnet test tests/dotnet/Veska.Tests -c Release -p:VeskaNativeDir="$build" \
  -p:VeskaAsset=netstandard2.0 -nologo --logger "console;verbosity=normal" \
  --filter 'FullyQualifiedName!~PackageTests&FullyQualifiedName!~ExampleTests' || status=1
exit "$status"
