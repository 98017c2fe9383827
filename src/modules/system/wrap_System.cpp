/*
 * Exposes the system module to Lua. The w_ functions fetch the module instance, call it and push
 * what it returns; luaopen_voze_system supplies the SDL implementation as the factory for that
 * instance and registers the function table.
 */
#include "modules/system/sdl/System.h"
#include "common/runtime.h"

namespace voze
{
namespace system
{

#define instance() (Module::getInstance<System>(Module::M_SYSTEM))

int w_getOS(lua_State *L)
{
	lua_pushstring(L, instance()->getOS());
	return 1;
}

int w_getProcessorCount(lua_State *L)
{
	lua_pushinteger(L, instance()->getProcessorCount());
	return 1;
}

int w_setClipboardText(lua_State *L)
{
	std::string text = luax_checkstring(L, 1);
	luax_catchexcept(L, [&]() { instance()->setClipboardText(text); });
	return 0;
}

int w_getClipboardText(lua_State *L)
{
	std::string text;
	// getClipboardText throws when SDL's video cannot start, hence the guarded call; text is
	// declared outside the lambda so the result outlasts it.
	luax_catchexcept(L, [&]() { text = instance()->getClipboardText(); });
	luax_pushstring(L, text);
	return 1;
}

int w_getPowerInfo(lua_State *L)
{
	int seconds = -1, percent = -1;
	const char *str = nullptr;
	System::PowerState state = instance()->getPowerInfo(seconds, percent);
	if (!System::getConstant(state, str))
		str = "unknown";
	lua_pushstring(L, str);
	// Unknown is -1 and becomes nil, while 0 stays a real reading: percent 80 with seconds -1
	// returns the state, 80 and nil.
	if (percent >= 0)
		lua_pushinteger(L, percent);
	else
		lua_pushnil(L);
	if (seconds >= 0)
		lua_pushinteger(L, seconds);
	else
		lua_pushnil(L);
	return 3;
}

int w_openURL(lua_State *L)
{
	std::string url = luax_checkstring(L, 1);
	luax_pushboolean(L, instance()->openURL(url));
	return 1;
}

int w_vibrate(lua_State *L)
{
	// A missing or nil duration counts as 0.5; another non-number raises a Lua error, even though
	// System::vibrate ignores the length.
	double seconds = luaL_optnumber(L, 1, 0.5);
	instance()->vibrate(seconds);
	return 0;
}

static const luaL_Reg functions[] = {
	{ "getOS", w_getOS },
	{ "getProcessorCount", w_getProcessorCount },
	{ "setClipboardText", w_setClipboardText },
	{ "getClipboardText", w_getClipboardText },
	{ "getPowerInfo", w_getPowerInfo },
	{ "openURL", w_openURL },
	{ "vibrate", w_vibrate },
	{ nullptr, nullptr }
};

extern "C" int luaopen_voze_system(lua_State *L)
{
	System *inst = luax_instancemodule<System>(L, Module::M_SYSTEM, [] { return new sdl::System(); });
	return luax_register_module(L, { inst, "system", MODULE_ID, functions, nullptr });
}

} // system
} // voze
