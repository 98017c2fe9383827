#!/usr/bin/env bash
# Started bare on a terminal, the runtime prints one line on how to run a
# game (then shows the no-game screen, stopped here by a timeout); with an
# option given, or with output not going to a terminal, it prints nothing.
#   usage_line.sh VOZE
set -u
voze="$1"
hint="No game given: run 'voze path/to/game'"
status=0
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# script(1) gives the command a pseudo-terminal; its own output is a pipe.
script -qec "timeout 5 '$voze'" /dev/null > "$tmp/bare" 2>&1 &
script -qec "'$voze' --frames 2" /dev/null > "$tmp/option" 2>&1 &
timeout 5 "$voze" > "$tmp/piped" 2>&1 &
wait

check() { # name file want-count
  local n
  n="$(grep -c "$hint" "$2")"
  if [ "$n" != "$3" ]; then
    echo "FAIL $1: the line appears $n times, expected $3; output:"
    cat "$2"
    status=1
  fi
}
check "bare on a terminal" "$tmp/bare" 1
check "an option given" "$tmp/option" 0
check "output not a terminal" "$tmp/piped" 0
[ "$status" = 0 ] && echo "usage line: ok"
exit "$status"
