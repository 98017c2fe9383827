#pragma once

// A Lua state for benchmarks that drive the engine from Lua: the standard
// libraries and the voze table, as a game has them.

#include "voze/voze.h"

#include <cstdio>

namespace voze
{
namespace bench
{

// Runs a chunk in L; on an error prints it and returns false.
inline bool runLua(lua_State *L, const char *code)
{
	if (luaL_dostring(L, code) == 0)
		return true;
	fprintf(stderr, "%s\n", lua_tostring(L, -1));
	lua_pop(L, 1);
	return false;
}

// Calls the global function fn with the integer n; on an error prints it
// and returns false.
inline bool callLua(lua_State *L, const char *fn, lua_Integer n)
{
	lua_getglobal(L, fn);
	lua_pushinteger(L, n);
	if (lua_pcall(L, 1, 0, 0) == 0)
		return true;
	fprintf(stderr, "%s\n", lua_tostring(L, -1));
	lua_pop(L, 1);
	return false;
}

// A new state with voze required, or nullptr (the error printed).
inline lua_State *newVozeState()
{
	lua_State *L = luaL_newstate();
	luaL_openlibs(L);
	luax_preload(L, luaopen_voze, "voze");
	if (!runLua(L, "require('voze')"))
	{
		lua_close(L);
		return nullptr;
	}
	return L;
}

} // bench
} // voze
