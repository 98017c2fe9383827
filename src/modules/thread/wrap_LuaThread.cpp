#include "modules/thread/wrap_Thread.h"

namespace voze
{
namespace thread
{

namespace
{

const char *const CROSS_STATE_TYPES = "boolean, number, string, voze type, or flat table expected";

// When a game's state closes (the run ends), every channel is closed so
// blocked workers wake with an error, and every worker is waited for: nothing
// of the old run survives into a restarted one. Worker states have no guard.
// Finalizers run newest first, so the guard made at the first start (after
// the modules were loaded) runs before any module proxy is collected and the
// workers still find the event module for their last "threaderror"; the one
// made when the module opens covers runs that never start a thread.
int w_runGuard_gc(lua_State *)
{
	Channel::closeAll();
	LuaThread::waitAll();
	Channel::reopenAll();
	return 0;
}

} // anonymous namespace

void insistRunGuard(lua_State *L, const char *key)
{
	lua_getfield(L, LUA_REGISTRYINDEX, "_voze_thread_worker");
	bool worker = lua_toboolean(L, -1) != 0;
	lua_getfield(L, LUA_REGISTRYINDEX, key);
	bool present = !lua_isnil(L, -1);
	lua_pop(L, 2);
	if (worker || present)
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
	insistRunGuard(L, "_voze_thread_runguard_start");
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
