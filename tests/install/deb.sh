#!/usr/bin/env bash
# Builds the Debian package and checks what it holds.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work" >/dev/null)
deb=$(find "$work" -maxdepth 1 -name '*.deb' | head -n1)
test -n "$deb"
dpkg-deb -c "$deb" | awk '{print $6}' >"$work/contents"
cat "$work/contents"
for path in ./usr/include/veska_api.h ./usr/include/veska_version.h ./usr/lib/.*libveska_api.so.1 \
    ./usr/lib/.*pkgconfig/veska-api.pc ./usr/lib/.*cmake/VeskaApi/VeskaApiConfig.cmake \
    ./usr/share/veska-api/examples/ECREFTApi.ini; do
    grep -Eq "^${path}" "$work/contents" || { echo "missing from the package: $path"; exit 1; }
done
for tool in veska-tpe-sim veska-ecr; do
    grep -q "^./usr/bin/$tool$" "$work/contents" || { echo "missing from the package: $tool"; exit 1; }
done
dpkg-deb -f "$deb" Package Version
echo "package contents checked"
