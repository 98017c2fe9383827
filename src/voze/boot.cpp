// The embedded Lua scripts: the boot script and the no-game script.

#include "common/runtime.h"

extern const unsigned char voze_boot_lua[];
extern const size_t voze_boot_lua_size;
extern const unsigned char voze_nogame_lua[];
extern const size_t voze_nogame_lua_size;

namespace
{

// Runs the chunk and returns its value, or the load error message as the
// value (calling that reports the failure to whoever expected a function).
int loadEmbedded(lua_State *L, const unsigned char *code, size_t size, const char *chunkname)
{
	if (luaL_loadbuffer(L, (const char *) code, size, chunkname) == 0)
		lua_call(L, 0, 1);
	return 1;
}

} // anonymous namespace

extern "C" int luaopen_voze_boot(lua_State *L)
{
	return loadEmbedded(L, voze_boot_lua, voze_boot_lua_size, "boot.lua");
}

extern "C" int luaopen_voze_nogame(lua_State *L)
{
	return loadEmbedded(L, voze_nogame_lua, voze_nogame_lua_size, "nogame.lua");
}
