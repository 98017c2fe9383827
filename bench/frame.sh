#!/usr/bin/env bash
# The typical 2D frame (bench/frame/game: 2,000 rotated, scaled sprites of one
# image, 200 lines of print of 36 characters, 50 physics bodies drawn as
# coloured squares) run by the real voze binary, against two bare C++
# programs doing the same work on the same libraries (bench/frame/frame_probe.cpp):
# one draw call per sprite, text line and body, as the engine made them before
# it batched, and the same frame batched by hand into three draw calls (the
# floor). Instructions per frame are counted with callgrind while Mesa
# discards the GL work (GALLIUM_NOOP=1), as the difference between runs of 60
# and 20 frames divided by 40, so start-up and the first frames' layout and
# compilation fall out; CPU time per frame the same way over 400 and 100
# frames. The engine runs with the JIT on, off from conf.lua (the iOS
# condition) and switched off at the top of main.lua. First, the 30th frame's
# pixels on llvmpipe: the game's and the batched program's are the same bytes,
# the per-draw program's the same up to GPU rounding (bench/frame/pixels.sh).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common/callgrind.sh"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
game="$root/bench/frame/game"
voze="${VOZE_BINARY:-$build/voze}"
probe="$build/bench/frame_probe"

vozecount() { # frames jitmode
  VOZE_FRAME_JIT=$2 valgrind --tool=callgrind --callgrind-out-file="$tmp/out" \
    "$voze" "$game" --headless --frames "$1" --fixed-dt 0.016666 >/dev/null 2>&1
  awk '/^totals:/ { print $2 }' "$tmp/out"
}
barecount() { # frames mode
  valgrind --tool=callgrind --callgrind-out-file="$tmp/out" "$probe" "$2" "$1" >/dev/null 2>&1
  awk '/^totals:/ { print $2 }' "$tmp/out"
}
cputime() { # command... ; prints user+system seconds
  /usr/bin/time -f "%U %S" -o "$tmp/time" "$@" >/dev/null 2>&1
  awk '{ print $1 + $2 }' "$tmp/time"
}
perframe() { # count-at-60 count-at-20
  awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f", (a - b) / 40 }'
}

# The same picture on both sides, on llvmpipe (bench/frame/pixels.sh says
# exactly what is compared); a mismatch ends the benchmark here.
if ! VOZE_BUILD="$build" VOZE_BINARY="$voze" bash "$root/bench/frame/pixels.sh" 30; then
  echo "frame.sh: the game and the bare programs do not draw the same frame (above)" >&2
  exit 1
fi

# The same work on both sides: the draw calls of one frame, and the vertices
# the batched sides draw.
"$probe" count | sed 's/^/bare /'
report=$(VOZE_FRAME_REPORT=1 "$voze" "$game" --headless --frames 3 --fixed-dt 0.016666 2>/dev/null)
calls=$(echo "$report" | sed -n 's/^drawcalls=//p' | head -n 1)
echo "voze drawcalls=$calls vertices=$(echo "$report" | sed -n 's/^vertices=//p' | head -n 1)"
echo "ratio: typical frame GL draw calls of voze = ${calls}.00x (goal: <= 10)"

perdraw=$(perframe "$(barecount 60 perdraw)" "$(barecount 20 perdraw)")
batched=$(perframe "$(barecount 60 batched)" "$(barecount 20 batched)")
echo "instructions per frame: bare one call per draw $perdraw, bare batched $batched"
for mode in on conf main; do
  v=$(perframe "$(vozecount 60 $mode)" "$(vozecount 20 $mode)")
  case $mode in
    on) name="JIT on"; g1="<= 0.80"; g2="<= 1.30" ;;
    conf) name="JIT off in conf.lua"; g1="<= 1.00"; g2="<= 1.60" ;;
    main) name="JIT off in main.lua"; g1="<= 1.00"; g2="<= 1.60" ;;
  esac
  echo "instructions per frame, voze ($name): $v"
  awk -v v="$v" -v b="$perdraw" -v n="$name" -v g="$g1" 'BEGIN {
    printf "ratio: typical frame instructions, %s, voze/bare one call per draw = %.2fx (goal: %s)\n", n, v / b, g }'
  awk -v v="$v" -v b="$batched" -v n="$name" -v g="$g2" 'BEGIN {
    printf "ratio: typical frame instructions, %s, voze/bare batched = %.2fx (goal: %s)\n", n, v / b, g }'
done

# CPU time per frame (the machine is shared: repeat to trust a figure).
tb=$(awk -v a="$(cputime "$probe" perdraw 400)" -v b="$(cputime "$probe" perdraw 100)" 'BEGIN { print (a - b) / 300 }')
tbb=$(awk -v a="$(cputime "$probe" batched 400)" -v b="$(cputime "$probe" batched 100)" 'BEGIN { print (a - b) / 300 }')
for mode in on conf main; do
  tv=$(awk -v a="$(VOZE_FRAME_JIT=$mode cputime "$voze" "$game" --headless --frames 400 --fixed-dt 0.016666)" \
           -v b="$(VOZE_FRAME_JIT=$mode cputime "$voze" "$game" --headless --frames 100 --fixed-dt 0.016666)" \
           'BEGIN { print (a - b) / 300 }')
  awk -v v="$tv" -v b="$tb" -v bb="$tbb" -v m="$mode" 'BEGIN {
    printf "CPU ms per frame: voze (JIT %s) %.3f, bare one call per draw %.3f, bare batched %.3f\n", m, v * 1000, b * 1000, bb * 1000
    if (b > 0) printf "ratio: typical frame CPU time, JIT %s, voze/bare one call per draw = %.2fx (goal: <= %s)\n", m, v / b, (m == "on" ? "0.80" : "1.00")
    if (bb > 0) printf "ratio: typical frame CPU time, JIT %s, voze/bare batched = %.2fx (goal: <= %s)\n", m, v / bb, (m == "on" ? "1.30" : "1.60") }'
done
