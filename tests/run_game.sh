#!/bin/sh
# Runs a command (the voze binary on a game) and checks its exit status and
# output, which it prints in full for the test log.
#   run_game.sh [--status N] [--timeout SECONDS] [--output REGEX]... [--not-output REGEX]... -- COMMAND...
# Each run is classified on the last line: clean (any exit status), signal N,
# or hang (still running after the timeout, default 50 seconds).
expected=0
limit=50
out=$(mktemp)
checks=$(mktemp)
trap 'rm -f "$out" "$checks"' EXIT
while [ $# -gt 0 ]; do
  case "$1" in
    --status) expected="$2"; shift 2 ;;
    --timeout) limit="$2"; shift 2 ;;
    --output) printf '+%s\n' "$2" >>"$checks"; shift 2 ;;
    --not-output) printf -- '-%s\n' "$2" >>"$checks"; shift 2 ;;
    --) shift; break ;;
    *) echo "run_game.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
timeout -k 5 "$limit" "$@" >"$out" 2>&1
status=$?
cat "$out"
if [ "$status" -eq 124 ]; then
  outcome="hang (killed after $limit seconds)"
elif [ "$status" -gt 128 ]; then
  outcome="signal $((status - 128))"
else
  outcome="clean (exit status $status)"
fi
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
echo "run_game.sh: outcome: $outcome"
exit $fail
