/*
 * Binds the keyboard module to Lua. Most wrappers convert their arguments and make one call on the
 * shared instance, which luaopen_voze_keyboard has to set up first. The two held-key queries share
 * withNames, which gathers names from either argument form and passes them on as a plain array.
 */
#include "modules/keyboard/sdl/Keyboard.h"
#include "common/runtime.h"

#include <algorithm>
#include <vector>

namespace voze
{
namespace keyboard
{

#define instance() (Module::getInstance<Keyboard>(Module::M_KEYBOARD))

// The names given as arguments, or as one array. The strings stay on the Lua
// stack (or in the table) while the caller uses them.
template <typename F>
static int withNames(lua_State *L, const F &f)
{
	// Up to eight names fit here without a heap allocation; a ninth moves the whole list to the
	// vector.
	const char *local[8];
	std::vector<const char *> many;
	const char **names = local;
	int count = 0;
	if (lua_istable(L, 1))
	{
		count = (int) luax_objlen(L, 1);
		if (count > 8)
		{
			// Sized before data() is taken, and not resized afterwards, because growth could move
			// the storage and leave names dangling.
			many.resize(count);
			names = many.data();
		}
		for (int i = 0; i < count; i++)
		{
			lua_rawgeti(L, 1, i + 1);
			names[i] = luaL_checkstring(L, -1);
			lua_pop(L, 1);
		}
	}
	else
	{
		// Counts at least one, so a call without arguments raises an error for argument 1. An
		// empty table instead gives a count of 0, for which the key queries return false.
		count = std::max(lua_gettop(L), 1);
		if (count > 8)
		{
			many.resize(count);
			names = many.data();
		}
		for (int i = 0; i < count; i++)
			names[i] = luaL_checkstring(L, i + 1);
	}
	luax_pushboolean(L, f(names, count));
	return 1;
}

int w_setKeyRepeat(lua_State *L)
{
	instance()->setKeyRepeat(luax_toboolean(L, 1));
	return 0;
}

int w_hasKeyRepeat(lua_State *L)
{
	luax_pushboolean(L, instance()->hasKeyRepeat());
	return 1;
}

int w_setTextInput(lua_State *L)
{
	luaL_checktype(L, 1, LUA_TBOOLEAN);
	bool enable = luax_toboolean(L, 1);
	// A second argument selects the form with an area, and then all four numbers are required.
	if (lua_gettop(L) <= 1)
	{
		instance()->setTextInput(enable);
		return 0;
	}
	double x = luaL_checknumber(L, 2);
	double y = luaL_checknumber(L, 3);
	double w = luaL_checknumber(L, 4);
	double h = luaL_checknumber(L, 5);
	instance()->setTextInput(enable, x, y, w, h);
	return 0;
}

int w_hasTextInput(lua_State *L)
{
	luax_pushboolean(L, instance()->hasTextInput());
	return 1;
}

int w_hasScreenKeyboard(lua_State *L)
{
	luax_pushboolean(L, instance()->hasScreenKeyboard());
	return 1;
}

int w_isDown(lua_State *L)
{
	Keyboard *k = instance();
	return withNames(L, [&](const char *const *names, int n) { return k->isDown(names, n); });
}

int w_isScancodeDown(lua_State *L)
{
	Keyboard *k = instance();
	return withNames(L, [&](const char *const *names, int n) { return k->isScancodeDown(names, n); });
}

int w_getScancodeFromKey(lua_State *L)
{
	const char *key = luaL_checkstring(L, 1);
	const char *sc = nullptr;
	// getScancodeFromKey throws for an unknown key name, so it runs inside luax_catchexcept; sc is
	// set only if it returns.
	luax_catchexcept(L, [&]() { sc = instance()->getScancodeFromKey(key); });
	lua_pushstring(L, sc);
	return 1;
}

int w_getKeyFromScancode(lua_State *L)
{
	const char *sc = luaL_checkstring(L, 1);
	const char *key = nullptr;
	luax_catchexcept(L, [&]() { key = instance()->getKeyFromScancode(sc); });
	lua_pushstring(L, key);
	return 1;
}

static const luaL_Reg functions[] = {
	{ "setKeyRepeat", w_setKeyRepeat },
	{ "hasKeyRepeat", w_hasKeyRepeat },
	{ "setTextInput", w_setTextInput },
	{ "hasTextInput", w_hasTextInput },
	{ "hasScreenKeyboard", w_hasScreenKeyboard },
	{ "isDown", w_isDown },
	{ "isScancodeDown", w_isScancodeDown },
	{ "getScancodeFromKey", w_getScancodeFromKey },
	{ "getKeyFromScancode", w_getKeyFromScancode },
	{ nullptr, nullptr }
};

extern "C" int luaopen_voze_keyboard(lua_State *L)
{
	// The lambda picks the SDL implementation; the wrappers above use only the Keyboard interface.
	Keyboard *inst = luax_instancemodule<Keyboard>(L, Module::M_KEYBOARD, [] { return new sdl::Keyboard(); });
	return luax_register_module(L, { inst, "keyboard", MODULE_ID, functions, nullptr });
}

} // keyboard
} // voze
