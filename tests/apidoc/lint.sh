#!/bin/sh
# lint.sh VOZE SRC: the example games pass luacheck with the generated voze
# standard, and a fixture with misspelled API calls is caught. Only the
# warnings about globals and their fields are asked for: those are what the
# standard knows (style is the game's own business).
src=$2
here=$(cd "$(dirname "$0")" && pwd)
rc="$src/docs/annotations/luacheckrc"
lint() {
  luacheck --no-color --formatter plain --config "$rc" --only 113 121 122 142 143 --allow-defined-top "$@"
}
command -v luacheck >/dev/null || { echo "lint.sh: luacheck is missing (scripts/setup installs lua-check)"; exit 1; }
failed=0

if ! lint "$src/examples"; then
  echo "FAIL the example games have lint warnings about the voze API"
  failed=1
fi

out=$(lint "$here/lint/misspelled")
status=$?
expected="main.lua:12:2: accessing undefined field 'graphics.rectangel' of global 'voze'
main.lua:13:2: accessing undefined field 'grapihcs.print' of global 'voze'
main.lua:17:1: setting read-only field 'getVersion' of global 'voze'"
got=$(printf '%s\n' "$out" | sed 's|^.*/main.lua|main.lua|')
if [ $status -eq 0 ] || [ "$got" != "$expected" ]; then
  echo "FAIL the misspelled fixture: expected exactly"
  printf '%s\n' "$expected"
  echo "got (status $status):"
  printf '%s\n' "$out"
  failed=1
fi
exit $failed
