#!/usr/bin/env bash
# The README's quick start as a newcomer types it. `scripts/run` with no
# arguments lists the examples and opens examples/hello in a window (on a
# private Xvfb server; ended here once the game is up); `scripts/run NAME`
# runs that example; an unknown name fails with status 2 and the list.
#   run_script.sh SOURCE_DIR BUILD_DIR
# The build is the suite's own (already up to date), so the script's build
# step only checks it.
set -u
src="$1"
export VOZE_BUILD_DIR="$2"
export CI=true
status=0
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "FAIL $1; output:"
  cat "$2"
  status=1
}

# Waits (at most 60 s) for the example's first line, then ends it.
bare() {
  "$src/scripts/run" </dev/null >"$tmp/bare" 2>&1 &
  local pid=$! i
  for i in $(seq 600); do
    grep -q "Hello from Voze" "$tmp/bare" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return 0
}
export -f bare
export src tmp
bash "$src/tests/input/x11.sh" bash -c bare
grep -q "^Examples (scripts/run NAME):" "$tmp/bare" || fail "no arguments: no list of examples" "$tmp/bare"
grep -Eq "^  hello +" "$tmp/bare" || fail "no arguments: hello is not listed" "$tmp/bare"
grep -q "Hello from Voze" "$tmp/bare" || fail "no arguments: examples/hello did not start" "$tmp/bare"

"$src/scripts/run" hello --headless --frames 3 </dev/null >"$tmp/named" 2>&1
named=$?
[ "$named" = 0 ] || fail "scripts/run hello: exit status $named" "$tmp/named"
grep -q "Hello from Voze" "$tmp/named" || fail "scripts/run hello: the example did not start" "$tmp/named"

"$src/scripts/run" no-such-example </dev/null >"$tmp/unknown" 2>&1
unknown=$?
[ "$unknown" = 2 ] || fail "scripts/run no-such-example: exit status $unknown, expected 2" "$tmp/unknown"
grep -q "no game or example named 'no-such-example'" "$tmp/unknown" || fail "unknown name: no message" "$tmp/unknown"

[ "$status" = 0 ] && echo "scripts/run: ok"
exit "$status"
