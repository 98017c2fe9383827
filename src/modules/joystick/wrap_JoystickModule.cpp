/*
 * Provides the module-level joystick functions for Lua: listing the connected sticks and reading,
 * changing, loading and saving gamepad mappings. Arguments are checked and converted first, then
 * the call goes to the shared module instance. luaopen_voze_joystick has to run before the others,
 * because they use that instance without a null test. Mapping files are read and written through
 * the Lua filesystem functions.
 */
#include "modules/joystick/wrap_Joystick.h"
#include "modules/joystick/sdl/JoystickModule.h"

namespace voze
{
namespace joystick
{

#define instance() (Module::getInstance<JoystickModule>(Module::M_JOYSTICK))

int w_getJoysticks(lua_State *L)
{
	int count = instance()->getJoystickCount();
	lua_createtable(L, count, 0);
	for (int i = 0; i < count; i++)
	{
		// The pushed joystick lies above the table, so the table is at -2 when rawseti stores and
		// pops it; stick 0 lands at key 1.
		luax_pushtype(L, JOYSTICK_JOYSTICK_ID, instance()->getJoystick(i));
		lua_rawseti(L, -2, i + 1);
	}
	return 1;
}

int w_getJoystickCount(lua_State *L)
{
	lua_pushinteger(L, instance()->getJoystickCount());
	return 1;
}

int w_setGamepadMapping(lua_State *L)
{
	std::string guid = luax_checkstring(L, 1);
	Joystick::GamepadInput gpinput = luax_checkgamepadinput(L, 2);

	const char *typeName = luaL_checkstring(L, 3);
	Joystick::JoystickInput jinput = {};
	if (!Joystick::getConstant(typeName, jinput.type))
		return luaL_error(L, "Invalid joystick input type: %s", typeName);
	lua_Number index = luaL_checknumber(L, 4);
	// Position 1 becomes 0; anything below 1, above 1e6 or NaN becomes -1 and is passed on to
	// setGamepadMapping.
	jinput.index = index >= 1 && index <= 1e6 ? (int) index - 1 : -1;
	jinput.hat = Joystick::HAT_INVALID;
	// The fifth argument is read only for hats; for other types the hat stays HAT_INVALID.
	if (jinput.type == Joystick::INPUT_TYPE_HAT)
	{
		const char *hatName = luaL_checkstring(L, 5);
		if (!Joystick::getConstant(hatName, jinput.hat))
			return luaL_error(L, "Invalid joystick hat: %s", hatName);
	}

	bool ok = false;
	luax_catchexcept(L, [&]() { ok = instance()->setGamepadMapping(guid, gpinput, jinput); });
	luax_pushboolean(L, ok);
	return 1;
}

int w_getGamepadMapping(lua_State *L)
{
	std::string guid;
	// Tests the exact type, since lua_isstring would also accept a number; whatever is not a
	// string must be a joystick, whose GUID is used.
	if (lua_type(L, 1) == LUA_TSTRING)
		guid = luax_checkstring(L, 1);
	else
		guid = luax_checkjoystick(L, 1)->getGUID();
	Joystick::GamepadInput gpinput = luax_checkgamepadinput(L, 2);
	Joystick::JoystickInput jinput = {};
	bool found = false;
	luax_catchexcept(L, [&]() { found = instance()->getGamepadMapping(guid, gpinput, jinput); });
	return found ? luax_pushjoystickinput(L, jinput) : 0;
}

// A file the game can read, or the mappings text itself.
int w_loadGamepadMappings(lua_State *L)
{
	luaL_checkstring(L, 1);
	bool isFile = false;
	// If either the voze table or its filesystem field is not a table, isFile stays false and the
	// argument is taken as mappings text.
	lua_getglobal(L, "voze");
	if (lua_istable(L, -1))
	{
		lua_getfield(L, -1, "filesystem");
		if (lua_istable(L, -1))
		{
			lua_getfield(L, -1, "isFile");
			lua_pushvalue(L, 1);
			lua_call(L, 1, 1);
			isFile = lua_toboolean(L, -1) != 0;
			lua_pop(L, 1);
		}
		// Removes the filesystem value whether or not it was a table, which keeps the stack
		// balanced on both paths.
		lua_pop(L, 1);
	}
	lua_pop(L, 1);

	std::string text;
	if (isFile)
	{
		luax_getfunction(L, "filesystem", "read");
		lua_pushvalue(L, 1);
		lua_call(L, 1, 1);
		text = luax_checkstring(L, -1);
		lua_pop(L, 1);
	}
	else
		text = luax_checkstring(L, 1);

	luax_catchexcept(L, [&]() { instance()->loadGamepadMappings(text); });
	return 0;
}

int w_saveGamepadMappings(lua_State *L)
{
	std::string text;
	luax_catchexcept(L, [&]() { text = instance()->saveGamepadMappings(); });
	// The file name is optional; the text is returned with or without it.
	if (!lua_isnoneornil(L, 1))
	{
		luaL_checkstring(L, 1);
		luax_getfunction(L, "filesystem", "write");
		lua_pushvalue(L, 1);
		luax_pushstring(L, text);
		lua_call(L, 2, 0);
	}
	luax_pushstring(L, text);
	return 1;
}

static const luaL_Reg functions[] = {
	{ "getJoysticks", w_getJoysticks },
	{ "getJoystickCount", w_getJoystickCount },
	{ "setGamepadMapping", w_setGamepadMapping },
	{ "getGamepadMapping", w_getGamepadMapping },
	{ "loadGamepadMappings", w_loadGamepadMappings },
	{ "saveGamepadMappings", w_saveGamepadMappings },
	{ nullptr, nullptr }
};

static const lua_CFunction types[] = {
	luaopen_joystick,
	nullptr
};

extern "C" int luaopen_voze_joystick(lua_State *L)
{
	// The lambda creates the SDL backend, while the rest of this code works through the
	// JoystickModule interface.
	JoystickModule *inst = luax_instancemodule<JoystickModule>(L, Module::M_JOYSTICK, [] { return new sdl::JoystickModule(); });
	return luax_register_module(L, { inst, "joystick", MODULE_ID, functions, types });
}

} // joystick
} // voze
