#!/usr/bin/env bash
# The include check on a small tree with one fault of each kind: it must fail
# and name exactly the offending lines (the Linux stand-in may include its
# own folder; the allowed includes beside the faults are not reported).
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
out="$("$here/check_includes.sh" "$here/fixture" 2>/dev/null)"
rc=$?
expected="src/common/Climb.h:1
src/modules/demo/Demo.cpp:2
src/services/Family.cpp:2"
got="$(printf '%s\n' "$out" | cut -d: -f1,2 | sort)"
if [ "$rc" -eq 0 ]; then
	echo "the check passed a tree with broken layering"; exit 1
fi
if [ "$got" != "$expected" ]; then
	printf 'reported:\n%s\nexpected:\n%s\n' "$got" "$expected"; exit 1
fi
echo "all three faults reported"
