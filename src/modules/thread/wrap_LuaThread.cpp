#include "modules/thread/wrap_Thread.h"

namespace voze
{
namespace thread
{

namespace
{

const char *const CROSS_STATE_TYPES = "boolean, number, string, voze type, or flat table expected";

// When a game's state closes (the run ends), its workers are left running,
// detached with their own states: a worker that computes or waits never holds
// up the end of the run. Worker states have no guard.
int w_runGuard_gc(lua_State *)
{
	LuaThread::endRun();
	return 0;
}

} // anonymous namespace

void insistRunGuard(lua_State *L, const char *key)
{
	lua_getfield(L, LUA_REGISTRYINDEX, key);
	bool present = !lua_isnil(L, -1);
	lua_pop(L, 1);
	if (present || luax_isworkerstate(L))
		return;
	lua_newuserdata(L, 1);
	lua_newtable(L);
	lua_pushcfunction(L, w_runGuard_gc);
	lua_setfield(L, -2, "__gc");
	lua_setmetatable(L, -2);
	lua_setfield(L, LUA_REGISTRYINDEX, key);
}

LuaThread *luax_checkthread(lua_State *L, int idx)
{
	return luax_checktype<LuaThread>(L, idx, THREAD_THREAD_ID);
}

int w_Thread_start(lua_State *L)
{
	LuaThread *t = luax_checkthread(L, 1);
	std::vector<Variant> args;
	int nargs = lua_gettop(L) - 1;
	for (int i = 0; i < nargs; i++)
	{
		args.push_back(Variant::fromLua(L, i + 2, true));
		if (args.back().getType() == Variant::UNKNOWN)
		{
			args.clear();
			Variant::explainUnknown(L, i + 2);
			return luaL_argerror(L, i + 2, CROSS_STATE_TYPES);
		}
	}
	bool started = false;
	luax_catchexcept(L, [&]() { started = t->start(args); });
	luax_pushboolean(L, started);
	return 1;
}

int w_Thread_wait(lua_State *L)
{
	LuaThread *t = luax_checkthread(L, 1);
	t->wait();
	return 0;
}

int w_Thread_getError(lua_State *L)
{
	LuaThread *t = luax_checkthread(L, 1);
	std::string err = t->getError();
	if (err.empty())
		lua_pushnil(L);
	else
		luax_pushstring(L, err);
	return 1;
}

int w_Thread_isRunning(lua_State *L)
{
	LuaThread *t = luax_checkthread(L, 1);
	luax_pushboolean(L, t->isRunning());
	return 1;
}

static const luaL_Reg w_Thread_functions[] = {
	{ "start", w_Thread_start },
	{ "wait", w_Thread_wait },
	{ "getError", w_Thread_getError },
	{ "isRunning", w_Thread_isRunning },
	{ nullptr, nullptr }
};

extern "C" int luaopen_thread(lua_State *L)
{
	return luax_register_type(L, THREAD_THREAD_ID, "Thread", w_Thread_functions, nullptr);
}

} // thread
} // voze
