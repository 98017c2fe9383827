#include "common/embedded.h"

#include <cstdio>

bool voze::runEmbeddedChunk(lua_State *L, const unsigned char *code, size_t size, const char *chunkname, int nargs)
{
	if (luaL_loadbuffer(L, (const char *) code, size, chunkname) != 0)
	{
		fprintf(stderr, "%s\n", lua_tostring(L, -1));
		lua_pop(L, nargs + 1);
		return false;
	}
	lua_insert(L, -(nargs + 1));
	if (lua_pcall(L, nargs, 0, 0) != 0)
	{
		fprintf(stderr, "%s\n", lua_tostring(L, -1));
		lua_pop(L, 1);
		return false;
	}
	return true;
}

void voze::luax_pushjitffi(lua_State *L)
{
	static const char code[] = "if type(jit) ~= 'table' or not jit.status() then return nil end\n"
	                           "local ok, ffi = pcall(require, 'ffi')\n"
	                           "if ok then return ffi end\n";
	if (luaL_loadbuffer(L, code, sizeof(code) - 1, "=jitffi") != 0 || lua_pcall(L, 0, 1, 0) != 0)
	{
		lua_pop(L, 1);
		lua_pushnil(L);
	}
}
