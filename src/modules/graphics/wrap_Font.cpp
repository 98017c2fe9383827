/*
 * Exposes font objects to Lua and supplies the argument readers for fonts, coloured text and
 * transforms that the graphics module table shares. Each wrapper takes the font from argument 1,
 * reads and checks the remaining arguments, calls the font and pushes the results, returning how
 * many it pushed. Calls that may throw run inside luax_catchexcept, which turns a C++ exception
 * into a Lua error. luaopen_font registers the wrappers as the methods of the type.
 */
#include "modules/graphics/wrap_Font.h"
#include "modules/graphics/wrap_Graphics.h"
#include "modules/font/wrap_Font.h"

#include <algorithm>
#include <cmath>

namespace voze
{
namespace graphics
{

using opengl::Font;

opengl::Font *luax_checkfont(lua_State *L, int idx)
{
	return luax_checktype<Font>(L, idx, GRAPHICS_FONT_ID);
}

namespace
{

// Colour components are whole numbers 0 to 255 (NaN reads as 0).
uint8_t colorByte(lua_Number n)
{
	// Written as a negated test because comparisons with NaN are false: NaN leaves here instead of
	// reaching the cast below, where converting it would be undefined.
	if (!(n > 0))
		return 0;
	if (n >= 255)
		return 255;
	// The cast drops the fraction, so 127.9 gives 127.
	return (uint8_t) n;
}

} // anonymous namespace

void luax_checkcoloredstring(lua_State *L, int idx, std::vector<Font::ColoredString> &strings)
{
	// One entry is reused for the whole table, so its colour stays in force until the next colour
	// table. For {"a", {255, 0, 0}, "b", "c"} this yields a white "a" and then a red "b" and a red
	// "c".
	Font::ColoredString cs;
	cs.color.r = cs.color.g = cs.color.b = cs.color.a = 255;

	if (lua_istable(L, idx))
	{
		int len = (int) luax_objlen(L, idx);
		for (int i = 1; i <= len; i++)
		{
			lua_rawgeti(L, idx, i);
			if (lua_istable(L, -1))
			{
				// The components are gathered here first and the colour is replaced in one go once
				// all four have been read.
				uint8_t c[4];
				for (int j = 1; j <= 4; j++)
				{
					lua_rawgeti(L, -1, j);
					// The component sits inside the text argument, so the
					// error names that argument and where in it.
					if (j == 4 && lua_isnoneornil(L, -1))
						c[3] = 255;
					else if (lua_isnumber(L, -1))
						c[j - 1] = colorByte(lua_tonumber(L, -1));
					else
					{
						const char *msg = lua_pushfstring(L, "number expected for colour component %d of entry %d, got %s",
						                                  j, i, luaL_typename(L, -1));
						luaL_argerror(L, idx, msg);
					}
					lua_pop(L, 1);
				}
				cs.color.r = c[0];
				cs.color.g = c[1];
				cs.color.b = c[2];
				cs.color.a = c[3];
			}
			else
			{
				cs.str = luax_checkstring(L, -1);
				strings.push_back(cs);
			}
			lua_pop(L, 1);
		}
	}
	else
	{
		cs.str = luax_checkstring(L, idx);
		strings.push_back(cs);
	}
}

void luax_checktransform(lua_State *L, int idx, float out[9], int first)
{
	static const float defaults[9] = { 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
	// Arguments past the top are absent: most calls give only x and y, so
	// those take their defaults without asking Lua.
	int top = lua_gettop(L);
	for (int i = 0; i < 9; i++)
	{
		// sy falls back to the sx read one step earlier, so the loop has to run upwards. With idx
		// 2 and the arguments ("a", 10, 20, 0, 3), top is 5: out[3] becomes 3 from index 5, and
		// out[4], at index 6, is past the top and takes 3 as well.
		float def = i == 4 ? out[3] : defaults[i];
		out[i] = i < first || idx + i > top ? def : (float) luax_optnumberarg(L, idx + i, def);
	}
}

int w_Font_getHeight(lua_State *L)
{
	lua_pushnumber(L, luax_checkfont(L, 1)->getHeight());
	return 1;
}

int w_Font_getWidth(lua_State *L)
{
	Font *f = luax_checkfont(L, 1);
	std::string str = luax_checkstring(L, 2);
	int width = 0;
	luax_catchexcept(L, [&]() { width = f->getWidth(str); });
	lua_pushinteger(L, width);
	return 1;
}

int w_Font_getWrap(lua_State *L)
{
	Font *f = luax_checkfont(L, 1);
	std::vector<Font::ColoredString> text;
	luax_checkcoloredstring(L, 2, text);
	float wrap = (float) luaL_checknumber(L, 3);

	std::vector<std::string> lines;
	std::vector<int> widths;
	luax_catchexcept(L, [&]() { f->getWrap(text, wrap, lines, &widths); });

	// Starting from 0 gives a width of 0 when the text produces no lines.
	int maxwidth = 0;
	for (int w : widths)
		maxwidth = std::max(maxwidth, w);

	lua_pushinteger(L, maxwidth);
	lua_createtable(L, (int) lines.size(), 0);
	for (size_t i = 0; i < lines.size(); i++)
	{
		luax_pushstring(L, lines[i]);
		lua_rawseti(L, -2, (int) i + 1);
	}
	return 2;
}

int w_Font_setLineHeight(lua_State *L)
{
	Font *f = luax_checkfont(L, 1);
	f->setLineHeight((float) luaL_checknumber(L, 2));
	return 0;
}

int w_Font_getLineHeight(lua_State *L)
{
	lua_pushnumber(L, luax_checkfont(L, 1)->getLineHeight());
	return 1;
}

int w_Font_setFilter(lua_State *L)
{
	Font *f = luax_checkfont(L, 1);
	// Starts from the font's current filter, so fields not set below, such as the mipmap mode,
	// keep their values. Anisotropy is different: it goes back to 1 when argument 4 is left out.
	Texture::Filter filter = f->getFilter();

	const char *minstr = luaL_checkstring(L, 2);
	// With one name given, it serves for both minification and magnification.
	const char *magstr = luaL_optstring(L, 3, minstr);
	if (!Texture::getConstant(minstr, filter.min))
		return luaL_error(L, "Invalid filter mode: %s", minstr);
	if (!Texture::getConstant(magstr, filter.mag))
		return luaL_error(L, "Invalid filter mode: %s", magstr);
	filter.anisotropy = (float) luaL_optnumber(L, 4, 1.0);

	luax_catchexcept(L, [&]() { f->setFilter(filter); });
	return 0;
}

int w_Font_getFilter(lua_State *L)
{
	const Texture::Filter &filter = luax_checkfont(L, 1)->getFilter();
	const char *minstr = nullptr;
	const char *magstr = nullptr;
	Texture::getConstant(filter.min, minstr);
	Texture::getConstant(filter.mag, magstr);
	lua_pushstring(L, minstr);
	lua_pushstring(L, magstr);
	lua_pushnumber(L, filter.anisotropy);
	return 3;
}

int w_Font_getAscent(lua_State *L)
{
	lua_pushnumber(L, luax_checkfont(L, 1)->getAscent());
	return 1;
}

int w_Font_getDescent(lua_State *L)
{
	lua_pushnumber(L, luax_checkfont(L, 1)->getDescent());
	return 1;
}

int w_Font_getBaseline(lua_State *L)
{
	lua_pushnumber(L, luax_checkfont(L, 1)->getBaseline());
	return 1;
}

int w_Font_hasGlyphs(lua_State *L)
{
	Font *f = luax_checkfont(L, 1);
	// Argument 1 is the font itself, so the candidates are the arguments from 2 to count + 1.
	int count = lua_gettop(L) - 1;
	if (count < 1)
		return luax_assert_argc(L, 2);

	bool hasglyph = true;
	luax_catchexcept(L, [&]() {
		// The search ends at the first missing glyph, so arguments after that one are not
		// examined, nor checked for their type.
		for (int i = 2; i < count + 2 && hasglyph; i++)
		{
			if (lua_type(L, i) == LUA_TSTRING)
				hasglyph = f->hasGlyphs(luax_tostring(L, i));
			else
				hasglyph = f->hasGlyph(font::luax_checkcodepoint(L, i));
		}
	});

	luax_pushboolean(L, hasglyph);
	return 1;
}

int w_Font_setFallbacks(lua_State *L)
{
	Font *f = luax_checkfont(L, 1);
	std::vector<Font *> fallbacks;
	// Calling it with the font alone builds an empty list and passes that on.
	for (int i = 2; i <= lua_gettop(L); i++)
		fallbacks.push_back(luax_checkfont(L, i));

	luax_catchexcept(L, [&]() { f->setFallbacks(fallbacks); });
	return 0;
}

namespace
{

const luaL_Reg functions[] = {
	{ "getHeight", w_Font_getHeight },
	{ "getWidth", w_Font_getWidth },
	{ "getWrap", w_Font_getWrap },
	{ "setLineHeight", w_Font_setLineHeight },
	{ "getLineHeight", w_Font_getLineHeight },
	{ "setFilter", w_Font_setFilter },
	{ "getFilter", w_Font_getFilter },
	{ "getAscent", w_Font_getAscent },
	{ "getDescent", w_Font_getDescent },
	{ "getBaseline", w_Font_getBaseline },
	{ "hasGlyphs", w_Font_hasGlyphs },
	{ "setFallbacks", w_Font_setFallbacks },
	{ nullptr, nullptr }
};

} // anonymous namespace

int luaopen_font(lua_State *L)
{
	return luax_register_type(L, GRAPHICS_FONT_ID, "Font", functions, nullptr);
}

} // graphics
} // voze
