#!/usr/bin/env bash
# Instructions to make a Quad and collect it (voze.graphics.newQuad in a Lua
# loop, then a full collection), counted with callgrind, next to a bare
# lua_CFunction doing the same with the plain C API (a heap block of a Quad's
# size behind a userdata whose __gc deletes it) and to a plain Lua table of
# the same six numbers; then frames of 10,000 Quads made and dropped against
# 10,000 tables, p50 and p99 of the frame's CPU time, JIT on and off.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common/callgrind.sh"

n=20000
quads=$(instructions graphics_quad_probe quads $n)
tables=$(instructions graphics_quad_probe tables $n)
bare=$(instructions graphics_quad_probe bare $n)
awk -v q="$quads" -v t="$tables" -v b="$bare" -v n="$n" 'BEGIN {
  printf "instructions per object made and collected: Quad %.0f, bare C API userdata %.0f, plain table %.0f\n", q / n, b / n, t / n
  printf "ratio: instructions per Quad made and collected, against 1,000 = %.2fx (goal: <= 1.00)\n", q / n / 1000
  printf "ratio: instructions per Quad made and collected, voze/bare C API = %.2fx (goal: <= 1.00)\n", q / b }'

"$build/bench/graphics_quad_probe" frames
