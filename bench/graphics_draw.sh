#!/usr/bin/env bash
# Instructions per voze.graphics.draw(image, x, y) against a bare C++ program
# issuing the same GL calls for one textured quad, counted with callgrind while
# Mesa discards the GL work (GALLIUM_NOOP=1); then the GL calls of a repeated
# draw, counted by swapping the loader's function pointers (none may bind);
# then draws per second of 10,000 different images per frame against bare GL.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common/callgrind.sh"
probe="$build/bench/graphics_draw_probe"

n=2000
voze=$(instructions graphics_draw_probe voze $n)
bare=$(instructions graphics_draw_probe bare $n)
batched=$(instructions graphics_draw_probe barebatched $n)
awk -v v="$voze" -v b="$bare" -v bb="$batched" -v n="$n" 'BEGIN {
  printf "instructions per draw (the batch made at the end): voze %.0f, bare GL one call each %.0f, bare GL batched %.0f\n", v / n, b / n, bb / n
  printf "ratio: instructions per draw(image, x, y), voze/bare GL = %.2fx (goal: <= 1.30)\n", v / b
  printf "ratio: instructions per draw(image, x, y), voze/bare GL batched = %.2fx (goal: <= 1.10)\n", v / bb }'

"$probe" calls

# Throughput with a texture change on every draw, timed in CPU time.
"$probe" images
