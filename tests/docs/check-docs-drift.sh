#!/usr/bin/env bash
# The docs check refuses drift: a key of the code's table that the documents lack, a documented
# key that the code lacks, and a tool option nobody documented, each named in its output.
#   check-docs-drift.sh PYTHON SOURCE FACTS TOOL...
set -euo pipefail
python=$1 source=$2 facts=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/cmake/man"
cp -r "$source/docs" "$source/config" "$work/tree/"
cp "$source/cmake/man/veska_api.3" "$work/tree/cmake/man/"
tools=()
for t in "$@"; do tools+=(--tool "$t"); done
check() { "$python" "$source/scripts/check-docs" --root "$work/tree" "$@" >"$work/out" 2>&1; }
fail() { echo "FAIL: $*"; cat "$work/out"; exit 1; }

check --facts "$facts" "${tools[@]}" || fail "the unchanged tree is refused"

# A key the code has and the document lost.
cp "$source/docs/configuration.md" "$work/saved.md"
grep -v '^| `TRNSTIMEOUT`' "$work/saved.md" >"$work/tree/docs/configuration.md"
if check --facts "$facts" "${tools[@]}"; then fail "a missing key row is accepted"; fi
grep -q 'key \[TIMEOUTS\] TRNSTIMEOUT is not documented' "$work/out" || fail "the missing key is not named"
cp "$work/saved.md" "$work/tree/docs/configuration.md"

# A key the code's table gained without a document.
cat >"$work/facts" <<SH
#!/usr/bin/env bash
"$facts" | "$python" -c 'import json,sys; f=json.load(sys.stdin); f["keys"].append({"section":"PARAM","name":"NEWKEY","kind":"integer","default":"0"}); print(json.dumps(f))'
SH
chmod +x "$work/facts"
if check --facts "$work/facts" "${tools[@]}"; then fail "an undocumented key is accepted"; fi
grep -q 'key \[PARAM\] NEWKEY is not documented' "$work/out" || fail "the new key is not named"

# An option a tool gained without a document.
cat >"$work/tool" <<SH
#!/usr/bin/env bash
"$1" "\$@"
if [ "\$#" -eq 1 ] && [ "\$1" = --help ]; then echo "  --brand-new-option          not documented anywhere"; fi
SH
chmod +x "$work/tool"
extra=(--tool "$work/tool")
for t in "${@:2}"; do extra+=(--tool "$t"); done
if check --facts "$facts" "${extra[@]}"; then fail "an undocumented option is accepted"; fi
grep -q -- '--brand-new-option is not documented' "$work/out" || fail "the new option is not named"
echo "ok: drift refused in all three cases"
