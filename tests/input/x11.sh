#!/bin/sh
# Runs the voze binary in a window on a private Xvfb server, so a game can
# drive the real X input path with xdotool.
#   x11.sh VOZE GAME [ARGS...]
set -u
if ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null; then
  echo "x11.sh: Xvfb and xdotool are needed (scripts/setup installs them)"
  exit 1
fi
fifo=$(mktemp -u)
mkfifo "$fifo"
# -displayfd picks a free display number and reports it.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
xpid=$!
trap 'kill $xpid 2>/dev/null; wait $xpid 2>/dev/null; rm -f "$fifo"' EXIT
read -r display <"$fifo"
if [ -z "$display" ]; then
  echo "x11.sh: Xvfb did not start"
  exit 1
fi
DISPLAY=":$display" SDL_VIDEODRIVER=x11 "$@"
