#!/bin/sh
# Records a scripted session with --record, replays the recording, and
# compares the callbacks (and the held state) of both runs frame by frame.
#   replay.sh VOZE GAME SCRIPT
set -u
voze=$1 game=$2 script=$3
dir=${VOZE_TEST_TMP:-$(mktemp -d)}
"$voze" --headless "$game" --input "$script" --fixed-dt 0.01 --frames 25 --record "$dir/recorded.txt" >"$dir/first.out" 2>&1
"$voze" --headless "$game" --input "$dir/recorded.txt" --fixed-dt 0.01 >"$dir/second.out" 2>&1
grep '^\[cb\]' "$dir/first.out" >"$dir/first.log"
grep '^\[cb\]' "$dir/second.out" >"$dir/second.log"
echo "--- recorded:"; cat "$dir/recorded.txt"
echo "--- callbacks of the first run:"; cat "$dir/first.log"
fail=0
for kind in keypressed textinput mousepressed wheelmoved touchmoved joystickhat gamepadpressed joystickremoved lowmemory quit; do
  grep -q " $kind" "$dir/first.log" || { echo "replay.sh: the first run had no $kind"; fail=1; }
done
if ! diff "$dir/first.log" "$dir/second.log"; then
  echo "replay.sh: the replay differs (< first run, > replay)"
  fail=1
fi
exit $fail
