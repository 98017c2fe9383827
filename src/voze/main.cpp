// Program entry: checks the engine library's version, then runs the game in a
// fresh Lua state, again and again while the game asks to restart.

#include "voze/voze.h"
#include "common/runtime.h"
#include "host/signals.h"
#include "host/host.h"

#include <SDL.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{

// What happens when a run ends. The device keeps the game alive for ever (a
// quit starts it again); a desktop process ends with the game's quit value
// and restarts only when asked to with "restart".
enum class RestartPolicy
{
	ALWAYS,
	ON_REQUEST,
};

const RestartPolicy restartPolicy = voze::host::keepsGameAlive() ? RestartPolicy::ALWAYS : RestartPolicy::ON_REQUEST;

int traceback(lua_State *L)
{
	const char *msg = lua_tostring(L, 1);
	luaL_traceback(L, L, msg ? msg : "(error object is not a string)", 1);
	return 1;
}

struct RunResult
{
	bool restart;
	int status;
};

// The exit status a run's number stands for: its integer part (toward zero),
// of which the system keeps the low 8 bits. A number no int holds (NaN, the
// infinities, 2^31 and beyond) is no status: the run ends with 1, as after an
// error, and says why.
int exitStatusOf(lua_State *L, int idx)
{
	lua_Number n = lua_tonumber(L, idx);
	if (voze::luax_intinrange(n, INT_MIN, INT_MAX))
		return (int) n;
	char shown[32];
	snprintf(shown, sizeof(shown), std::isnan(n) ? "nan" : "%.14g", (double) n);
	fprintf(stderr, "Error: exit status out of range: got %s, expected a number from %d to %d, so the status is 1\n", shown,
	        INT_MIN, INT_MAX);
	return 1;
}

// One run of the game in a new Lua state.
RunResult runGame(int argc, char **argv)
{
	lua_State *L = luaL_newstate();
	if (L == nullptr)
	{
		fprintf(stderr, "Could not create a Lua state.\n");
		return { false, 1 };
	}
	luaL_openlibs(L);
	voze::luax_preload(L, luaopen_voze, "voze");

	// arg: the executable at -2, the boot script at -1, then the bundled game
	// (with "--fused" for an archive), then the process arguments.
	lua_newtable(L);
	if (argc > 0)
	{
		lua_pushstring(L, argv[0]);
		lua_rawseti(L, -2, -2);
	}
	lua_pushstring(L, "embedded boot.lua");
	lua_rawseti(L, -2, -1);

	int index = 1;
	bool fused = true;
	std::string game = voze::host::findBundledGame(fused);
	if (!game.empty())
	{
		voze::luax_pushstring(L, game);
		lua_rawseti(L, -2, index++);
		if (fused)
		{
			lua_pushstring(L, "--fused");
			lua_rawseti(L, -2, index++);
		}
	}
	for (int i = 1; i < argc; i++)
	{
		lua_pushstring(L, argv[i]);
		lua_rawseti(L, -2, index++);
	}
	lua_setglobal(L, "arg");

	RunResult result = { false, 1 };
	lua_pushcfunction(L, traceback);
	int handler = lua_gettop(L);

	lua_getglobal(L, "require");
	lua_pushstring(L, "voze");
	if (lua_pcall(L, 1, 1, handler) != 0)
	{
		fprintf(stderr, "%s\n", lua_tostring(L, -1));
		lua_close(L);
		return result;
	}
	lua_pushboolean(L, 1);
	lua_setfield(L, -2, "_exe");
	lua_pop(L, 1);

	// The boot script catches errors in the game itself; an error here means
	// the embedded script is broken, which is reported instead of aborting.
	lua_getglobal(L, "require");
	lua_pushstring(L, "voze.boot");
	if (lua_pcall(L, 1, 1, handler) != 0 || lua_pcall(L, 0, 2, handler) != 0)
	{
		fprintf(stderr, "%s\n", lua_tostring(L, -1));
		lua_close(L);
		return result;
	}

	// Results: the run's value and how it ended (see the end of boot.lua).
	const char *how = lua_tostring(L, -1);
	int value = lua_gettop(L) - 1;
	if (how != nullptr && strcmp(how, "exit") == 0)
		result = { false, exitStatusOf(L, value) };
	else if (how != nullptr && strcmp(how, "boot") == 0)
		// Nothing of the game ran, so starting again would fail again.
		result = { false, 1 };
	else if (how != nullptr)
		result = { restartPolicy == RestartPolicy::ALWAYS, 1 };
	else if (restartPolicy == RestartPolicy::ALWAYS)
		result = { true, 0 };
	else if (lua_type(L, value) == LUA_TSTRING && strcmp(lua_tostring(L, value), "restart") == 0)
		result = { true, 0 };
	else if (lua_type(L, value) == LUA_TNUMBER)
		result = { false, exitStatusOf(L, value) };
	else
		result = { false, 0 };

	// Closing the state destroys every module and engine object of the run.
	lua_close(L);
	return result;
}

} // anonymous namespace

int main(int argc, char **argv)
{
	if (strcmp(VOZE_VERSION_STRING, voze_version()) != 0)
	{
		printf("Version mismatch detected!\nVOZE binary is version %s\nVOZE library is version %s\n",
		       VOZE_VERSION_STRING, voze_version());
		return 1;
	}

	// SDL would turn every SIGINT and SIGTERM into one more quit event, so a
	// game that keeps running after a quit could only be killed.
	SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
	voze::signals::install();

	for (;;)
	{
		RunResult r = runGame(argc, argv);
		if (!r.restart)
		{
			fflush(nullptr);
			if (voze::hasRunningWorkers())
			{
				// Workers of the run still compute or wait, detached with
				// their own states. The ordinary exit would destroy static
				// state under them (and SDL_Quit would wait for nothing), so
				// the process ends here; the quick-exit handlers still store
				// what must be stored (pending saves of the services).
				quick_exit(r.status);
			}
			SDL_Quit();
			return r.status;
		}
	}
}
