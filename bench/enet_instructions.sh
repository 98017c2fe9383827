#!/usr/bin/env bash
# Instructions per 64-byte packet of bench_enet's packets run, for the server
# and for the client, Lua against bare C (bench/enet/bench_enet.cpp says what
# each side does). Counted with callgrind over each process's measured part
# only (the server from its client's connection to the disconnection, the
# client's timed loop), which bench_enet dumps apart. The timed figures of
# bench_enet are the ones with goals; these do not depend on how busy the
# machine is, and show which side an engine change moved.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/common/callgrind.sh"

# Prints "<server> <client>" instructions per packet of one side.
per_packet() { # Lua|Bare
  local out="$tmp/$1"
  mkdir -p "$out"
  valgrind --tool=callgrind --compress-strings=no --callgrind-out-file="$out/cg.%p" \
    "$build/bench/bench_enet" --benchmark_filter="^$1_Packets" --benchmark_min_time=0.3 \
    --benchmark_repetitions=1 >"$out/log" 2>&1
  # The last run's iterations. Its server is the last process forked (one
  # dump), and its client part the benchmark process's last dump.
  local iterations main last part server client
  iterations=$(sed 's/\x1b\[[0-9;]*m//g' "$out/log" | awk '/_Packets\/real_time/ { n = $6 } END { print n }')
  main=$(ls "$out" | sed -n 's/^cg\.\([0-9]*\)$/\1/p' | sort -n | head -n 1)
  last=$(ls "$out" | sed -n 's/^cg\.\([0-9]*\)$/\1/p' | sort -n | tail -n 1)
  part=$(ls "$out" | sed -n "s/^cg\.$main\.\([0-9]*\)$/\1/p" | sort -n | tail -n 1)
  server=$(awk '/^summary:/ { print $2 }' "$out/cg.$last.1")
  client=$(awk '/^summary:/ { print $2 }' "$out/cg.$main.$part")
  echo $((server / (iterations * 100))) $((client / (iterations * 100)))
}

read -r lua_server lua_client <<< "$(per_packet Lua)"
read -r bare_server bare_client <<< "$(per_packet Bare)"
echo "enet instructions per packet: server Lua $lua_server, bare $bare_server; client Lua $lua_client, bare $bare_client"
awk -v ls="$lua_server" -v bs="$bare_server" -v lc="$lua_client" -v bc="$bare_client" 'BEGIN {
  printf "ratio: enet server instructions per packet, bare/Lua = %.2fx (goal: none; bench_enet times packets/s)\n", bs / ls
  printf "ratio: enet client instructions per packet, bare/Lua = %.2fx (goal: none; bench_enet times packets/s)\n", bc / lc }'
