#!/usr/bin/env bash
# Resident memory of long text (bench/font/text_memory.lua): a Text of 10 MB of
# plain ASCII against 64 bytes per character, and print of 10 MB (refused) and
# of 1 MB (drawn) against a 400 MB peak. Headless, llvmpipe (GL buffers live in
# the process there, so they count as they would on a phone's shared memory).
set -euo pipefail
build="${VOZE_BUILD:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/release}"
lua="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/font/text_memory.lua"
export SDL_VIDEODRIVER=offscreen
"$build/tests/voze-luatest" "$lua" text 10000000
"$build/tests/voze-luatest" "$lua" print 10000000
"$build/tests/voze-luatest" "$lua" print 1000000
