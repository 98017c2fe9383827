#!/usr/bin/env bash
# --watch, headless, on a copy of a small game that this script edits while
# it runs: a change restarts the game with the new code; a new folder and the
# files in it count; the game's own saves do not; a syntax error shows the
# error screen, which keeps watching, and the fixed file runs; an editor's
# save by renaming counts. The last version quits with status 5.
#   watch.sh VOZE
set -u
voze="$1"
tmp="$(mktemp -d)"
game="$tmp/game"
out="$tmp/out"
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$tmp"' EXIT
mkdir -p "$game"
# The save folder inside the game's folder, so that saving would be seen.
export XDG_DATA_HOME="$game/savedata"

version() { # N [extra Lua]
  printf 'voze.filesystem.write("save.txt", "run")\nprint("loaded version %s")\n%s\n' "$1" "${2:-}"
}

# Waits (at most 10 s) until the output has COUNT lines matching REGEX.
await() { # COUNT REGEX WHAT
  local i
  for i in $(seq 100); do
    [ "$(grep -cE -- "$2" "$out")" -ge "$1" ] && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "FAIL: $3 (no $1 lines /$2/); output:"
  cat "$out"
  exit 1
}

version 1 >"$game/main.lua"
"$voze" --headless --watch "$game" </dev/null >"$out" 2>&1 &
pid=$!
await 1 "^loaded version 1$" "the first version runs"
# Its save was written; a moment later it has still not restarted.
sleep 0.6
[ "$(grep -c "restarting" "$out")" = 0 ] || { echo "FAIL: the save restarted the game"; cat "$out"; exit 1; }

version 2 >"$game/main.lua"
await 1 "^\[watch\] changed: main.lua; restarting$" "the change is reported"
await 1 "^loaded version 2$" "the new version runs"

mkdir -p "$game/levels/one"
echo "x" >"$game/levels/one/map.txt"
await 1 "^\[watch\] changed: levels.*levels/one/map.txt.*; restarting$" "a new folder and its file are reported"
await 2 "^loaded version 2$" "the game restarts for the new folder"

printf 'print("broken"\n' >"$game/main.lua"
await 1 "^Error: Syntax error: main.lua" "the syntax error reaches the error screen"
sleep 0.4
kill -0 "$pid" 2>/dev/null || { echo "FAIL: the error screen did not wait"; cat "$out"; exit 1; }

# As editors save: a hidden temporary file renamed over the old one.
version 3 'voze.event.quit(5)' >"$game/.main.lua.new"
mv "$game/.main.lua.new" "$game/main.lua"
await 1 "^loaded version 3$" "the fixed version runs"
wait "$pid"
status=$?
pid=
[ "$status" = 5 ] || { echo "FAIL: exit status $status, expected 5"; cat "$out"; exit 1; }
cat "$out"
echo "watch: ok"
