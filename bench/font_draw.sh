#!/usr/bin/env bash
# Instructions per glyph for voze.graphics.print of a 100-character line with
# every glyph cached (the same line again, and a line that changes every
# call), and for Text:draw of the same line, each against a bare
# C++ program making the same GL calls for the same quads from one atlas, and
# laying out the changing line every call too (bench/font/text_probe.cpp
# says what each side does). Counted with callgrind
# while Mesa discards the GL work (GALLIUM_NOOP=1).
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common/callgrind.sh"

n=200
for what in "print|print|print of a 100-character line (layout kept)|1.5" \
    "print-varied|print-varied|print of a 100-character line changing every call (laid out each time)|1.5" \
    "text|text|Text:draw of the same line|1.2"; do
  IFS="|" read -r mode bare label goal <<< "$what"
  v=$(instructions font_text_probe "$mode" $n)
  b=$(instructions font_text_probe "bare-$bare" $n)
  awk -v v="$v" -v b="$b" -v n="$n" -v m="$mode" -v label="$label" -v goal="$goal" 'BEGIN {
    printf "%-5s instructions per glyph: voze %.0f, bare GL %.0f\n", m, v / n / 100, b / n / 100
    printf "ratio: %s, instructions voze/bare GL = %.2fx (goal: at most %sx)\n", label, v / b, goal }'
done
