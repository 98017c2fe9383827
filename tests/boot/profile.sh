#!/bin/sh
# A --profile run of games/profiled and the checks of its trace and summary.
#   profile.sh VOZE GAMES_DIR
set -u
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
"$1" --headless "$2/profiled" --frames 20 --profile "$tmp/trace.json" >"$tmp/out" 2>&1
status=$?
cat "$tmp/out"
[ "$status" = 0 ] || { echo "FAIL: exit status $status"; exit 1; }
python3 "$(dirname "$0")/check_profile.py" "$tmp/trace.json" "$tmp/out" 20
