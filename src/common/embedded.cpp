/*
 * Loads a chunk, slides it beneath its arguments and calls it, removing chunk, arguments and error
 * message from the stack on each path.
 */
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
