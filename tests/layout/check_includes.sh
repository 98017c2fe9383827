#!/usr/bin/env bash
# Checks the direction of the includes between the layers of the source tree
# under ROOT (the repository, or a fixture tree shaped like it):
#   src/common                     includes nothing of the engine but src/common
#   src/modules                    never the program (src/voze), the services,
#                                  or a platform's implementation (src/host/linux)
#   src/host (interface, sdl/)     never the program, a module or an implementation
#   src/services (the portable part, the files directly in it)
#                                  never the program, a module or a platform's
#                                  stand-ins (src/services/linux)
# and nowhere a relative include that climbs out of its folder ("../").
# Prints one line per offending include and fails when there is any.
#   check_includes.sh ROOT
set -euo pipefail
root="${1:?usage: check_includes.sh ROOT}"
cd "$root"

status=0

# check <description> <forbidden-regex> <files...>
check()
{
	local what="$1" forbidden="$2"
	shift 2
	[ $# -gt 0 ] || return 0
	local hits
	hits="$(grep -HnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]($forbidden)" "$@" || true)"
	if [ -n "$hits" ]; then
		while IFS= read -r line; do
			echo "$line   <- $what"
		done <<<"$hits"
		status=1
	fi
}

sources()
{
	# $1: folder, $2: find depth options
	local dir="$1"
	shift
	[ -d "$dir" ] || return 0
	find "$dir" "$@" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cpp' -o -name '*.inl' \) | sort
}

mapfile -t common < <(sources src/common)
mapfile -t modules < <(sources src/modules)
mapfile -t host < <(sources src/host -maxdepth 1; sources src/host/sdl)
mapfile -t services < <(sources src/services -maxdepth 1)
mapfile -t all < <(sources src)

check "src/common depends on nothing above it" 'voze/|modules/|services/|host/' "${common[@]}"
check "modules never include the program, the services or a platform implementation" \
	'voze/|services/|host/linux/' "${modules[@]}"
check "the host interface never includes the program, a module or an implementation" \
	'voze/|modules/|services/|host/linux/' "${host[@]}"
check "the portable services never include the program, a module or the Linux stand-ins" \
	'voze/|modules/|services/linux/|host/linux/' "${services[@]}"
check "includes name their folder from src/, never by climbing out of it" '\.\./' "${all[@]}"

if [ "$status" -ne 0 ]; then
	echo "include layering broken: see docs/developing.md, \"Porting\"" >&2
fi
exit "$status"
