/*
 * Exposes a joystick object's state to Lua. Each wrapper takes the joystick from stack slot 1,
 * turns Lua's names and 1-based numbers into engine constants and 0-based indices, and pushes the
 * results back in Lua's form. The table at the end binds method names to wrappers, and
 * luaopen_joystick registers it for the type. The helpers for gamepad and joystick inputs also
 * serve the module-level mapping functions, so a change to their stack use affects both.
 */
#include "modules/joystick/wrap_Joystick.h"
#include "modules/joystick/JoystickModule.h"
#include "modules/joystick/sdl/JoystickModule.h"

#include <algorithm>
#include <vector>

namespace voze
{
namespace joystick
{

Joystick *luax_checkjoystick(lua_State *L, int idx)
{
	return luax_checktype<Joystick>(L, idx, JOYSTICK_JOYSTICK_ID);
}

// Tries the name as an axis first and as a button second; the matching lookup fills its own member
// of the result and decides the type. luaL_error does not return, so no caller sees a result with
// its type unset.
Joystick::GamepadInput luax_checkgamepadinput(lua_State *L, int idx)
{
	const char *name = luaL_checkstring(L, idx);
	Joystick::GamepadInput in;
	if (Joystick::getConstant(name, in.axis))
		in.type = Joystick::INPUT_TYPE_AXIS;
	else if (Joystick::getConstant(name, in.button))
		in.type = Joystick::INPUT_TYPE_BUTTON;
	else
		luaL_error(L, "Invalid gamepad axis/button: %s", name);
	return in;
}

// Returns how many values it pushed, so that a wrapper can hand the number straight back to Lua: 2
// for an axis or button, 3 for a hat. Index 0 is pushed as 1.
int luax_pushjoystickinput(lua_State *L, const Joystick::JoystickInput &in)
{
	const char *type = nullptr;
	if (!Joystick::getConstant(in.type, type))
		return luaL_error(L, "Unknown joystick input type.");
	lua_pushstring(L, type);
	lua_pushinteger(L, in.index + 1);
	if (in.type != Joystick::INPUT_TYPE_HAT)
		return 2;
	const char *hat = nullptr;
	if (!Joystick::getConstant(in.hat, hat))
		return luaL_error(L, "Unknown joystick hat.");
	lua_pushstring(L, hat);
	return 3;
}

int w_Joystick_isConnected(lua_State *L)
{
	luax_pushboolean(L, luax_checkjoystick(L, 1)->isConnected());
	return 1;
}

int w_Joystick_getName(lua_State *L)
{
	lua_pushstring(L, luax_checkjoystick(L, 1)->getName());
	return 1;
}

// Gives two results, both shifted up by one. An instance ID of 0 becomes 1, and a negative one
// becomes nil, so the second result keeps its place.
int w_Joystick_getID(lua_State *L)
{
	Joystick *j = luax_checkjoystick(L, 1);
	lua_pushinteger(L, j->getID() + 1);
	if (j->getInstanceID() >= 0)
		lua_pushinteger(L, j->getInstanceID() + 1);
	else
		lua_pushnil(L);
	return 2;
}

int w_Joystick_getGUID(lua_State *L)
{
	luax_pushstring(L, luax_checkjoystick(L, 1)->getGUID());
	return 1;
}

int w_Joystick_getAxisCount(lua_State *L)
{
	lua_pushinteger(L, luax_checkjoystick(L, 1)->getAxisCount());
	return 1;
}

int w_Joystick_getButtonCount(lua_State *L)
{
	lua_pushinteger(L, luax_checkjoystick(L, 1)->getButtonCount());
	return 1;
}

int w_Joystick_getHatCount(lua_State *L)
{
	lua_pushinteger(L, luax_checkjoystick(L, 1)->getHatCount());
	return 1;
}

// A 1-based Lua index as a 0-based one; anything out of int's range stays
// out of every joystick's range.
static int checkIndex(lua_State *L, int idx)
{
	lua_Number n = luaL_checknumber(L, idx);
	// The range test comes before the cast because converting an out-of-range double to int is
	// undefined. For example 3 gives 2, 2.7 is cut to 2 and gives 1, and 0, 2e6 and NaN all give
	// -1.
	return n >= 1 && n <= 1e6 ? (int) n - 1 : -1;
}

int w_Joystick_getAxis(lua_State *L)
{
	Joystick *j = luax_checkjoystick(L, 1);
	lua_pushnumber(L, j->getAxis(checkIndex(L, 2)));
	return 1;
}

int w_Joystick_getAxes(lua_State *L)
{
	std::vector<float> axes = luax_checkjoystick(L, 1)->getAxes();
	for (float a : axes)
		lua_pushnumber(L, a);
	return (int) axes.size();
}

int w_Joystick_getHat(lua_State *L)
{
	Joystick *j = luax_checkjoystick(L, 1);
	const char *name = "";
	Joystick::getConstant(j->getHat(checkIndex(L, 2)), name);
	lua_pushstring(L, name);
	return 1;
}

// Accepts either one table of button numbers or the numbers as separate arguments, and makes a
// single query with the whole list. An empty table passes an empty list on, unlike isGamepadDown,
// which raises an error for it.
int w_Joystick_isDown(lua_State *L)
{
	Joystick *j = luax_checkjoystick(L, 1);
	std::vector<int> buttons;
	if (lua_istable(L, 2))
	{
		int n = (int) luax_objlen(L, 2);
		for (int i = 1; i <= n; i++)
		{
			// The value is read from the top of the stack and popped in the same round, so the
			// stack does not grow with the table's length.
			lua_rawgeti(L, 2, i);
			buttons.push_back(checkIndex(L, -1));
			lua_pop(L, 1);
		}
	}
	else
	{
		// At least slot 2 is checked, so a call without buttons raises an argument error instead
		// of querying an empty list.
		int top = std::max(lua_gettop(L), 2);
		for (int i = 2; i <= top; i++)
			buttons.push_back(checkIndex(L, i));
	}
	luax_pushboolean(L, j->isDown(buttons));
	return 1;
}

int w_Joystick_isGamepad(lua_State *L)
{
	luax_pushboolean(L, luax_checkjoystick(L, 1)->isGamepad());
	return 1;
}

int w_Joystick_getGamepadAxis(lua_State *L)
{
	Joystick *j = luax_checkjoystick(L, 1);
	const char *name = luaL_checkstring(L, 2);
	Joystick::GamepadAxis axis;
	if (!Joystick::getConstant(name, axis))
		return luaL_error(L, "Invalid gamepad axis: %s", name);
	lua_pushnumber(L, j->getGamepadAxis(axis));
	return 1;
}

int w_Joystick_isGamepadDown(lua_State *L)
{
	Joystick *j = luax_checkjoystick(L, 1);
	std::vector<Joystick::GamepadButton> buttons;
	// Shared by both argument forms. An unknown name raises an error before anything is added to
	// the list.
	auto add = [&](int idx) {
		const char *name = luaL_checkstring(L, idx);
		Joystick::GamepadButton b;
		if (!Joystick::getConstant(name, b))
			luaL_error(L, "Invalid gamepad button: %s", name);
		buttons.push_back(b);
	};
	if (lua_istable(L, 2))
	{
		int n = (int) luax_objlen(L, 2);
		for (int i = 1; i <= n; i++)
		{
			lua_rawgeti(L, 2, i);
			// The value just pushed is the top one, so this passes its absolute stack index.
			add(lua_gettop(L));
			lua_pop(L, 1);
		}
		if (n == 0)
			return luaL_argerror(L, 2, "at least one gamepad button expected");
	}
	else
	{
		int top = std::max(lua_gettop(L), 2);
		for (int i = 2; i <= top; i++)
			add(i);
	}
	luax_pushboolean(L, j->isGamepadDown(buttons));
	return 1;
}

int w_Joystick_isVibrationSupported(lua_State *L)
{
	luax_pushboolean(L, luax_checkjoystick(L, 1)->isVibrationSupported());
	return 1;
}

// With no argument or nil after the joystick, the overload without parameters is called. Otherwise
// a missing right strength copies the left one and a missing duration becomes -1, so (0.5) is
// passed on as 0.5, 0.5, -1.
int w_Joystick_setVibration(lua_State *L)
{
	Joystick *j = luax_checkjoystick(L, 1);
	// Captured by reference because the engine call runs inside a lambda; its result is what Lua
	// receives.
	bool ok = false;
	if (lua_isnoneornil(L, 2))
		luax_catchexcept(L, [&]() { ok = j->setVibration(); });
	else
	{
		float left = (float) luaL_checknumber(L, 2);
		float right = (float) luaL_optnumber(L, 3, left);
		double duration = luaL_optnumber(L, 4, -1.0);
		luax_catchexcept(L, [&]() { ok = j->setVibration(left, right, duration); });
	}
	luax_pushboolean(L, ok);
	return 1;
}

int w_Joystick_getVibration(lua_State *L)
{
	float left = 0.0f, right = 0.0f;
	luax_checkjoystick(L, 1)->getVibration(left, right);
	lua_pushnumber(L, left);
	lua_pushnumber(L, right);
	return 2;
}

int w_Joystick_getConnectedIndex(lua_State *L)
{
	Joystick *j = luax_checkjoystick(L, 1);
	// Asks for the sdl class, since getIndex is declared there and takes part in neither the event
	// hooks nor the mapping calls.
	sdl::JoystickModule *m = Module::getInstance<sdl::JoystickModule>(Module::M_JOYSTICK);
	// A missing module is treated like a stick that is not connected: both give -1 and reach Lua
	// as nil, while index 0 becomes 1.
	int index = m ? m->getIndex(j) : -1;
	if (index < 0)
		lua_pushnil(L);
	else
		lua_pushinteger(L, index + 1);
	return 1;
}

int w_Joystick_getGamepadMapping(lua_State *L)
{
	Joystick *j = luax_checkjoystick(L, 1);
	Joystick::GamepadInput gpinput = luax_checkgamepadinput(L, 2);
	JoystickModule *m = Module::getInstance<JoystickModule>(Module::M_JOYSTICK);
	Joystick::JoystickInput jinput = {};
	bool found = false;
	// The null test comes first, so without a joystick module the lookup is skipped and found is
	// false.
	luax_catchexcept(L, [&]() { found = m != nullptr && m->getGamepadMapping(j->getGUID(), gpinput, jinput); });
	// When nothing is mapped the function returns no values at all, rather than a nil.
	return found ? luax_pushjoystickinput(L, jinput) : 0;
}

// The pair of null pointers ends the list and has to stay last.
static const luaL_Reg w_Joystick_functions[] = {
	{ "isConnected", w_Joystick_isConnected },
	{ "getName", w_Joystick_getName },
	{ "getID", w_Joystick_getID },
	{ "getGUID", w_Joystick_getGUID },
	{ "getAxisCount", w_Joystick_getAxisCount },
	{ "getButtonCount", w_Joystick_getButtonCount },
	{ "getHatCount", w_Joystick_getHatCount },
	{ "getAxis", w_Joystick_getAxis },
	{ "getAxes", w_Joystick_getAxes },
	{ "getHat", w_Joystick_getHat },
	{ "isDown", w_Joystick_isDown },
	{ "isGamepad", w_Joystick_isGamepad },
	{ "getGamepadAxis", w_Joystick_getGamepadAxis },
	{ "isGamepadDown", w_Joystick_isGamepadDown },
	{ "isVibrationSupported", w_Joystick_isVibrationSupported },
	{ "setVibration", w_Joystick_setVibration },
	{ "getVibration", w_Joystick_getVibration },
	{ "getConnectedIndex", w_Joystick_getConnectedIndex },
	{ "getGamepadMapping", w_Joystick_getGamepadMapping },
	{ nullptr, nullptr }
};

extern "C" int luaopen_joystick(lua_State *L)
{
	return luax_register_type(L, JOYSTICK_JOYSTICK_ID, "Joystick", w_Joystick_functions, nullptr);
}

} // joystick
} // voze
