/*
 * Gives Lua the active touches as a list of ids and answers queries about one id. Scripts get the
 * ids from getTouches and pass them to getPosition or getPressure. Each query looks the id up
 * again, so one whose finger has been lifted raises an error.
 */
#include "modules/touch/sdl/Touch.h"
#include "common/runtime.h"

namespace voze
{
namespace touch
{

#define instance() (Module::getInstance<Touch>(Module::M_TOUCH))

// Touch ids cross into Lua as light userdata holding SDL's finger id.
static int64_t luax_checktouchid(lua_State *L, int idx)
{
	if (!lua_islightuserdata(L, idx))
		return luax_typerror(L, idx, "touch id");
	return (int64_t) (intptr_t) lua_touserdata(L, idx);
}

int w_getTouches(lua_State *L)
{
	const std::vector<TouchInfo> &touches = instance()->getTouches();
	lua_createtable(L, (int) touches.size(), 0);
	for (size_t i = 0; i < touches.size(); i++)
	{
		// The id is stored as the pointer value itself and never dereferenced; luax_checktouchid
		// reverses the two casts.
		lua_pushlightuserdata(L, (void *) (intptr_t) touches[i].id);
		lua_rawseti(L, -2, (int) i + 1);
	}
	return 1;
}

int w_getPosition(lua_State *L)
{
	int64_t id = luax_checktouchid(L, 1);
	TouchInfo touch = {};
	// getTouch() throws for an inactive id, so it runs inside luax_catchexcept; the copy outlives
	// the lambda.
	luax_catchexcept(L, [&]() { touch = instance()->getTouch(id); });
	lua_pushnumber(L, touch.x);
	lua_pushnumber(L, touch.y);
	return 2;
}

int w_getPressure(lua_State *L)
{
	int64_t id = luax_checktouchid(L, 1);
	TouchInfo touch = {};
	luax_catchexcept(L, [&]() { touch = instance()->getTouch(id); });
	lua_pushnumber(L, touch.pressure);
	return 1;
}

static const luaL_Reg functions[] = {
	{ "getTouches", w_getTouches },
	{ "getPosition", w_getPosition },
	{ "getPressure", w_getPressure },
	{ nullptr, nullptr }
};

extern "C" int luaopen_voze_touch(lua_State *L)
{
	Touch *inst = luax_instancemodule<Touch>(L, Module::M_TOUCH, [] { return new sdl::Touch(); });
	return luax_register_module(L, { inst, "touch", MODULE_ID, functions, nullptr });
}

} // touch
} // voze
