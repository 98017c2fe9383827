#!/usr/bin/env bash
# The full argument sweep and the malformed-file run of every loader, on one
# build of the runtime (release, or the ASan+UBSan build):
#   fuzz/sweep/run.sh [build dir, default build/release] [arguments|files]
# Prints the figures of each run: calls or files, crashes, hangs and
# sanitizer reports. A run that ends by a signal or a non-zero status is a
# crash; one that outlives its limit (SWEEP_TIMEOUT seconds, default 1800)
# is a hang. The log of each run, with the last target or file reached, is
# kept in the build dir as sweep-<run>.log.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build/release}"
only="${2:-}"
voze="$build/voze"
limit="${SWEEP_TIMEOUT:-1800}"
[ -x "$voze" ] || { echo "no runtime at $voze" >&2; exit 2; }
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
status=0
for run in arguments files; do
  [ -n "$only" ] && [ "$only" != "$run" ] && continue
  log="$build/sweep-$run.log"
  args=()
  [ -f "$root/fuzz/sweep/$run/input.txt" ] && args=(--input "$root/fuzz/sweep/$run/input.txt")
  start=$(date +%s)
  LUA_PATH="$root/tests/lua/lib/?.lua;;" HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" SWEEP_CORPUS="$root/fuzz/corpus" \
    ASAN_OPTIONS="detect_leaks=0:${ASAN_OPTIONS:-}" UBSAN_OPTIONS="print_stacktrace=1:${UBSAN_OPTIONS:-}" \
    timeout -s KILL "$limit" "$voze" --headless "$root/fuzz/sweep/$run" "${args[@]}" >"$log.out" 2>"$log"
  rc=$?
  secs=$(( $(date +%s) - start ))
  crashes=0; hangs=0
  if [ $rc -eq 137 ] && [ $secs -ge "$limit" ]; then hangs=1; elif [ $rc -ne 0 ]; then crashes=1; fi
  reports=$(grep -c -E "runtime error:|ERROR: AddressSanitizer|ERROR: LeakSanitizer" "$log")
  figures=$(grep "^sweep $run:" "$log.out" | tail -1)
  echo "${figures:-sweep $run: did not finish} crashes $crashes hangs $hangs sanitizer-reports $reports (${secs} s, $(basename "$build"))"
  if [ $((crashes + hangs + reports)) -ne 0 ]; then
    status=1
    echo "  last reached: $(grep '^sweep: ' "$log" | tail -1)"
    grep -m3 -E "runtime error:|ERROR: AddressSanitizer" "$log" | sed 's/^/  /'
  fi
done
exit $status
