#!/usr/bin/env bash
# Instructions per voze.graphics.draw(image, x, y) against a bare C++ program
# issuing the same GL calls for one textured quad, counted with callgrind while
# Mesa discards the GL work (GALLIUM_NOOP=1); then the GL calls of a repeated
# draw, counted by swapping the loader's function pointers (none may bind);
# then draws per second of 10,000 different images per frame against bare GL.
set -euo pipefail
build="${VOZE_BUILD:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/release}"
probe="$build/bench/graphics_draw_probe"
export SDL_VIDEODRIVER=offscreen GALLIUM_NOOP=1
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

instructions() { # mode draws
  valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$tmp/out" \
    "$probe" "$1" "$2" >/dev/null 2>&1
  awk '/^totals:/ { print $2 }' "$tmp/out"
}

n=2000
voze=$(instructions voze $n)
bare=$(instructions bare $n)
awk -v v="$voze" -v b="$bare" -v n="$n" 'BEGIN {
  printf "instructions per draw: voze %.0f, bare GL %.0f\n", v / n, b / n
  printf "ratio: instructions per draw(image, x, y), voze/bare GL = %.2fx (goal: <= 1.30)\n", v / b }'

"$probe" calls

# Throughput with a texture change on every draw, timed in CPU time.
"$probe" images
