#!/usr/bin/env bash
# Checks a built DLL for the real 32-bit host (the plug-in, or the virtual recorders' ASPI
# library): a 32-bit i386 PE image that exports the entry points listed in the .def file
# under their plain names and nothing else, and that imports only from DLLs every Windows
# system has.
# Usage: check_dll.sh OBJDUMP DLL DEF_FILE [ENTRY_POINT_COUNT (default 14, the plug-in's)]
set -euo pipefail
objdump="$1" dll="$2" def="$3" count="${4:-14}"
headers="$("$objdump" -p "$dll")"
fail() { echo "$dll: $*" >&2; exit 1; }

"$objdump" -f "$dll" | grep -q 'file format pei-i386' || fail "not a PE32 image for i386"
grep -q '^Magic[[:space:]]*010b' <<<"$headers" || fail "not a PE32 (32-bit) optional header"

expected="$(sed -n '/^EXPORTS/,$p' "$def" | tail -n +2 | tr -d ' \r' | grep -v '^;' | grep . | sort)"
# The name table lines of the export section: "[   0] ClosePlugin".
exported="$(sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\] \([A-Za-z_][A-Za-z0-9_@]*\)$/\1/p' <<<"$headers" |
            sort)"
if [ "$exported" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$exported") >&2 || true
  fail "exports differ from $def (< expected, > found)"
fi
[ "$(wc -l <<<"$exported")" -eq "$count" ] || fail "not $count entry points"

# The system's own DLLs; anything else (the compiler's runtime DLLs) would have to ship
# beside the plug-in.
allowed='^(KERNEL32|ADVAPI32|USER32|msvcrt|SHELL32|ole32)\.dll$'
imports="$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")"
[ -n "$imports" ] || fail "no imports found"
while read -r name; do
  grep -Eiq "$allowed" <<<"$name" || fail "imports from $name, which is not a system DLL"
done <<<"$imports"
echo "$dll: PE32 i386, exports: $(echo $exported), imports: $(echo $imports)"
