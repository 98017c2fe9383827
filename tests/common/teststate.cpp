/*
 * Builds the Lua state used by the binding tests, with the standard libraries, the voze table and
 * several engine types under their real ids.
 */
#include "testobjects.h"
#include "voze/voze.h"
#include "common/wrap_Data.h"

namespace vozetest
{

using namespace voze;

static int w_Counted_getValue(lua_State *L)
{
	// The cast relies on the id, so only Counted objects may be pushed as Font.
	Counted *c = luax_checktype<Counted>(L, 1, GRAPHICS_FONT_ID);
	lua_pushinteger(L, c->value);
	return 1;
}

static const luaL_Reg countedFunctions[] = {
	{ "getValue", w_Counted_getValue },
	{ nullptr, nullptr },
};

lua_State *newTestState()
{
	lua_State *L = luaL_newstate();
	luaL_openlibs(L);
	// Preloading has to come first, or require would not find the module.
	luax_preload(L, luaopen_voze, "voze");
	luax_require(L, "voze");
	lua_pop(L, 1);
	// Stand-ins named like the real types so ancestry and messages read as in a game.
	luax_register_type(L, FILESYSTEM_FILE_DATA_ID, "FileData", w_Data_functions, nullptr);
	luax_register_type(L, GRAPHICS_FONT_ID, "Font", countedFunctions, nullptr);
	luax_register_type(L, GRAPHICS_IMAGE_ID, "Image", nullptr);
	luax_register_type(L, GRAPHICS_CANVAS_ID, "Canvas", nullptr);
	luax_register_type(L, GRAPHICS_TEXTURE_ID, "Texture", nullptr);
	luax_register_type(L, GRAPHICS_DRAWABLE_ID, "Drawable", nullptr);
	return L;
}

} // vozetest
