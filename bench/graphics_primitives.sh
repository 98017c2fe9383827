#!/usr/bin/env bash
# Instructions per primitive for rectangle("fill"), circle("fill", r, 32), a
# 10,000-point line and a SpriteBatch sprite (a frame of 10,000), voze from
# Lua against a bare C++ program doing the same work with the same GL calls
# (bench/graphics/primitive_probe.cpp says what each side does), counted with
# callgrind while Mesa discards the GL work (GALLIUM_NOOP=1).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common/callgrind.sh"

compare() { # shape count what goal
  local voze bare
  voze=$(instructions graphics_primitive_probe voze "$1" "$2")
  bare=$(instructions graphics_primitive_probe bare "$1" "$2")
  awk -v v="$voze" -v b="$bare" -v n="$2" -v what="$3" -v goal="$4" 'BEGIN {
    printf "instructions per %s: voze %.0f, bare GL %.0f\n", what, v / n, b / n
    printf "ratio: instructions per %s, voze/bare GL = %.2fx (goal: <= %s)\n", what, v / b, goal }'
}

compare rectangle 2000 'rectangle("fill")' 1.50
compare circle 2000 'circle("fill", r, 32)' 1.50
"$build/bench/graphics_primitive_probe" check line 1
compare line 4 'line of 10,000 points' 1.50
compare sprite 10000 'SpriteBatch sprite (10,000 a frame)' 1.30
