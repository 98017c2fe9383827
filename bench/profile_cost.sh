#!/usr/bin/env bash
# What --profile costs.
# The frame loop: instructions per frame (callgrind, main thread, the
# difference between a 600-frame and a 100-frame run, so start-up cancels) of
# a headless run of bench/profile (200 rectangles and some arithmetic a frame,
# fixed time step, Mesa discarding the GL work) with --profile against the
# same run without it. Without the option the main loop is the ordinary one,
# so "off" is the run itself. The frame is light on purpose (about 60 us of
# CPU), so the ratio shows the profiler's own work; against a real game's
# frame of milliseconds the same added instructions are far below 1%.
# The game's spans: a loop of profiler.push/pop pairs against the same loop
# without them (os.clock, best of five), profile off (empty functions) and on.
# Both with the compiler on and off (jit.off(), the iOS condition).
set -euo pipefail
build="${VOZE_BUILD:-$(cd "$(dirname "$0")/.." && pwd)/build/release}"
voze="$build/voze"
game="$(cd "$(dirname "$0")" && pwd)/profile"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null GALLIUM_NOOP=1 HOME="$tmp" XDG_DATA_HOME="$tmp/data"

# The main thread's only: the other threads (the audio pool's, Mesa's) work
# by the clock, and a run under valgrind is slow.
instructions() { # frames, then extra arguments
  rm -f "$tmp"/cg*
  valgrind --tool=callgrind --separate-threads=yes --callgrind-out-file="$tmp/cg" \
    "$voze" --headless "$game" --frames "$1" --fixed-dt 0.016 frames "${@:2}" >/dev/null 2>&1
  awk '/^totals:/ { print $2 }' "$tmp/cg-01"
}

perframe() { # extra arguments
  local short long
  short=$(instructions 100 "$@")
  long=$(instructions 600 "$@")
  echo $(( (long - short) / 500 ))
}

for jit in "" nojit; do
  if [ -z "$jit" ]; then label="jit on"; else label="jit off"; fi
  off=$(perframe $jit)
  on=$(perframe $jit --profile "$tmp/trace.json")
  awk -v off="$off" -v on="$on" -v l="$label" 'BEGIN {
    printf "frame loop (%s): %d instructions per frame without --profile, %d with (+%d)\n", l, off, on, on - off
    printf "ratio: instructions per frame, --profile/without (%s) = %.3fx (goal: <= 1.15 on this light frame)\n", l, on / off
    printf "ratio: instructions --profile adds per frame / 30000 (%s) = %.2fx (goal: <= 1.00, about 8 us)\n", l, (on - off) / 30000 }'

  read -r bare spans < <("$voze" --headless "$game" calls 2000000 $jit 2>/dev/null | sed -n 's/^calls: //p')
  awk -v b="$bare" -v s="$spans" -v l="$label" 'BEGIN {
    printf "game spans, profile off (%s): loop %.2f ns, with push/pop %.2f ns per iteration\n", l, b, s
    if (l == "jit on") printf "ratio: loop with push/pop, profile off/bare (%s) = %.2fx (goal: <= 1.10)\n", l, s / b
    else printf "ratio: loop with push/pop, profile off/bare (%s) = %.2fx (goal: none; two empty calls)\n", l, s / b }'
  read -r bare spans < <("$voze" --headless "$game" calls 200000 $jit --profile "$tmp/spans.json" 2>/dev/null | sed -n 's/^calls: //p')
  awk -v b="$bare" -v s="$spans" -v l="$label" 'BEGIN {
    printf "game spans, profile on (%s): %.0f ns per push/pop pair written\n", l, s - b }'
done
