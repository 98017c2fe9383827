#!/usr/bin/env bash
# Instructions from exec to the first presented frame of the empty game
# (bench/startup/empty) against the bare SDL program (bench/startup/
# bare_startup.c), counted by callgrind under Mesa's no-op driver, and where
# the engine's go, step by step (inclusive counts of the functions that make
# each step). Both run with present_hook.so, which ends the process right
# after the first SDL_GL_SwapWindow. bench_startup times the same runs.
# VOZE_BENCH_ENGINE names another voze binary (an older build, to compare
# two builds step by step), and VOZE_BENCH_GAME another game
# (bench/startup/draws draws in its first frame), as for bench_startup.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common/callgrind.sh"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null VOZE_BENCH_PRESENT=1 VOZE_BENCH_FD=2
hook="$build/bench/startup_present_hook.so"

count() { # name command...
  local name="$1"; shift
  LD_PRELOAD="$hook" valgrind --tool=callgrind --callgrind-out-file="$tmp/$name" "$@" >/dev/null 2>&1 || true
  callgrind_annotate --inclusive=yes --threshold=100 "$tmp/$name" 2>/dev/null > "$tmp/$name.txt"
}
count engine "${VOZE_BENCH_ENGINE:-$build/voze}" "${VOZE_BENCH_GAME:-$root/bench/startup/empty}" --headless
count bare "$build/bench/startup_bare"

# Inclusive instructions of the first line matching a pattern (0 if none).
step() { # file pattern
  awk -v p="$2" 'index($0, p) { gsub(",", "", $1); print $1; found = 1; exit } END { if (!found) print 0 }' "$1"
}
total() { awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1; exit }' "$1"; }

e="$tmp/engine.txt"; b="$tmp/bare.txt"
m() { [ -n "$1" ] && awk -v v="$1" 'BEGIN { printf "%.1f M", v / 1e6 }'; }
printf '%-58s %12s %12s\n' "step (instructions)" "engine" "bare"
row() { # label pattern-engine pattern-bare
  local ve vb=""
  ve=$(step "$e" "$2")
  [ -n "$3" ] && vb=$(step "$b" "$3")
  printf '%-58s %12s %12s\n' "$1" "$(m "$ve")" "$(m "$vb")"
}
row "loading and binding the libraries (before main)" "rtld.c:_dl_start " "rtld.c:_dl_start "
row "the window (SDL_CreateWindow: EGL and Mesa start)" "SDL_CreateWindow " "SDL_CreateWindow "
row "the GL context (SDL_GL_CreateContext)" "SDL_GL_CreateContext " "SDL_GL_CreateContext "
row "graphics on the new context (state, default texture...)" "Graphics::setMode(int, int)" ""
row "  of which the default shader (the object; its program waits)" "Graphics::checkSetDefaultShader" ""
row "the default shader's program (made by the first draw)" "Shader::loadDeferred" ""
row "the boot script (loaded and run)" "luaopen_voze_boot" ""
row "audio module (opens the device; the context waits)" "luaopen_voze_audio" ""
row "joystick module (SDL joystick and controller start)" "luaopen_voze_joystick" ""
row "embedded Lua chunks loaded (luaL_loadbuffer, bytecode)" "luaL_loadbuffer " ""
te=$(total "$e"); tb=$(total "$b")
printf '%-58s %12s %12s\n' "total to the first presented frame" "$(m "$te")" "$(m "$tb")"
awk -v e="$te" -v b="$tb" 'BEGIN {
  printf "ratio: start-up instructions to first frame, no-op driver, engine/bare = %.2fx (goal: <= 1.30)\n", e / b }'
