// Runs one Lua test file in a fresh Lua state that has the voze table, the
// way a game's state has it, and exits non-zero when the file fails.
//
//   voze-luatest FILE [ARGS...]
//
// The file usually ends with `return vtest.done()`, whose result (the number
// of failed cases) becomes the exit status.

#include "voze/voze.h"

#include <cstdint>
#include <cstdio>

// vozetest.releasedproxy(typename): a proxy of that engine type whose
// reference was released, exactly what a game holds after calling the
// object's __gc by hand. Lets a test reach every registered type.
static int releasedProxy(lua_State *L)
{
	const char *name = luaL_checkstring(L, 1);
	voze::Type type = voze::INVALID_ID;
	if (!voze::getTypeName(name, type))
		return luaL_error(L, "no engine type named %s", name);
	voze::Proxy *p = (voze::Proxy *) lua_newuserdata(L, sizeof(voze::Proxy));
	p->type = type;
	p->object = nullptr;
	p->tag = voze::PROXY_TAG;
	luaL_getmetatable(L, name);
	lua_setmetatable(L, -2);
	return 1;
}

// vozetest.lightuserdata(n): the light userdata of address n, as a game gets
// one for a touch id.
static int lightUserdata(lua_State *L)
{
	lua_pushlightuserdata(L, (void *) (intptr_t) luaL_checkinteger(L, 1));
	return 1;
}

static int traceback(lua_State *L)
{
	const char *msg = lua_tostring(L, 1);
	luaL_traceback(L, L, msg ? msg : "(error object is not a string)", 1);
	return 1;
}

int main(int argc, char **argv)
{
	if (argc < 2)
	{
		fprintf(stderr, "usage: voze-luatest FILE [ARGS...]\n");
		return 2;
	}

	lua_State *L = luaL_newstate();
	luaL_openlibs(L);
	voze::luax_preload(L, luaopen_voze, "voze");

	lua_newtable(L);
	for (int i = 0; i < argc; i++)
	{
		lua_pushstring(L, argv[i]);
		lua_rawseti(L, -2, i - 1);
	}
	lua_setglobal(L, "arg");

	lua_newtable(L);
	lua_pushcfunction(L, releasedProxy);
	lua_setfield(L, -2, "releasedproxy");
	lua_pushcfunction(L, lightUserdata);
	lua_setfield(L, -2, "lightuserdata");
	lua_setglobal(L, "vozetest");

	int status = 0;
	lua_pushcfunction(L, traceback);
	lua_getglobal(L, "require");
	lua_pushstring(L, "voze");
	if (lua_pcall(L, 1, 0, -3) != 0)
	{
		fprintf(stderr, "%s\n", lua_tostring(L, -1));
		lua_close(L);
		return 1;
	}

	if (luaL_loadfile(L, argv[1]) != 0)
	{
		fprintf(stderr, "%s\n", lua_tostring(L, -1));
		lua_close(L);
		return 1;
	}
	if (lua_pcall(L, 0, 1, -2) != 0)
	{
		fprintf(stderr, "error: %s\n", lua_tostring(L, -1));
		status = 1;
	}
	else if (lua_isnumber(L, -1))
		status = lua_tointeger(L, -1) != 0 ? 1 : 0;

	// Closing the state destroys every module and object, which the
	// sanitizer builds check for leaks and use-after-free.
	lua_close(L);
	return status;
}
