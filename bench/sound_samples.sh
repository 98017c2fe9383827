#!/usr/bin/env bash
# SoundData sample access from Lua, with the JIT on (FFI path) and off.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
luatest="${VOZE_BUILD:?}/tests/voze-luatest"
for mode in jit nojit; do
  for bits in 16 8; do
    "$luatest" "$here/sound/samples.lua" "$mode" "$bits"
  done
done
