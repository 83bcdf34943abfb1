#!/usr/bin/env bash
# Builds the Debian packages and checks them as a Debian packager would: each package's files
# and control fields, lintian without errors, and the packages unpacked together into a scratch
# root (the system's own packages are left alone), where the example hosts build against the
# -dev package's files and run a payment against the packaged simulator.
#   deb.sh BUILD SOURCE VERSION MANAGED MAN TOOL...
# MANAGED and MAN are 1 when the build made the managed wrapper and the man pages.
set -euo pipefail
build=$1 source=$2 version=$3 managed=$4 man=$5
shift 5
tools=()
for tool in "$@"; do [ -n "$tool" ] && tools+=("$tool"); done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "debian packages: $*" >&2; exit 1; }
# grep -q would leave a pipe early and fail it (pipefail): this one reads to the end.
has() { grep "$@" >/dev/null; }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
major=${version%%.*}
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
lib=/usr/lib/$multiarch

packages=("libveska-api$major" libveska-api-dev veska-tools veska-api-doc)
[ "$managed" = 1 ] && packages+=(libveska-api-cil)
deb_of() { ls "$work/out/$1_${version}_"*.deb 2>/dev/null | head -n1; }
for p in "${packages[@]}"; do
  [ -n "$(deb_of "$p")" ] || fail "cpack made no package $p: $(ls "$work/out")"
done

# What each package must hold, and where.
declare -A expected
expected[libveska-api$major]="$lib/libveska_api.so.$version $lib/libveska_api.so.$major"
expected[libveska-api-dev]="/usr/include/veska_api.h /usr/include/veska_api_c.h /usr/include/veska_version.h
  $lib/libveska_api.so $lib/pkgconfig/veska-api.pc $lib/cmake/VeskaApi/VeskaApiConfig.cmake
  $lib/cmake/VeskaApi/VeskaApiConfigVersion.cmake $lib/cmake/VeskaApi/VeskaApiTargets.cmake"
expected[veska-tools]="/usr/share/veska-api/examples/ECREFTApi.ini"
expected[veska-api-doc]="/usr/share/doc/veska-api/README.md /usr/share/doc/veska-api/docs/configuration.md
  /usr/share/doc/veska-api/docs/troubleshooting.md /usr/share/doc/veska-api/docs/tools.md
  /usr/share/doc/veska-api/examples/host/payment.cpp /usr/share/doc/veska-api/examples/cmake/CMakeLists.txt
  /usr/share/doc/veska-api/examples/pkgconfig/Makefile"
expected[libveska-api-cil]="/usr/lib/cli/veska-api/VESKA_CLIB_45.dll /usr/lib/cli/veska-api/VESKA_CLIB_45.dll.config
  /usr/share/doc/veska-api/managed/README.md /usr/share/doc/veska-api/examples/csharp/CashRegister.cs"
for tool in "${tools[@]}"; do
  expected[veska-tools]+=" /usr/bin/$tool"
  [ "$man" = 1 ] && expected[veska-tools]+=" /usr/share/man/man1/$tool.1.gz"
done
if [ "$man" = 1 ]; then
  expected[veska-tools]+=" /usr/share/man/man5/ECREFTApi.ini.5.gz"
  expected[libveska-api-dev]+=" /usr/share/man/man3/veska_api.3.gz"
fi
for p in "${packages[@]}"; do
  deb=$(deb_of "$p")
  dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/$p.contents"
  echo "== $(basename "$deb")"
  grep -v '/$' "$work/$p.contents"
  expected[$p]+=" /usr/share/doc/$p/copyright /usr/share/doc/$p/changelog.gz"
  for path in ${expected[$p]}; do
    grep -qxF "$path" "$work/$p.contents" || fail "$p: missing $path"
  done
  # Nothing outside the places Debian keeps such files; no uncompressed man page.
  bad=$(grep -v '/$' "$work/$p.contents" | grep -Ev "^(/usr/include/|$lib/|/usr/lib/cli/veska-api/|/usr/bin/|/usr/share/(doc|man|veska-api)/|/usr/lib/systemd/system/veska-bridge.service$|/usr/lib/sysusers.d/veska.conf$)" || true)
  [ -z "$bad" ] || fail "$p: files in unexpected places: $bad"
  ! grep -v '/$' "$work/$p.contents" | has -E '^/usr/share/man/.*[^z]$' || fail "$p: uncompressed man pages"
done

# Control fields: names, versions, sections, the maintainer, descriptions with a body, and the
# dependencies that make each package work.
field() { dpkg-deb -f "$(deb_of "$1")" "$2"; }
for p in "${packages[@]}"; do
  [ "$(field "$p" Version)" = "$version" ] || fail "$p: version $(field "$p" Version)"
  [ "$(field "$p" Source)" = "veska-api" ] || fail "$p: source $(field "$p" Source)"
  field "$p" Maintainer | has -E '^[^<]+ <[^@ ]+@[^@ ]+\.[a-z]+>$' || fail "$p: maintainer $(field "$p" Maintainer)"
  [ "$(field "$p" Description | wc -l)" -ge 4 ] || fail "$p: no extended description"
done
declare -A section=([libveska-api$major]=libs [libveska-api-dev]=libdevel [veska-tools]=utils
                    [veska-api-doc]=doc [libveska-api-cil]=cli-mono)
declare -A architecture=([libveska-api$major]=$arch [libveska-api-dev]=$arch [veska-tools]=$arch
                         [veska-api-doc]=all [libveska-api-cil]=all)
for p in "${packages[@]}"; do
  [ "$(field "$p" Section)" = "${section[$p]}" ] || fail "$p: section $(field "$p" Section)"
  [ "$(field "$p" Architecture)" = "${architecture[$p]}" ] || fail "$p: architecture $(field "$p" Architecture)"
done
field "libveska-api$major" Depends | has libiniparser1 || fail "the library does not depend on libiniparser1"
field libveska-api-dev Depends | has "libveska-api$major (= $version)" || fail "-dev: $(field libveska-api-dev Depends)"
field veska-tools Depends | has "libveska-api$major" || fail "tools: $(field veska-tools Depends)"
if [ "$managed" = 1 ]; then
  depends=$(field libveska-api-cil Depends)
  for d in "libveska-api$major" mono-runtime libmono-i18n-west4.0-cil; do
    grep -q "$d" <<<"$depends" || fail "cil: no dependency on $d ($depends)"
  done
fi
# The library: a shlibs file, and ldconfig by trigger.
libdeb=$(deb_of "libveska-api$major")
dpkg-deb --ctrl-tarfile "$libdeb" | tar -xO ./shlibs | has -x "libveska_api $major libveska-api$major (>= $version)" ||
  fail "shlibs does not name libveska_api $major"
dpkg-deb --ctrl-tarfile "$libdeb" | tar -xO ./triggers | has -x "activate-noawait ldconfig" || fail "no ldconfig trigger"
! dpkg-deb --ctrl-tarfile "$libdeb" | tar -xO ./postinst | has ldconfig || fail "postinst calls ldconfig"

if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "$work"/out/*.deb >"$work/lintian.txt" 2>&1 || true
  grep -v "running with root privileges" "$work/lintian.txt" || true
  ! grep -q '^E: ' "$work/lintian.txt" || fail "lintian reports errors"
else
  echo "lintian is not installed (scripts/setup): not checked"
fi

# All packages unpacked into one root, as dpkg would lay them out.
root=$work/root
for p in "${packages[@]}"; do dpkg-deb -x "$(deb_of "$p")" "$root"; done
[ "$(readlink "$root$lib/libveska_api.so.$major")" = "libveska_api.so.$version" ] || fail "soname link"
[ "$(readlink "$root$lib/libveska_api.so")" = "libveska_api.so.$major" ] || fail "development link"
readelf -d "$root$lib/libveska_api.so.$version" | has "SONAME.*\[libveska_api.so.$major\]" ||
  fail "soname is not libveska_api.so.$major"
# Defined dynamic symbols, less the library's own copies of standard-library templates.
leaked=$(nm -DC --defined-only "$root$lib/libveska_api.so.$version" |
  awk '{ $1 = ""; $2 = ""; sub(/^  /, ""); print }' |
  grep -Ev '^(VESKA_ECR_INTERFACE::|veska::|VESKA_[A-Za-z]+$|typeinfo (name )?for (VESKA_ECR_INTERFACE|veska)::|vtable for (VESKA_ECR_INTERFACE|veska)::|((typeinfo (name )?|vtable )for )?std::)' || true)
[ -z "$leaked" ] || fail "internals exported: $leaked"
if [ "$managed" = 1 ]; then
  grep -q "target=\"libveska_api.so.$major\"" "$root/usr/lib/cli/veska-api/VESKA_CLIB_45.dll.config" || fail "dllmap target"
fi

# The tools start and show their usage; their pages render, with the sections a reader looks for.
for tool in "${tools[@]}"; do
  "$root/usr/bin/$tool" --help >"$work/$tool.help" || fail "$tool --help"
  grep -q "^Usage: $tool" "$work/$tool.help" || fail "$tool --help shows no usage"
done
if [ "$man" = 1 ] && command -v man >/dev/null; then
  pages=("man3/veska_api.3.gz" "man5/ECREFTApi.ini.5.gz")
  for tool in "${tools[@]}"; do pages+=("man1/$tool.1.gz"); done
  for page in "${pages[@]}"; do
    name=$(basename "$page" .gz)
    MANWIDTH=80 man -l "$root/usr/share/man/$page" 2>"$work/$name.err" >"$work/$name.txt"
    grep -q "^NAME" "$work/$name.txt" || fail "man page $name has no NAME"
    [ ! -s "$work/$name.err" ] || fail "man page $name: $(cat "$work/$name.err")"
  done
  grep -q "^DOCTOR" "$work/veska-ecr.1.txt" || fail "veska-ecr(1) does not describe the doctor"
  grep -q "^OPERATION OPTIONS" "$work/veska-ecr.1.txt" && grep -q -- "--item" "$work/veska-ecr.1.txt" ||
    fail "veska-ecr(1) does not describe the operations' options"
  for key in ACKTIMEOUT OPRTIMEOUT TRNSTIMEOUT ENDDAYTIMEOUT CALLBACKTIMEOUT ETOPUPTIMEOUT Support \
      BAUDRATE devicePort1 TRCMODE ACK CRC CBCK; do
    grep -q "$key" "$work/ECREFTApi.ini.5.txt" || fail "ECREFTApi.ini(5) does not describe $key"
  done
fi

# The example hosts against the -dev package's files, run against the packaged simulator.
sim=$root/usr/bin/veska-tpe-sim
bash "$(dirname "$0")/consumer.sh" "$build" "$source" "$sim" "$managed" "$root/usr"
echo "debian packages checked: ${packages[*]}"
