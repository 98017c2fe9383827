#!/bin/sh
# Two processes over enet: the netdots server, then a player whose scripted
# touches drag its dot onto the star. Checks both logs; the player's last
# frame goes to SHOT for check_shot.lua.
#   netdots.sh VOZE GAME INPUT SHOT
voze=$1 game=$2 input=$3 shot=$4
dir=${VOZE_TEST_TMP:-$(mktemp -d)}
server_log=$dir/server.log
client_log=$dir/client.log

timeout -k 5 40 "$voze" --headless "$game" server '127.0.0.1:*' once >"$server_log" 2>&1 &
server=$!
port=
for _ in $(seq 1 200); do
  port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9][0-9]*\).*/\1/p' "$server_log")
  [ -n "$port" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "netdots.sh: the server did not start"; cat "$server_log"; kill "$server" 2>/dev/null; exit 1
fi

timeout -k 5 40 "$voze" --headless "$game" client "127.0.0.1:$port" --fixed-dt 0.016666 --frames 600 \
  --input "$input" --screenshot "$shot" >"$client_log" 2>&1
client_status=$?
# The server ends when its last player has left.
wait "$server"
server_status=$?
echo "--- server (exit status $server_status)"; cat "$server_log"
echo "--- player (exit status $client_status)"; cat "$client_log"

fail=0
[ "$client_status" -eq 0 ] || { echo "netdots.sh: the player ended with $client_status"; fail=1; }
[ "$server_status" -eq 0 ] || { echo "netdots.sh: the server ended with $server_status"; fail=1; }
check() {
  grep -Eq -- "$2" "$1" || { echo "netdots.sh: $(basename "$1") lacks /$2/"; fail=1; }
}
check "$client_log" "^connected to 127\.0\.0\.1:$port$"
check "$client_log" "^I am player 1$"
check "$server_log" "^player 1 joined$"
check "$server_log" "^player 1 caught the star \(score 1\)$"
check "$server_log" "^player 1 left$"
exit $fail
