// Input state queries from Lua, in nanoseconds per call with the JIT on and
// off, next to a bare lua_CFunction doing the same work:
// - voze.keyboard.isDown("a", "s", "d", "w") against a function that turns
//   each name into a key with SDL_GetKeyFromName, then into the layout's
//   scancode with SDL_GetScancodeFromKey, and reads SDL's keyboard state;
// - voze.touch.getTouches() with 5 fingers down against a function that
//   pushes the same 5 ids from a C array into a new table.
// The two sides run alternately inside each benchmark, so both see the same
// machine load; the median ratio of the repetitions is printed next to the
// goal (isDown at most 1.3 times the bare call, getTouches 1.5).

#include "voze/voze.h"
#include "../common/ratio_main.h"
#include "common/Module.h"
#include "common/runtime.h"
#include "modules/event/hooks.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <time.h>
#include <vector>

using namespace voze;

namespace
{

const int CALLS = 100000;
// Wrapped / bare CPU time of every repetition, and the goal, per comparison.
std::map<std::string, std::vector<double>> ratios;
std::map<std::string, double> goals;

int bare_isDown(lua_State *L)
{
	const Uint8 *state = SDL_GetKeyboardState(nullptr);
	int n = lua_gettop(L);
	bool down = false;
	for (int i = 1; i <= n && !down; i++)
	{
		SDL_Keycode key = SDL_GetKeyFromName(luaL_checkstring(L, i));
		SDL_Scancode sc = SDL_GetScancodeFromKey(key);
		down = sc != SDL_SCANCODE_UNKNOWN && state[sc];
	}
	lua_pushboolean(L, down);
	return 1;
}

const int64_t fingers[5] = { 11, 12, 13, 14, 15 };

int bare_getTouches(lua_State *L)
{
	lua_createtable(L, 5, 0);
	for (int i = 0; i < 5; i++)
	{
		lua_pushlightuserdata(L, (void *) (intptr_t) fingers[i]);
		lua_rawseti(L, -2, i + 1);
	}
	return 1;
}

lua_State *newState(bool jit)
{
	lua_State *L = luaL_newstate();
	luaL_openlibs(L);
	luax_preload(L, luaopen_voze, "voze");
	luax_require(L, "voze");
	lua_pop(L, 1);
	if (luaL_dostring(L, "require('voze.keyboard') require('voze.touch')") != 0)
	{
		fprintf(stderr, "%s\n", lua_tostring(L, -1));
		lua_close(L);
		return nullptr;
	}
	lua_newtable(L);
	lua_pushcfunction(L, bare_isDown);
	lua_setfield(L, -2, "isDown");
	lua_pushcfunction(L, bare_getTouches);
	lua_setfield(L, -2, "getTouches");
	lua_setglobal(L, "bare");

	// Five fingers down, fed the way the event translation feeds them.
	auto *touch = dynamic_cast<event::TouchHooks *>(Module::getInstance("voze.touch.sdl"));
	for (int64_t id : fingers)
	{
		event::TouchInfo info = { id, 10.0, 20.0, 0.0, 0.0, 1.0 };
		touch->onEvent(SDL_FINGERDOWN, info);
	}
	luaL_dostring(L, jit ? "jit.on()" : "jit.off()");
	return L;
}

// Seconds for CALLS calls of `call` (an expression) from a Lua loop.
int makeLoop(lua_State *L, const std::string &call)
{
	std::string code = "return function(n) local r for i = 1, n do r = " + call + " end return r end";
	if (luaL_dostring(L, code.c_str()) != 0)
	{
		fprintf(stderr, "%s\n", lua_tostring(L, -1));
		return LUA_NOREF;
	}
	return luaL_ref(L, LUA_REGISTRYINDEX);
}

// The thread's CPU time: the machine may be shared, so wall time would
// count other processes.
double cpuNow()
{
	struct timespec ts;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
	return (double) ts.tv_sec + (double) ts.tv_nsec / 1.0e9;
}

double timeLoop(lua_State *L, int fn)
{
	double start = cpuNow();
	lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
	lua_pushinteger(L, CALLS);
	lua_call(L, 1, 1);
	lua_pop(L, 1);
	return cpuNow() - start;
}

void compare(benchmark::State &state, const std::string &what, const char *wrapped, const char *bare, double goal)
{
	lua_State *L = newState(state.range(0) != 0);
	if (L == nullptr)
	{
		state.SkipWithError("could not load the input modules");
		return;
	}
	int fw = makeLoop(L, wrapped);
	int fb = makeLoop(L, bare);
	double tw = 0, tb = 0;
	for (auto _ : state)
	{
		tw += timeLoop(L, fw);
		tb += timeLoop(L, fb);
	}
	double calls = (double) CALLS * state.iterations();
	state.counters["voze_ns"] = tw / calls * 1e9;
	state.counters["bare_ns"] = tb / calls * 1e9;
	state.counters["ratio"] = tw / tb;
	state.counters["goal"] = goal;
	std::string jit = state.range(0) ? "jit on" : "jit off";
	state.SetLabel(jit);
	std::string name = what + " vs bare lua_CFunction, " + jit;
	ratios[name].push_back(tw / tb);
	goals[name] = goal;
	lua_close(L);
}

void BM_KeyboardIsDown4(benchmark::State &state)
{
	compare(state, "keyboard.isDown of 4 keys", "voze.keyboard.isDown('a', 's', 'd', 'w')", "bare.isDown('a', 's', 'd', 'w')", 1.3);
}

void BM_TouchGetTouches5(benchmark::State &state)
{
	compare(state, "touch.getTouches with 5 fingers", "voze.touch.getTouches()", "bare.getTouches()", 1.5);
}

} // namespace

BENCHMARK(BM_KeyboardIsDown4)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TouchGetTouches5)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
	// No window is needed; the keyboard module still wants a video driver.
	setenv("SDL_VIDEODRIVER", "offscreen", 0);
	voze::bench::MedianReporter reporter;
	voze::bench::runWithReporter(argc, argv, reporter);
	for (auto &entry : ratios)
	{
		char goal[32];
		snprintf(goal, sizeof(goal), "at most %.1fx", goals[entry.first]);
		std::vector<double> &v = entry.second;
		std::sort(v.begin(), v.end());
		voze::bench::printRatio(entry.first, v[v.size() / 2], goal);
	}
	return 0;
}
