#!/bin/sh
# What the executable exports to its dynamic symbol table against what games
# reach through ffi.C: every function the services declarations declare, every
# C function the embedded FFI chunks call, and beyond those only the other
# VOZE_EXPORT entry points of the source tree (and the Box2D assertion
# handler). Then a game calls ffi.C for every one of those names, so each
# resolves as a game would find it.
#   check_exports.sh <voze executable> <source root>
set -eu
exe="$1"
root="$2"
tmp="${VOZE_TEST_TMP:-$(mktemp -d)}/exports"
mkdir -p "$tmp"

# Defined dynamic symbols, without the libraries' copy-relocated data
# (stderr@GLIBC..., a sanitizer's flags), which the executable holds for
# them but does not offer.
readelf -rW "$exe" | awk '$3 ~ /_COPY$/ { sub(/@.*/, "", $5); print $5 }' | sort -u > "$tmp/copied"
nm -D --defined-only "$exe" | awk '{ sub(/@.*/, "", $3); print $3 }' | sort -u | comm -23 - "$tmp/copied" > "$tmp/exported"

# Function declarations of the services file: the identifier before "(".
sed -n '/^ffi.cdef\[\[/,/^\]\]/p' "$root/docs/annotations/vozeservices.lua" |
  grep -E '\);[[:space:]]*$' | sed -E 's/^[^(]*[^A-Za-z0-9_(]([A-Za-z_][A-Za-z0-9_]*)\(.*/\1/' |
  sort -u > "$tmp/declared"
# C functions the embedded chunks call: C.name or ffi.C.name.
find "$root/src" -name '*.lua' -o -name '*.cpp' | xargs grep -ohE '\bC\.[A-Za-z_][A-Za-z0-9_]*' |
  sed 's/^C\.//' | sort -u > "$tmp/chunks"
# Every VOZE_EXPORT definition or declaration in the tree.
find "$root/src" -name '*.cpp' -o -name '*.h' | xargs grep -ohE 'VOZE_EXPORT[^(;]*[^A-Za-z0-9_(][A-Za-z_][A-Za-z0-9_]*\(' |
  grep -v '#define' | sed -E 's/.*[^A-Za-z0-9_]([A-Za-z_][A-Za-z0-9_]*)\($/\1/' | sort -u > "$tmp/marked"

status=0
[ -s "$tmp/declared" ] || { echo "no declarations read from vozeservices.lua"; status=1; }
[ -s "$tmp/chunks" ] || { echo "no ffi.C calls found in the embedded chunks"; status=1; }

for name in $(comm -23 "$tmp/declared" "$tmp/exported"); do
  echo "declared in vozeservices.lua but not exported: $name"; status=1
done
# Chunk calls into the engine must be exported; others (isatty) are the C
# library's and are resolved by the game below.
for name in $(comm -12 "$tmp/chunks" "$tmp/marked" | comm -23 - "$tmp/exported"); do
  echo "called by an embedded FFI chunk but not exported: $name"; status=1
done
sort -u "$tmp/declared" "$tmp/chunks" "$tmp/marked" > "$tmp/wanted"
echo __assert_fail >> "$tmp/wanted"
sort -u -o "$tmp/wanted" "$tmp/wanted"
for name in $(comm -23 "$tmp/exported" "$tmp/wanted"); do
  echo "exported but nothing reaches it through the FFI: $name"; status=1
done
echo "exported: $(wc -l < "$tmp/exported") symbols; declared $(wc -l < "$tmp/declared"), chunk calls $(wc -l < "$tmp/chunks")"

sort -u "$tmp/declared" "$tmp/chunks" > "$tmp/names"
out="$("$exe" "$(dirname "$0")/exports_game" --headless --frames 10 "$root" "$tmp/names" 2>&1)" || status=1
echo "$out"
echo "$out" | grep -q '^exports game: ok' || status=1
[ "$status" = 0 ] && echo "exports: ok"
exit "$status"
