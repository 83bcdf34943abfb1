#!/usr/bin/env bash
# Builds the Debian package and checks what it holds, unpacked into a temporary directory (the
# system's own packages are left alone).
#   deb.sh BUILD VERSION MANAGED MAN TOOL...
# MANAGED and MAN are 1 when the build made the managed wrapper and the man pages.
set -euo pipefail
build=$1 version=$2 managed=$3 man=$4
shift 4
tools=()
for tool in "$@"; do [ -n "$tool" ] && tools+=("$tool"); done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "debian package: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(find "$work/out" -maxdepth 1 -name '*.deb' | head -n1)
[ -n "$deb" ] || fail "cpack made no .deb"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/contents"
echo "== $(basename "$deb")"
cat "$work/contents"

major=${version%%.*}
expected=(
  /usr/include/veska_api.h /usr/include/veska_api_c.h /usr/include/veska_version.h
  "/usr/lib/libveska_api.so.$version" "/usr/lib/libveska_api.so.$major" /usr/lib/libveska_api.so
  /usr/lib/pkgconfig/veska-api.pc
  /usr/lib/cmake/VeskaApi/VeskaApiConfig.cmake /usr/lib/cmake/VeskaApi/VeskaApiConfigVersion.cmake
  /usr/lib/cmake/VeskaApi/VeskaApiTargets.cmake
  /usr/share/veska-api/examples/ECREFTApi.ini
  /usr/share/doc/veska-api/configuration.md /usr/share/doc/veska-api/troubleshooting.md
)
for tool in "${tools[@]}"; do
  expected+=("/usr/bin/$tool")
  [ "$man" = 1 ] && expected+=("/usr/share/man/man1/$tool.1")
done
[ "$managed" = 1 ] && expected+=(/usr/lib/VESKA_CLIB_45.dll /usr/lib/VESKA_CLIB_45.dll.config)
for path in "${expected[@]}"; do
  grep -qxF "$path" "$work/contents" || fail "missing: $path"
done

# Control fields: the name and version, and the libraries the binaries need.
fields=$(dpkg-deb -f "$deb" Package Version Depends)
echo "$fields"
grep -qx "Package: veska-api" <<<"$fields" || fail "package name"
grep -qx "Version: $version" <<<"$fields" || fail "version"
grep -q "libiniparser1" <<<"$fields" || fail "no dependency on libiniparser1"
# CPack writes the shlibs file when it can tell the binaries (file and readelf).
if command -v file >/dev/null && command -v readelf >/dev/null; then
  dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./shlibs | grep -qx "libveska_api $major veska-api (>= $version)" ||
    fail "shlibs does not name libveska_api $major"
fi

# What a host links: the soname link, the soname itself, and nothing exported but the interface.
root=$work/root
dpkg-deb -x "$deb" "$root"
[ "$(readlink "$root/usr/lib/libveska_api.so.$major")" = "libveska_api.so.$version" ] || fail "soname link"
[ "$(readlink "$root/usr/lib/libveska_api.so")" = "libveska_api.so.$major" ] || fail "development link"
readelf -d "$root/usr/lib/libveska_api.so.$version" | grep -q "SONAME.*\[libveska_api.so.$major\]" ||
  fail "soname is not libveska_api.so.$major"
# Defined dynamic symbols, less the library's own copies of standard-library templates.
leaked=$(nm -DC --defined-only "$root/usr/lib/libveska_api.so.$version" |
  awk '{ $1 = ""; $2 = ""; sub(/^  /, ""); print }' |
  grep -Ev '^(VESKA_ECR_INTERFACE::|VESKA_[A-Za-z]+$|typeinfo (name )?for VESKA_ECR_INTERFACE::|vtable for VESKA_ECR_INTERFACE::|std::)' || true)
[ -z "$leaked" ] || fail "internals exported: $leaked"

# The pkg-config file and the CMake package, read where they were unpacked.
[ "$(PKG_CONFIG_PATH=$root/usr/lib/pkgconfig pkg-config --modversion veska-api)" = "$version" ] || fail "pkg-config version"
include=$(PKG_CONFIG_PATH=$root/usr/lib/pkgconfig pkg-config --cflags-only-I veska-api | sed 's/^ *-I//; s/ *$//')
[ "$(realpath "$include")" = "$(realpath "$root/usr/include")" ] ||
  fail "pkg-config include directory $include is not the unpacked tree's"
grep -q "VeskaApi::veska_api" "$root/usr/lib/cmake/VeskaApi/VeskaApiTargets.cmake" || fail "imported target"
if [ "$managed" = 1 ]; then
  grep -q "target=\"libveska_api.so.$major\"" "$root/usr/lib/VESKA_CLIB_45.dll.config" || fail "dllmap target"
fi

# The tools run from the package, and their man pages render.
for tool in "${tools[@]}"; do
  LD_LIBRARY_PATH=$root/usr/lib "$root/usr/bin/$tool" --help >"$work/$tool.help" || fail "$tool --help"
  grep -q "^Usage: $tool" "$work/$tool.help" || fail "$tool --help shows no usage"
  if [ "$man" = 1 ] && command -v man >/dev/null; then
    MANWIDTH=80 man -l "$root/usr/share/man/man1/$tool.1" 2>/dev/null >"$work/$tool.txt"
    grep -q "^NAME" "$work/$tool.txt" && grep -q "$tool -" "$work/$tool.txt" || fail "man page of $tool"
  fi
done
if [ "$man" = 1 ] && [[ " ${tools[*]} " == *" veska-ecr "* ]] && command -v man >/dev/null; then
  grep -q "^DOCTOR" "$work/veska-ecr.txt" || fail "the man page of veska-ecr does not describe the doctor"
fi
echo "package contents checked"
