#include "modules/mouse/sdl/Mouse.h"
#include "modules/mouse/wrap_Cursor.h"
#include "modules/image/ImageData.h"

#include <algorithm>
#include <vector>

namespace voze
{
namespace mouse
{

#define instance() (Module::getInstance<Mouse>(Module::M_MOUSE))

int w_newCursor(lua_State *L)
{
	// A file name, File or FileData is decoded first.
	if (lua_isstring(L, 1) || luax_istype(L, 1, FILESYSTEM_FILE_ID) || luax_istype(L, 1, FILESYSTEM_FILE_DATA_ID))
		luax_convobj(L, 1, "image", "newImageData");
	image::ImageData *data = luax_checktype<image::ImageData>(L, 1, IMAGE_IMAGE_DATA_ID);
	int hotx = luax_optint(L, 2, 0);
	int hoty = luax_optint(L, 3, 0);
	Cursor *cursor = nullptr;
	luax_catchexcept(L, [&]() { cursor = instance()->newCursor(data, hotx, hoty); });
	luax_pushtype(L, MOUSE_CURSOR_ID, cursor);
	cursor->release();
	return 1;
}

int w_getSystemCursor(lua_State *L)
{
	const char *name = luaL_checkstring(L, 1);
	Cursor::SystemCursor type;
	// Unknown names stop here, so type is set whenever it is used below.
	if (!Cursor::getConstant(name, type))
		return luaL_error(L, "Invalid system cursor type: %s", name);
	Cursor *cursor = nullptr;
	luax_catchexcept(L, [&]() { cursor = instance()->getSystemCursor(type); });
	// No release here, unlike in w_newCursor: the module's cache owns this reference, and dropping
	// it would free a cursor still in the cache.
	luax_pushtype(L, MOUSE_CURSOR_ID, cursor);
	return 1;
}

int w_setCursor(lua_State *L)
{
	// No argument or nil restores the default cursor.
	if (lua_isnoneornil(L, 1))
	{
		instance()->setCursor();
		return 0;
	}
	instance()->setCursor(luax_checkcursor(L, 1));
	return 0;
}

int w_getCursor(lua_State *L)
{
	Cursor *cursor = instance()->getCursor();
	// Null means no cursor was set, so a script sees nil while the default cursor is in use.
	if (cursor == nullptr)
		lua_pushnil(L);
	else
		luax_pushtype(L, MOUSE_CURSOR_ID, cursor);
	return 1;
}

int w_hasCursor(lua_State *L)
{
	luax_pushboolean(L, instance()->hasCursor());
	return 1;
}

int w_getX(lua_State *L)
{
	// Both coordinates are needed for the call because the mouse converts them from window units
	// to pixels as a pair; only x is returned.
	double x, y;
	instance()->getPosition(x, y);
	lua_pushnumber(L, x);
	return 1;
}

int w_getY(lua_State *L)
{
	double x, y;
	instance()->getPosition(x, y);
	lua_pushnumber(L, y);
	return 1;
}

int w_getPosition(lua_State *L)
{
	double x, y;
	instance()->getPosition(x, y);
	lua_pushnumber(L, x);
	lua_pushnumber(L, y);
	return 2;
}

// Moves the pointer along one axis, keeping the other coordinate.
static int setCoordinate(lua_State *L, bool isX)
{
	double v = luaL_checknumber(L, 1);
	double x, y;
	instance()->getPosition(x, y);
	// With the pointer at (30, 40), setX(100) moves it to (100, 40) and setY(100) to (30, 100).
	instance()->setPosition(isX ? v : x, isX ? y : v);
	return 0;
}

int w_setX(lua_State *L)
{
	return setCoordinate(L, true);
}

int w_setY(lua_State *L)
{
	return setCoordinate(L, false);
}

int w_setPosition(lua_State *L)
{
	// Both arguments are checked before the pointer moves, so a bad y leaves it where it was.
	double x = luaL_checknumber(L, 1);
	double y = luaL_checknumber(L, 2);
	instance()->setPosition(x, y);
	return 0;
}

// Button numbers as arguments or as one array. Numbers beyond int's range
// stay out of range instead of wrapping into a valid button.
static int toButton(lua_Number n)
{
	// 2.9 becomes 2, while 0.5, 5000000000 and NaN become 0, which is never down. The limit of
	// 1000 only has to fit in an int and lie above 32, the last button isDown looks at.
	return n >= 1 && n <= 1000 ? (int) n : 0;
}

int w_isDown(lua_State *L)
{
	// Room for the usual few buttons without a heap allocation; longer lists go to the vector.
	int local[8];
	std::vector<int> many;
	int *buttons = local;
	int count;
	bool table = lua_istable(L, 1);
	// A call without arguments still counts as one, so the check of argument 1 raises an error
	// instead of returning false. An empty table does count as 0 and gives false.
	count = table ? (int) luax_objlen(L, 1) : std::max(lua_gettop(L), 1);
	if (count > 8)
	{
		// The pointer is taken after the resize, which may move the storage.
		many.resize(count);
		buttons = many.data();
	}
	for (int i = 0; i < count; i++)
	{
		if (table)
		{
			lua_rawgeti(L, 1, i + 1);
			// An element that is not a number raises an error, even if an earlier button in the
			// list is down.
			buttons[i] = toButton(luaL_checknumber(L, -1));
			// Popped in each round so that a long table does not pile up values on the Lua stack.
			lua_pop(L, 1);
		}
		else
			buttons[i] = toButton(luaL_checknumber(L, i + 1));
	}
	// True as soon as one of the listed buttons is down.
	luax_pushboolean(L, instance()->isDown(buttons, count));
	return 1;
}

int w_setVisible(lua_State *L)
{
	instance()->setVisible(luax_toboolean(L, 1));
	return 0;
}

int w_isVisible(lua_State *L)
{
	luax_pushboolean(L, instance()->isVisible());
	return 1;
}

int w_setGrabbed(lua_State *L)
{
	// Returns nothing, and without a window the request has no effect; isGrabbed then reports
	// false.
	instance()->setGrabbed(luax_toboolean(L, 1));
	return 0;
}

int w_isGrabbed(lua_State *L)
{
	luax_pushboolean(L, instance()->isGrabbed());
	return 1;
}

int w_setRelativeMode(lua_State *L)
{
	// Returns whether SDL accepted the change, not the mode now in force, so switching it off
	// successfully gives true.
	luax_pushboolean(L, instance()->setRelativeMode(luax_toboolean(L, 1)));
	return 1;
}

int w_getRelativeMode(lua_State *L)
{
	luax_pushboolean(L, instance()->getRelativeMode());
	return 1;
}

// Names as scripts see them; the null pair ends the list.
static const luaL_Reg functions[] = {
	{ "newCursor", w_newCursor },
	{ "getSystemCursor", w_getSystemCursor },
	{ "setCursor", w_setCursor },
	{ "getCursor", w_getCursor },
	{ "hasCursor", w_hasCursor },
	{ "getX", w_getX },
	{ "getY", w_getY },
	{ "getPosition", w_getPosition },
	{ "setX", w_setX },
	{ "setY", w_setY },
	{ "setPosition", w_setPosition },
	{ "isDown", w_isDown },
	{ "setVisible", w_setVisible },
	{ "isVisible", w_isVisible },
	{ "setGrabbed", w_setGrabbed },
	{ "isGrabbed", w_isGrabbed },
	{ "setRelativeMode", w_setRelativeMode },
	{ "getRelativeMode", w_getRelativeMode },
	{ nullptr, nullptr }
};

static const lua_CFunction types[] = {
	luaopen_cursor,
	nullptr
};

extern "C" int luaopen_voze_mouse(lua_State *L)
{
	// The only place in this binding that names the SDL class; the wrappers go through the Mouse
	// interface.
	Mouse *inst = luax_instancemodule<Mouse>(L, Module::M_MOUSE, [] { return new sdl::Mouse(); });
	return luax_register_module(L, { inst, "mouse", MODULE_ID, functions, types });
}

} // mouse
} // voze
