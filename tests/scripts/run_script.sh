#!/usr/bin/env bash
# The README's quick start as a newcomer types it, each in a window on a
# private Xvfb server, ended here once the game's window is up: `scripts/run`
# with no arguments lists the examples and runs examples/hello;
# `scripts/run physics` runs that example. An unknown name fails with status
# 2 and the list.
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

# Runs scripts/run with the arguments on the Xvfb server and waits (at most
# 60 s) for the game's window, then ends the game. The output goes to $out;
# $out.up is made once the window was there.
up() {
  "$src/scripts/run" "$@" </dev/null >"$out" 2>&1 &
  local pid=$! i
  for i in $(seq 600); do
    if xdotool search --pid "$pid" >/dev/null 2>&1; then
      # Its first frames: what it prints on loading.
      sleep 0.3
      touch "$out.up"
      break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return 0
}
export -f up
export src

out="$tmp/bare" bash "$src/tests/input/x11.sh" bash -c up
grep -q "^Examples (scripts/run NAME):" "$tmp/bare" || fail "no arguments: no list of examples" "$tmp/bare"
grep -Eq "^  hello +" "$tmp/bare" || fail "no arguments: hello is not listed" "$tmp/bare"
[ -e "$tmp/bare.up" ] || fail "no arguments: no window opened" "$tmp/bare"
grep -q "Hello from Voze" "$tmp/bare" || fail "no arguments: examples/hello did not start" "$tmp/bare"

out="$tmp/named" bash "$src/tests/input/x11.sh" bash -c 'up physics'
[ -e "$tmp/named.up" ] || fail "scripts/run physics: no window opened" "$tmp/named"
grep -q "Examples (scripts/run NAME)" "$tmp/named" && fail "scripts/run physics: listed the examples" "$tmp/named"

"$src/scripts/run" no-such-example </dev/null >"$tmp/unknown" 2>&1
unknown=$?
[ "$unknown" = 2 ] || fail "scripts/run no-such-example: exit status $unknown, expected 2" "$tmp/unknown"
grep -q "no game or example named 'no-such-example'" "$tmp/unknown" || fail "unknown name: no message" "$tmp/unknown"

[ "$status" = 0 ] && echo "scripts/run: ok"
exit "$status"
