/* A native Lua module that a fused game ships beside itself. */
#include <lua.h>

int luaopen_fsnative(lua_State *L)
{
	lua_pushstring(L, "native");
	return 1;
}
