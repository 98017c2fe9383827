/*
 * Gives Lua the Cursor type and its one method, getType.
 */
#include "modules/mouse/wrap_Cursor.h"

namespace voze
{
namespace mouse
{

Cursor *luax_checkcursor(lua_State *L, int idx)
{
	return luax_checktype<Cursor>(L, idx, MOUSE_CURSOR_ID);
}

// Returns "image" for an image cursor but the shape's name, such as "ibeam", for a system one; the
// word "system" is never returned.
int w_Cursor_getType(lua_State *L)
{
	Cursor *cursor = luax_checkcursor(L, 1);
	const char *name = nullptr;
	// The kind is tested first because an image cursor's system type is CURSOR_MAX_ENUM, which has
	// no name.
	bool found = cursor->getType() == Cursor::CURSORTYPE_IMAGE
		? Cursor::getConstant(Cursor::CURSORTYPE_IMAGE, name)
		: Cursor::getConstant(cursor->getSystemType(), name);
	if (!found)
		return luaL_error(L, "Unknown cursor type.");
	lua_pushstring(L, name);
	return 1;
}

static const luaL_Reg w_Cursor_functions[] = {
	{ "getType", w_Cursor_getType },
	{ nullptr, nullptr }
};

extern "C" int luaopen_cursor(lua_State *L)
{
	return luax_register_type(L, MOUSE_CURSOR_ID, "Cursor", w_Cursor_functions, nullptr);
}

} // mouse
} // voze
