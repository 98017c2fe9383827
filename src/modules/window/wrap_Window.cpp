/*
 * Exposes the window module to Lua. luaopen_voze_window creates the sdl::Window and registers the
 * functions table; a w_ function then reads its arguments from the Lua stack, calls the shared
 * instance and returns the number of results it pushed. Displays count from 1 in scripts and from
 * 0 in Window, so the wrappers shift them. Settings travel as a Lua table keyed by Window's
 * constant names: readWindowSettings turns it into a WindowSettings and w_getMode does the
 * reverse.
 */
#include "modules/window/sdl/Window.h"
#include "common/runtime.h"

#include "modules/image/ImageData.h"

#include <cmath>

namespace voze
{
namespace window
{

// Looked up by module id at each use. The w_ functions call through the result directly, so they
// count on luaopen_voze_window having created the module first.
#define instance() (Module::getInstance<Window>(Module::M_WINDOW))

namespace
{

// Stays null when getConstant finds no name. The result is used as a key for lua_getfield and
// lua_setfield, which need a real string, so each setting used here must have a name.
const char *settingName(Window::Setting setting)
{
	const char *name = nullptr;
	Window::getConstant(setting, name);
	return name;
}

// Checks all keys first, then reads the fields. Flags, sizes, msaa and display keep the value
// already in settings when their field is missing. idx must be absolute, such as 3, because the
// pushes made here would shift what a negative index refers to.
int readWindowSettings(lua_State *L, int idx, WindowSettings &settings)
{
	luaL_checktype(L, idx, LUA_TTABLE);

	// Unknown keys are a mistake in the game, not something to ignore.
	lua_pushnil(L);
	while (lua_next(L, idx))
	{
		// Tested with lua_type because lua_tostring would turn a number key into a string in
		// place, which breaks the traversal by lua_next.
		if (lua_type(L, -2) != LUA_TSTRING)
			return luaL_argerror(L, idx, lua_pushfstring(L, "string expected for a setting name, got %s",
				luaL_typename(L, -2)));

		const char *key = lua_tostring(L, -2);
		Window::Setting setting;
		if (!Window::getConstant(key, setting))
			return luaL_error(L, "Invalid window setting: %s", key);

		// Drops the value but leaves the key, which lua_next needs to find the next pair.
		lua_pop(L, 1);
	}

	lua_getfield(L, idx, settingName(Window::SETTING_FULLSCREEN_TYPE));
	if (!lua_isnoneornil(L, -1))
	{
		if (lua_type(L, -1) != LUA_TSTRING)
			return luax_fielderror(L, -1, idx, settingName(Window::SETTING_FULLSCREEN_TYPE), "string");
		const char *typestr = lua_tostring(L, -1);
		if (!Window::getConstant(typestr, settings.fstype))
			return luaL_error(L, "Invalid fullscreen type: %s", typestr);
	}
	lua_pop(L, 1);

	settings.fullscreen = luax_boolflag(L, idx, settingName(Window::SETTING_FULLSCREEN), settings.fullscreen);
	settings.vsync = luax_boolflag(L, idx, settingName(Window::SETTING_VSYNC), settings.vsync);
	settings.msaa = luax_intfield(L, idx, idx, settingName(Window::SETTING_MSAA), settings.msaa);
	settings.resizable = luax_boolflag(L, idx, settingName(Window::SETTING_RESIZABLE), settings.resizable);
	settings.minwidth = luax_intfield(L, idx, idx, settingName(Window::SETTING_MIN_WIDTH), settings.minwidth);
	settings.minheight = luax_intfield(L, idx, idx, settingName(Window::SETTING_MIN_HEIGHT), settings.minheight);
	settings.borderless = luax_boolflag(L, idx, settingName(Window::SETTING_BORDERLESS), settings.borderless);
	settings.centered = luax_boolflag(L, idx, settingName(Window::SETTING_CENTERED), settings.centered);
	// Scripts count displays from 1. A missing field leaves display 0 as 0 + 1 - 1 = 0, and a
	// script's 2 becomes 1. INT_MIN + 1 is the lowest number from which 1 can be taken without
	// overflow.
	settings.display = luax_intfield(L, idx, idx, settingName(Window::SETTING_DISPLAY), settings.display + 1, INT_MIN + 1) - 1;
	settings.highdpi = luax_boolflag(L, idx, settingName(Window::SETTING_HIGHDPI), settings.highdpi);

	lua_getfield(L, idx, settingName(Window::SETTING_X));
	lua_getfield(L, idx, settingName(Window::SETTING_Y));
	// One coordinate is enough to ask for a position, and the other then becomes 0: { x = 100 }
	// gives 100, 0. With neither, useposition is cleared and x and y keep their old values.
	settings.useposition = !(lua_isnoneornil(L, -2) && lua_isnoneornil(L, -1));
	lua_pop(L, 2);
	if (settings.useposition)
	{
		settings.x = luax_intfield(L, idx, idx, settingName(Window::SETTING_X), 0);
		settings.y = luax_intfield(L, idx, idx, settingName(Window::SETTING_Y), 0);
	}

	return 0;
}

// Takes width, height and an optional settings table. Without the table a null pointer is passed,
// which lets setWindow tell missing settings from a full set.
int w_setMode(lua_State *L)
{
	int w = luax_checkint(L, 1);
	int h = luax_checkint(L, 2);

	if (lua_isnoneornil(L, 3))
	{
		luax_catchexcept(L, [&]() { luax_pushboolean(L, instance()->setWindow(w, h, nullptr)); });
		return 1;
	}

	// Starts from a fresh WindowSettings, not from the window's present state, so keys missing
	// from the table fall back to that type's initial values.
	WindowSettings settings;
	readWindowSettings(L, 3, settings);

	luax_catchexcept(L, [&]() { luax_pushboolean(L, instance()->setWindow(w, h, &settings)); });
	return 1;
}

// Returns width, height and a settings table. A table passed as the first argument is filled and
// handed back, so a script can reuse one.
int w_getMode(lua_State *L)
{
	int w, h;
	WindowSettings settings;
	instance()->getWindow(w, h, settings);
	lua_pushnumber(L, w);
	lua_pushnumber(L, h);

	// With no argument, index 1 is the width pushed just above, a number, so a new table is made.
	// Otherwise the value pushed here refers to the caller's own table.
	if (lua_istable(L, 1))
		lua_pushvalue(L, 1);
	else
		lua_newtable(L);

	const char *fstypestr = "desktop";
	Window::getConstant(settings.fstype, fstypestr);

	lua_pushstring(L, fstypestr);
	lua_setfield(L, -2, settingName(Window::SETTING_FULLSCREEN_TYPE));
	luax_pushboolean(L, settings.fullscreen);
	lua_setfield(L, -2, settingName(Window::SETTING_FULLSCREEN));
	luax_pushboolean(L, settings.vsync);
	lua_setfield(L, -2, settingName(Window::SETTING_VSYNC));
	lua_pushinteger(L, settings.msaa);
	lua_setfield(L, -2, settingName(Window::SETTING_MSAA));
	luax_pushboolean(L, settings.resizable);
	lua_setfield(L, -2, settingName(Window::SETTING_RESIZABLE));
	lua_pushinteger(L, settings.minwidth);
	lua_setfield(L, -2, settingName(Window::SETTING_MIN_WIDTH));
	lua_pushinteger(L, settings.minheight);
	lua_setfield(L, -2, settingName(Window::SETTING_MIN_HEIGHT));
	luax_pushboolean(L, settings.borderless);
	lua_setfield(L, -2, settingName(Window::SETTING_BORDERLESS));
	luax_pushboolean(L, settings.centered);
	lua_setfield(L, -2, settingName(Window::SETTING_CENTERED));
	lua_pushinteger(L, settings.display + 1);
	lua_setfield(L, -2, settingName(Window::SETTING_DISPLAY));
	luax_pushboolean(L, settings.highdpi);
	lua_setfield(L, -2, settingName(Window::SETTING_HIGHDPI));
	lua_pushnumber(L, settings.refreshrate);
	lua_setfield(L, -2, settingName(Window::SETTING_REFRESHRATE));
	lua_pushinteger(L, settings.x);
	lua_setfield(L, -2, settingName(Window::SETTING_X));
	lua_pushinteger(L, settings.y);
	lua_setfield(L, -2, settingName(Window::SETTING_Y));

	return 3;
}

int w_getDisplayCount(lua_State *L)
{
	lua_pushinteger(L, instance()->getDisplayCount());
	return 1;
}

int w_getDisplayName(lua_State *L)
{
	int index = luax_checkindex(L, 1);
	luax_catchexcept(L, [&]() { lua_pushstring(L, instance()->getDisplayName(index)); });
	return 1;
}

// Gives the window's display counted from 0, as the default where a script leaves the display out;
// x and y are dropped.
int currentDisplay()
{
	int x, y, display;
	instance()->getPosition(x, y, display);
	return display;
}

int w_getFullscreenModes(lua_State *L)
{
	int display = lua_isnoneornil(L, 1) ? currentDisplay() : luax_checkindex(L, 1);

	std::vector<std::pair<int, int>> modes = instance()->getFullscreenSizes(display);

	lua_createtable(L, (int) modes.size(), 0);
	for (size_t i = 0; i < modes.size(); i++)
	{
		lua_createtable(L, 0, 2);
		lua_pushinteger(L, modes[i].first);
		lua_setfield(L, -2, "width");
		lua_pushinteger(L, modes[i].second);
		lua_setfield(L, -2, "height");
		lua_rawseti(L, -2, (int) i + 1);
	}
	return 1;
}

// MAX_ENUM marks a missing type name. A given name either replaces it or raises an error, so the
// later test on MAX_ENUM picks the setFullscreen overload that takes no type.
int w_setFullscreen(lua_State *L)
{
	bool fullscreen = luax_toboolean(L, 1);
	FullscreenType fstype = FullscreenType::MAX_ENUM;

	const char *typestr = lua_isnoneornil(L, 2) ? nullptr : luaL_checkstring(L, 2);
	if (typestr && !Window::getConstant(typestr, fstype))
		return luaL_error(L, "Invalid fullscreen type: %s", typestr);

	bool success = false;
	luax_catchexcept(L, [&]() {
		if (fstype == FullscreenType::MAX_ENUM)
			success = instance()->setFullscreen(fullscreen);
		else
			success = instance()->setFullscreen(fullscreen, fstype);
	});

	luax_pushboolean(L, success);
	return 1;
}

// Returns the flag and the type's name. A type without a name is an error here, which also keeps
// an unset typestr from being pushed.
int w_getFullscreen(lua_State *L)
{
	int w, h;
	WindowSettings settings;
	instance()->getWindow(w, h, settings);

	const char *typestr;
	if (!Window::getConstant(settings.fstype, typestr))
		return luaL_error(L, "Unknown fullscreen type.");

	luax_pushboolean(L, settings.fullscreen);
	lua_pushstring(L, typestr);
	return 2;
}

int w_isOpen(lua_State *L)
{
	luax_pushboolean(L, instance()->isOpen());
	return 1;
}

int w_close(lua_State *L)
{
	luax_catchexcept(L, [&]() { instance()->close(); });
	return 0;
}

int w_getDesktopDimensions(lua_State *L)
{
	int width = 0, height = 0;
	int display = lua_isnoneornil(L, 1) ? currentDisplay() : luax_checkindex(L, 1);
	instance()->getDesktopDimensions(display, width, height);
	lua_pushinteger(L, width);
	lua_pushinteger(L, height);
	return 2;
}

int w_setPosition(lua_State *L)
{
	int x = luax_checkint(L, 1);
	int y = luax_checkint(L, 2);
	int display = lua_isnoneornil(L, 3) ? currentDisplay() : luax_checkindex(L, 3);
	instance()->setPosition(x, y, display);
	return 0;
}

int w_getPosition(lua_State *L)
{
	int x = 0, y = 0, display = 0;
	instance()->getPosition(x, y, display);
	lua_pushinteger(L, x);
	lua_pushinteger(L, y);
	lua_pushinteger(L, display + 1);
	return 3;
}

int w_setIcon(lua_State *L)
{
	image::ImageData *i = luax_checktype<image::ImageData>(L, 1, IMAGE_IMAGE_DATA_ID);
	bool success = false;
	luax_catchexcept(L, [&]() { success = instance()->setIcon(i); });
	luax_pushboolean(L, success);
	return 1;
}

int w_getIcon(lua_State *L)
{
	image::ImageData *i = instance()->getIcon();
	luax_pushtype(L, IMAGE_IMAGE_DATA_ID, i);
	return 1;
}

int w_setDisplaySleepEnabled(lua_State *L)
{
	instance()->setDisplaySleepEnabled(luax_toboolean(L, 1));
	return 0;
}

int w_isDisplaySleepEnabled(lua_State *L)
{
	luax_pushboolean(L, instance()->isDisplaySleepEnabled());
	return 1;
}

int w_setTitle(lua_State *L)
{
	std::string title = luax_checkstring(L, 1);
	instance()->setWindowTitle(title);
	return 0;
}

int w_getTitle(lua_State *L)
{
	luax_pushstring(L, instance()->getWindowTitle());
	return 1;
}

int w_hasFocus(lua_State *L)
{
	luax_pushboolean(L, instance()->hasFocus());
	return 1;
}

int w_hasMouseFocus(lua_State *L)
{
	luax_pushboolean(L, instance()->hasMouseFocus());
	return 1;
}

int w_isVisible(lua_State *L)
{
	luax_pushboolean(L, instance()->isVisible());
	return 1;
}

int w_getPixelScale(lua_State *L)
{
	lua_pushnumber(L, instance()->getPixelScale());
	return 1;
}

// One number gives one result, two are converted as a pair and give two. w_fromPixels mirrors this
// in the other direction.
int w_toPixels(lua_State *L)
{
	double wx = luaL_checknumber(L, 1);
	if (lua_isnoneornil(L, 2))
	{
		lua_pushnumber(L, instance()->toPixels(wx));
		return 1;
	}

	double wy = luaL_checknumber(L, 2);
	double px = 0.0, py = 0.0;
	instance()->toPixels(wx, wy, px, py);
	lua_pushnumber(L, px);
	lua_pushnumber(L, py);
	return 2;
}

int w_fromPixels(lua_State *L)
{
	double px = luaL_checknumber(L, 1);
	if (lua_isnoneornil(L, 2))
	{
		lua_pushnumber(L, instance()->fromPixels(px));
		return 1;
	}

	double py = luaL_checknumber(L, 2);
	double wx = 0.0, wy = 0.0;
	instance()->fromPixels(px, py, wx, wy);
	lua_pushnumber(L, wx);
	lua_pushnumber(L, wy);
	return 2;
}

int w_minimize(lua_State *L)
{
	instance()->minimize();
	return 0;
}

int w_maximize(lua_State *L)
{
	instance()->maximize();
	return 0;
}

int w_isMaximized(lua_State *L)
{
	luax_pushboolean(L, instance()->isMaximized());
	return 1;
}

// Has two forms, told apart by the third argument. With a table of buttons there, type and attach
// flag are arguments 4 and 5 and the result is the number from showMessageBox. Otherwise they are
// arguments 3 and 4 and the result is a success flag. A missing type means MESSAGEBOX_INFO.
int w_showMessageBox(lua_State *L)
{
	Window::MessageBoxData data;
	data.type = Window::MESSAGEBOX_INFO;

	data.title = luax_checkstring(L, 1);
	data.message = luax_checkstring(L, 2);

	// The optional arguments move one place up with a list of buttons.
	if (lua_istable(L, 3))
	{
		size_t numbuttons = luax_objlen(L, 3);
		if (numbuttons == 0)
			return luaL_error(L, "Must have at least one messagebox button.");

		for (size_t i = 0; i < numbuttons; i++)
		{
			lua_rawgeti(L, 3, (int) i + 1);
			luax_checktypeelement(L, -1, 3, (int) i + 1, LUA_TSTRING);
			data.buttons.push_back(luax_checkstring(L, -1));
			lua_pop(L, 1);
		}

		lua_getfield(L, 3, "enterbutton");
		if (!lua_isnoneornil(L, -1))
		{
			// The lookup above only shows that the field is set; its value is read here. It counts
			// from 1, so 2 becomes index 1.
			data.enterButtonIndex = luax_intfield(L, 3, 3, "enterbutton", 0, INT_MIN + 1) - 1;
		}
		else
			data.enterButtonIndex = 0;
		lua_pop(L, 1);

		// Escape falls back to the last button and enter to the first: with three buttons that is
		// 3 - 1 = 2 and 0.
		lua_getfield(L, 3, "escapebutton");
		if (!lua_isnoneornil(L, -1))
		{
			data.escapeButtonIndex = luax_intfield(L, 3, 3, "escapebutton", 0, INT_MIN + 1) - 1;
		}
		else
			data.escapeButtonIndex = (int) data.buttons.size() - 1;
		lua_pop(L, 1);

		const char *typestr = lua_isnoneornil(L, 4) ? nullptr : luaL_checkstring(L, 4);
		if (typestr && !Window::getConstant(typestr, data.type))
			return luaL_error(L, "Invalid messagebox type: %s", typestr);

		data.attachToWindow = luax_optboolean(L, 5, true);

		int pressedbutton = 0;
		luax_catchexcept(L, [&]() { pressedbutton = instance()->showMessageBox(data); });
		lua_pushinteger(L, pressedbutton);
		return 1;
	}

	const char *typestr = lua_isnoneornil(L, 3) ? nullptr : luaL_checkstring(L, 3);
	if (typestr && !Window::getConstant(typestr, data.type))
		return luaL_error(L, "Invalid messagebox type: %s", typestr);

	data.attachToWindow = luax_optboolean(L, 4, true);

	bool success = false;
	luax_catchexcept(L, [&]() {
		success = instance()->showMessageBox(data.title, data.message, data.type, data.attachToWindow);
	});
	luax_pushboolean(L, success);
	return 1;
}

int w_requestAttention(lua_State *L)
{
	instance()->requestAttention(luax_optboolean(L, 1, false));
	return 0;
}

// Maps script names to wrappers; isOpen and isCreated share one. The null pair ends the list, so
// new entries must go before it.
const luaL_Reg functions[] = {
	{ "setMode", w_setMode },
	{ "getMode", w_getMode },
	{ "getDisplayCount", w_getDisplayCount },
	{ "getDisplayName", w_getDisplayName },
	{ "getFullscreenModes", w_getFullscreenModes },
	{ "setFullscreen", w_setFullscreen },
	{ "getFullscreen", w_getFullscreen },
	{ "isOpen", w_isOpen },
	{ "isCreated", w_isOpen },
	{ "close", w_close },
	{ "getDesktopDimensions", w_getDesktopDimensions },
	{ "setPosition", w_setPosition },
	{ "getPosition", w_getPosition },
	{ "setIcon", w_setIcon },
	{ "getIcon", w_getIcon },
	{ "setDisplaySleepEnabled", w_setDisplaySleepEnabled },
	{ "isDisplaySleepEnabled", w_isDisplaySleepEnabled },
	{ "setTitle", w_setTitle },
	{ "getTitle", w_getTitle },
	{ "hasFocus", w_hasFocus },
	{ "hasMouseFocus", w_hasMouseFocus },
	{ "isVisible", w_isVisible },
	{ "getPixelScale", w_getPixelScale },
	{ "toPixels", w_toPixels },
	{ "fromPixels", w_fromPixels },
	{ "minimize", w_minimize },
	{ "maximize", w_maximize },
	{ "isMaximized", w_isMaximized },
	{ "showMessageBox", w_showMessageBox },
	{ "requestAttention", w_requestAttention },
	{ nullptr, nullptr }
};

} // anonymous namespace

} // window
} // voze

// Lua finds this function by its plain name, hence the extern "C". The instance is made before the
// functions are registered, because they look it up through M_WINDOW.
extern "C" int luaopen_voze_window(lua_State *L)
{
	using namespace voze;
	using namespace voze::window;

	Window *inst = luax_instancemodule<Window>(L, Module::M_WINDOW, [] { return new sdl::Window(); });
	return luax_register_module(L, { inst, "window", MODULE_ID, functions, nullptr });
}
