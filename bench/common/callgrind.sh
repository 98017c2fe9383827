# Sourced by the instruction-count benchmarks: sets up a headless run with
# Mesa discarding the GL work, and `instructions PROBE ARGS...`, which prints
# the instructions callgrind counted inside the probe's measured part.
build="${VOZE_BUILD:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/build/release}"
export SDL_VIDEODRIVER=offscreen GALLIUM_NOOP=1
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

instructions() { # probe args...
  valgrind --tool=callgrind --instr-atstart=no --callgrind-out-file="$tmp/out" \
    "$build/bench/$@" >/dev/null 2>&1
  awk '/^totals:/ { print $2 }' "$tmp/out"
}
