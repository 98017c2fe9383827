#include "common/embedded.h"

#include <algorithm>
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

namespace
{

// Keeps the FFI versions of functions out of the interpreter: the chunks that
// swap them in run while the compiler is on, but a game may switch it off
// later (jit.off() at the top of main.lua), and interpreted FFI calls cost
// far more than the C functions they replaced. This watcher remembers, for
// every table handed to such a chunk (and the method table behind a
// metatable), which C functions it held; jit.off() puts back every one that
// a chunk of the engine replaced, and jit.on() swaps the FFI versions in
// again. Functions the game itself put there are never touched (they come
// from other sources). state.on tells the chunks' functions, per call, that
// they were reached through a reference taken before the switch.
const char jitwatch_lua[] = R"lua(
local getinfo, pairs, rawget, rawset, select, type = debug.getinfo, pairs, rawget, rawset, select, type
local jit = jit
local W = { snaps = {}, seen = {}, sources = {}, swapped = {}, state = { on = jit.status() == true } }

local function isC(f) return getinfo(f, "S").what == "C" end

local function snap(t)
	if W.seen[t] then return end
	W.seen[t] = true
	local s = {}
	for k, v in pairs(t) do
		if type(v) == "function" and isC(v) then s[k] = v end
	end
	W.snaps[#W.snaps + 1] = { t, s }
end

function W.note(...)
	for i = 1, select("#", ...) do
		local v = select(i, ...)
		if type(v) == "table" then
			snap(v)
			local methods = rawget(v, "__index")
			if type(methods) == "table" then snap(methods) end
		elseif type(v) == "function" and not isC(v) then
			W.sources[getinfo(v, "S").source] = true
		end
	end
end

local function apply(enable)
	W.state.on = enable
	for _, e in pairs(W.snaps) do
		local t = e[1]
		for k, c in pairs(e[2]) do
			local cur = rawget(t, k)
			if enable then
				local f = W.swapped[c]
				if f ~= nil and cur == c then rawset(t, k, f) end
			elseif cur ~= c and type(cur) == "function" and not isC(cur) and W.sources[getinfo(cur, "S").source] then
				W.swapped[c] = cur
				rawset(t, k, c)
			end
		end
	end
end

local on, off, status = jit.on, jit.off, jit.status
-- Only the forms without arguments switch the compiler as a whole.
jit.off = function(...)
	off(...)
	if select("#", ...) == 0 then apply(false) end
end
jit.on = function(...)
	on(...)
	if select("#", ...) == 0 then apply(status() == true) end
end
return W
)lua";

const char jitwatchKey = 0;

// Pushes the watcher of this Lua state, made on first use; nil without the JIT.
bool pushJitWatch(lua_State *L)
{
	lua_pushlightuserdata(L, (void *) &jitwatchKey);
	lua_rawget(L, LUA_REGISTRYINDEX);
	if (!lua_isnil(L, -1))
		return true;
	lua_pop(L, 1);
	if (luaL_loadbuffer(L, jitwatch_lua, sizeof(jitwatch_lua) - 1, "=jitwatch") != 0 || lua_pcall(L, 0, 1, 0) != 0
	    || !lua_istable(L, -1))
	{
		lua_pop(L, 1);
		return false;
	}
	lua_pushlightuserdata(L, (void *) &jitwatchKey);
	lua_pushvalue(L, -2);
	lua_rawset(L, LUA_REGISTRYINDEX);
	return true;
}

} // anonymous namespace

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
	if (lua_isnil(L, -1))
		return;

	// The chunk about to run and its arguments are the values below: note
	// the tables it may change and the chunk's own source.
	int top = lua_gettop(L) - 1;
	int n = std::min(top, 8);
	if (n > 0 && pushJitWatch(L))
	{
		lua_getfield(L, -1, "note");
		for (int i = top - n + 1; i <= top; i++)
			lua_pushvalue(L, i);
		if (lua_pcall(L, n, 0, 0) != 0)
			lua_pop(L, 1);
		lua_pop(L, 1);
	}
}

void voze::luax_pushjitstate(lua_State *L)
{
	if (pushJitWatch(L))
	{
		lua_getfield(L, -1, "state");
		lua_remove(L, -2);
	}
	else
		lua_pushnil(L);
}
