#!/usr/bin/env bash
# Whether the typical frame of bench/frame.sh is the same picture on both
# sides: the Lua game (bench/frame/game) and the two bare programs
# (bench/frame/frame_probe.cpp) draw the frame numbered FRAME (default 30) on
# llvmpipe, read back the whole 800x600 default framebuffer (RGBA, alpha as
# blended) and compare it.
#
#   voze (JIT on, off in conf.lua, off in main.lua) against the bare batched
#   program: every byte the same. Both transform every vertex on the CPU with
#   the same float arithmetic, take the same glyph bitmaps from FreeType at
#   the same atlas places and texture coordinates, and draw in the same order,
#   so anything else is a real difference.
#
#   the bare one-call-per-draw program against the bare batched one: the same
#   up to a bound. It transforms on the GPU (a 4x4 uniform of projection x
#   affine per draw) where the batched side transforms on the CPU and projects
#   after, so a rotated sprite's or body's corner lands up to one of
#   llvmpipe's 1/256-pixel rasterisation steps elsewhere: a pixel whose centre
#   lies that close to an edge can flip in or out (any channel difference),
#   and texture coordinates interpolate a few levels apart. That touches about
#   1,150 of the 480,000 pixels of any frame; more than PERDRAW_LIMIT (4,800,
#   1%) would mean a difference in what is drawn, not in rounding.
#
# Usage: pixels.sh [FRAME]; exits non-zero on a mismatch. bench/frame.sh
# runs it first; the test suite runs it at an early frame (label gl).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${VOZE_BUILD:-$root/build/release}"
voze="${VOZE_BINARY:-$build/voze}"
probe="$build/bench/frame_probe"
frame="${1:-30}"
PERDRAW_LIMIT=4800

# llvmpipe, whatever the caller set (the instruction counts run on the
# no-op driver).
unset GALLIUM_NOOP
export SDL_VIDEODRIVER=offscreen GALLIUM_DRIVER=llvmpipe LIBGL_ALWAYS_SOFTWARE=1
px="$(mktemp -d)"
trap 'rm -rf "$px"' EXIT

fail=0
renderer=$("$probe" pixels batched "$frame" "$px/batched")
"$probe" pixels perdraw "$frame" "$px/perdraw" >/dev/null
case "$renderer" in
  *llvmpipe*) ;;
  *) echo "frame pixels: the bare side ran on \"$renderer\", not llvmpipe" >&2; exit 1 ;;
esac

for mode in on conf main; do
  out=$(VOZE_FRAME_JIT=$mode VOZE_FRAME_PIXELS="$px/voze" VOZE_FRAME_PIXELS_AT="$frame" \
    "$voze" "$root/bench/frame/game" --headless --frames "$frame" --fixed-dt 0.016666 2>&1) || {
    echo "frame pixels: the game failed (JIT $mode): $out" >&2
    exit 1
  }
  case "$out" in
    *"renderer=llvmpipe"*) ;;
    *) echo "frame pixels: the game did not run on llvmpipe (JIT $mode): $out" >&2; exit 1 ;;
  esac
  if diff=$("$probe" compare "$px/voze" "$px/batched"); then
    echo "frame pixels (frame $frame, llvmpipe): voze (JIT $mode) = bare batched, every byte of 800x600 RGBA"
  else
    echo "frame pixels MISMATCH (frame $frame, llvmpipe): voze (JIT $mode) against bare batched: $diff" >&2
    fail=1
  fi
done

diff=$("$probe" compare "$px/perdraw" "$px/batched") && diff="0 pixels differ"
n=${diff%% *}
if [ "$n" -le "$PERDRAW_LIMIT" ]; then
  echo "frame pixels (frame $frame, llvmpipe): bare one call per draw ~ bare batched: $diff (bound $PERDRAW_LIMIT, GPU against CPU transform rounding)"
else
  echo "frame pixels MISMATCH (frame $frame, llvmpipe): bare one call per draw against bare batched: $diff (bound $PERDRAW_LIMIT)" >&2
  fail=1
fi
exit $fail
