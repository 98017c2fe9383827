#!/bin/sh
# Sends SIGINT or SIGTERM to a headless run and checks how it ends.
#   signals.sh quit INT|TERM VOZE GAME     one signal: the quit callback runs and
#                                          the process ends with status 0
#   signals.sh cancel INT|TERM VOZE GAME   the game refuses the quit: a second
#                                          signal ends the process by that signal
case_=$1 sig=$2 voze=$3 game=$4
out=$(mktemp)
trap 'rm -f "$out"' EXIT

"$voze" --headless "$game" "case=$case_" >"$out" 2>&1 &
pid=$!

# Waits (at most 20 seconds) until the output has a line matching $1.
await() {
  i=0
  while ! grep -q -- "$1" "$out"; do
    i=$((i + 1))
    if [ $i -gt 200 ] || ! kill -0 $pid 2>/dev/null; then
      return 1
    fi
    sleep 0.1
  done
}

# Waits (at most 20 seconds) for the process to end; sets status.
finish() {
  i=0
  while kill -0 $pid 2>/dev/null; do
    i=$((i + 1))
    if [ $i -gt 200 ]; then
      kill -KILL $pid
      wait $pid
      cat "$out"
      echo "signals.sh: still running 20 seconds after the $1 signal (hang)"
      exit 1
    fi
    sleep 0.1
  done
  wait $pid
  status=$?
}

fail() {
  cat "$out"
  echo "signals.sh: $1"
  exit 1
}

await "^ready" || fail "the game never got ready"
kill -s "$sig" $pid
if [ "$case_" = quit ]; then
  finish first
  cat "$out"
  grep -q "quit callback ran" "$out" || fail "the quit callback did not run"
  [ "$status" -eq 0 ] || fail "exit status $status, expected 0"
else
  await "quit refused" || fail "the first signal did not reach the game as a quit"
  kill -s "$sig" $pid
  finish second
  cat "$out"
  case "$sig" in
    INT) expected=130 ;;
    TERM) expected=143 ;;
  esac
  [ "$status" -eq "$expected" ] || fail "exit status $status, expected $expected (ended by SIG$sig)"
fi
echo "signals.sh: outcome: clean (exit status $status)"
