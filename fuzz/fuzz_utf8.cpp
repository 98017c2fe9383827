// The utf8 library on arbitrary bytes: every function must return or raise a
// Lua error, never read out of bounds or loop for ever.

#include "voze/voze.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static lua_State *L = nullptr;
	static int fn = LUA_NOREF;
	if (L == nullptr)
	{
		L = luaL_newstate();
		luaL_openlibs(L);
		voze::luax_preload(L, luaopen_voze, "voze");
		luaL_dostring(L, "require('voze')");
		luaL_dostring(L, R"(
			local utf8 = require("utf8")
			return function(s, a, b)
				pcall(utf8.len, s)
				pcall(utf8.len, s, a, b)
				pcall(utf8.codepoint, s, a, b)
				pcall(utf8.offset, s, a, b)
				pcall(utf8.offset, s, -a)
				pcall(function() for p, c in utf8.codes(s) do end end)
				local ok, n = pcall(utf8.len, s)
				if ok and n then
					local cps = { utf8.codepoint(s, 1, -1) }
					assert(#cps == n)
					assert(utf8.char(unpack(cps)) == s)
				end
			end)");
		fn = luaL_ref(L, LUA_REGISTRYINDEX);
	}
	int a = size > 0 ? (int8_t) data[0] : 1;
	int b = size > 1 ? (int8_t) data[1] : -1;
	lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
	lua_pushlstring(L, (const char *) data, size);
	lua_pushinteger(L, a);
	lua_pushinteger(L, b);
	if (lua_pcall(L, 3, 0, 0) != 0)
	{
		// A failed round-trip check is a real fault.
		fprintf(stderr, "%s\n", lua_tostring(L, -1));
		abort();
	}
	return 0;
}
