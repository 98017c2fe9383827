#!/bin/sh
# Runs a test command with a fresh, private HOME and XDG directories, removed
# afterwards, so no test sees the developer's files or another test's; and
# headless: offscreen video, no sound output, the test helpers on LUA_PATH.
here=$(cd "$(dirname "$0")" && pwd)
d=$(mktemp -d "${TMPDIR:-/tmp}/voze-test.XXXXXX") || exit 1
mkdir -p "$d/.local/share" "$d/.config" "$d/.cache" "$d/run"
chmod 700 "$d/run"
HOME="$d"
XDG_DATA_HOME="$d/.local/share"
XDG_CONFIG_HOME="$d/.config"
XDG_CACHE_HOME="$d/.cache"
XDG_RUNTIME_DIR="$d/run"
VOZE_TEST_TMP="$d"
export HOME XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR VOZE_TEST_TMP
SDL_VIDEODRIVER=offscreen
SDL_AUDIODRIVER=dummy
ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}
case "${LUA_PATH:-}" in
*"$here/lua/lib/"*) ;;
*) LUA_PATH="$here/lua/lib/?.lua;${LUA_PATH:-;}" ;;
esac
export SDL_VIDEODRIVER SDL_AUDIODRIVER ALSOFT_DRIVERS LUA_PATH
"$@"
rc=$?
rm -rf "$d"
exit $rc
