/*
 * Lua methods of GlyphData. Each takes the object from argument 1, reads values fixed when the
 * glyph was made, and returns plain numbers or strings. Encoding the code point as text can throw,
 * so that call goes through luax_catchexcept, while the plain getters are called directly. The
 * shared Data methods are registered alongside these.
 */
#include "modules/font/wrap_Font.h"
#include "common/wrap_Data.h"

namespace voze
{
namespace font
{

GlyphData *luax_checkglyphdata(lua_State *L, int idx)
{
	return luax_checktype<GlyphData>(L, idx, FONT_GLYPH_DATA_ID);
}

int w_GlyphData_getWidth(lua_State *L)
{
	lua_pushinteger(L, luax_checkglyphdata(L, 1)->getWidth());
	return 1;
}

int w_GlyphData_getHeight(lua_State *L)
{
	lua_pushinteger(L, luax_checkglyphdata(L, 1)->getHeight());
	return 1;
}

// A code point missing from an image font reports width 0 with the strip's full height.
int w_GlyphData_getDimensions(lua_State *L)
{
	GlyphData *g = luax_checkglyphdata(L, 1);
	lua_pushinteger(L, g->getWidth());
	lua_pushinteger(L, g->getHeight());
	return 2;
}

int w_GlyphData_getGlyph(lua_State *L)
{
	// A lua_Number, a double by default, holds each 32-bit value exactly; lua_Integer can be 32
	// bits wide and would turn 0xFFFFFFFF negative.
	lua_pushnumber(L, (lua_Number) luax_checkglyphdata(L, 1)->getGlyph());
	return 1;
}

int w_GlyphData_getGlyphString(lua_State *L)
{
	GlyphData *g = luax_checkglyphdata(L, 1);
	std::string s;
	luax_catchexcept(L, [&]() { s = g->getGlyphString(); });
	luax_pushstring(L, s);
	return 1;
}

int w_GlyphData_getAdvance(lua_State *L)
{
	// For glyphs of an image font this includes the extra spacing, so it can differ from the
	// width.
	lua_pushinteger(L, luax_checkglyphdata(L, 1)->getAdvance());
	return 1;
}

int w_GlyphData_getBearing(lua_State *L)
{
	// Both bearings are 0 for glyphs of an image font.
	GlyphData *g = luax_checkglyphdata(L, 1);
	lua_pushinteger(L, g->getBearingX());
	lua_pushinteger(L, g->getBearingY());
	return 2;
}

int w_GlyphData_getBoundingBox(lua_State *L)
{
	GlyphData *g = luax_checkglyphdata(L, 1);
	int minx = g->getMinX();
	int miny = g->getMinY();
	lua_pushinteger(L, minx);
	lua_pushinteger(L, miny);
	lua_pushinteger(L, g->getMaxX() - minx);
	lua_pushinteger(L, g->getMaxY() - miny);
	return 4;
}

int w_GlyphData_getFormat(lua_State *L)
{
	const char *str = nullptr;
	if (!GlyphData::getConstant(luax_checkglyphdata(L, 1)->getFormat(), str))
		return luaL_error(L, "unknown GlyphData format.");
	lua_pushstring(L, str);
	return 1;
}

namespace
{

const luaL_Reg functions[] = {
	{ "getWidth", w_GlyphData_getWidth },
	{ "getHeight", w_GlyphData_getHeight },
	{ "getDimensions", w_GlyphData_getDimensions },
	{ "getGlyph", w_GlyphData_getGlyph },
	{ "getGlyphString", w_GlyphData_getGlyphString },
	{ "getAdvance", w_GlyphData_getAdvance },
	{ "getBearing", w_GlyphData_getBearing },
	{ "getBoundingBox", w_GlyphData_getBoundingBox },
	{ "getFormat", w_GlyphData_getFormat },
	{ nullptr, nullptr }
};

} // anonymous namespace

} // font
} // voze

extern "C" int luaopen_glyphdata(lua_State *L)
{
	// The method tables end with a null argument: those shared by Data objects come first, then
	// this type's own.
	return voze::luax_register_type(L, voze::FONT_GLYPH_DATA_ID, "GlyphData", voze::w_Data_functions, voze::font::functions, nullptr);
}
