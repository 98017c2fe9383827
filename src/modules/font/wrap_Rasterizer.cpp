/*
 * Lua methods of Rasterizer, working through its virtual methods on whichever font type argument 1
 * holds. The font-wide sizes are read straight off. Glyph requests can throw, in FreeType or in
 * UTF-8 decoding, so they run inside luax_catchexcept, which turns C++ exceptions into Lua errors.
 * Characters are given either as text or as code point numbers.
 */
#include "modules/font/wrap_Font.h"

namespace voze
{
namespace font
{

Rasterizer *luax_checkrasterizer(lua_State *L, int idx)
{
	return luax_checktype<Rasterizer>(L, idx, FONT_RASTERIZER_ID);
}

int w_Rasterizer_getHeight(lua_State *L)
{
	lua_pushinteger(L, luax_checkrasterizer(L, 1)->getHeight());
	return 1;
}

int w_Rasterizer_getAdvance(lua_State *L)
{
	// TrueType fonts give their largest advance; image fonts give 0, since they set only the
	// height.
	lua_pushinteger(L, luax_checkrasterizer(L, 1)->getAdvance());
	return 1;
}

int w_Rasterizer_getAscent(lua_State *L)
{
	lua_pushinteger(L, luax_checkrasterizer(L, 1)->getAscent());
	return 1;
}

int w_Rasterizer_getDescent(lua_State *L)
{
	// Normally negative for TrueType fonts, being measured upward from the baseline.
	lua_pushinteger(L, luax_checkrasterizer(L, 1)->getDescent());
	return 1;
}

int w_Rasterizer_getLineHeight(lua_State *L)
{
	// TrueType fonts add a quarter to the height; image fonts return the height itself.
	lua_pushinteger(L, luax_checkrasterizer(L, 1)->getLineHeight());
	return 1;
}

int w_Rasterizer_getGlyphData(lua_State *L)
{
	Rasterizer *r = luax_checkrasterizer(L, 1);
	GlyphData *g = nullptr;

	if (lua_type(L, 2) == LUA_TSTRING)
	{
		std::string glyph = luax_checkstring(L, 2);
		luax_catchexcept(L, [&]() { g = r->getGlyphData(glyph); });
	}
	else
	{
		uint32_t glyph = luax_checkcodepoint(L, 2);
		luax_catchexcept(L, [&]() { g = r->getGlyphData(glyph); });
	}

	luax_pushtype(L, FONT_GLYPH_DATA_ID, g);
	g->release();
	return 1;
}

int w_Rasterizer_getGlyphCount(lua_State *L)
{
	// TrueType fonts count the glyphs in the font file; image fonts count the listed code points,
	// including those the strip ran out for.
	lua_pushinteger(L, luax_checkrasterizer(L, 1)->getGlyphCount());
	return 1;
}

int w_Rasterizer_hasGlyphs(lua_State *L)
{
	Rasterizer *r = luax_checkrasterizer(L, 1);
	int count = lua_gettop(L) - 1;
	if (count < 1)
		return luax_assert_argc(L, 2);

	bool hasglyph = true;
	luax_catchexcept(L, [&]() {
		// Called with ("AB", 67), count is 2 and i takes 2 and 3. The first missing glyph ends the
		// loop, so later arguments go unread.
		for (int i = 2; i < count + 2 && hasglyph; i++)
		{
			if (lua_type(L, i) == LUA_TSTRING)
				hasglyph = r->hasGlyphs(luax_tostring(L, i));
			else
				hasglyph = r->hasGlyph(luax_checkcodepoint(L, i));
		}
	});

	luax_pushboolean(L, hasglyph);
	return 1;
}

namespace
{

const luaL_Reg functions[] = {
	{ "getHeight", w_Rasterizer_getHeight },
	{ "getAdvance", w_Rasterizer_getAdvance },
	{ "getAscent", w_Rasterizer_getAscent },
	{ "getDescent", w_Rasterizer_getDescent },
	{ "getLineHeight", w_Rasterizer_getLineHeight },
	{ "getGlyphData", w_Rasterizer_getGlyphData },
	{ "getGlyphCount", w_Rasterizer_getGlyphCount },
	{ "hasGlyphs", w_Rasterizer_hasGlyphs },
	{ nullptr, nullptr }
};

} // anonymous namespace

} // font
} // voze

extern "C" int luaopen_rasterizer(lua_State *L)
{
	return voze::luax_register_type(L, voze::FONT_RASTERIZER_ID, "Rasterizer", voze::font::functions, nullptr);
}
