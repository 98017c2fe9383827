#!/usr/bin/env bash
# SoundData sample access from Lua, with the JIT on (FFI path) and off.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
luatest="${VOZE_BUILD:?}/tests/voze-luatest"
"$luatest" "$here/sound/samples.lua"
"$luatest" "$here/sound/samples.lua" nojit
