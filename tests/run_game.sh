#!/bin/sh
# Runs a command (the voze binary on a game) and checks its exit status and
# output, which it prints in full for the test log.
#   run_game.sh [--status N] [--output REGEX]... [--not-output REGEX]... -- COMMAND...
expected=0
out=$(mktemp)
checks=$(mktemp)
trap 'rm -f "$out" "$checks"' EXIT
while [ $# -gt 0 ]; do
  case "$1" in
    --status) expected="$2"; shift 2 ;;
    --output) printf '+%s\n' "$2" >>"$checks"; shift 2 ;;
    --not-output) printf -- '-%s\n' "$2" >>"$checks"; shift 2 ;;
    --) shift; break ;;
    *) echo "run_game.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
"$@" >"$out" 2>&1
status=$?
cat "$out"
fail=0
if [ "$status" -ne "$expected" ]; then
  if [ "$status" -gt 128 ]; then
    echo "run_game.sh: killed by signal $((status - 128)), expected exit status $expected"
  else
    echo "run_game.sh: exit status $status, expected $expected"
  fi
  fail=1
fi
while IFS= read -r line; do
  re=${line#?}
  case "$line" in
    +*) grep -Eq -- "$re" "$out" || { echo "run_game.sh: output lacks /$re/"; fail=1; } ;;
    -*) grep -Eq -- "$re" "$out" && { echo "run_game.sh: output has /$re/"; fail=1; } ;;
  esac
done <"$checks"
exit $fail
