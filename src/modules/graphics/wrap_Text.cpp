/*
 * Exposes Text objects to Lua: replacing or appending coloured strings, optionally wrapped and
 * aligned, changing the font and measuring entries. Each method first checks the object at index
 * 1, then reads its other arguments, and only then calls into the Text. Calls that change the Text
 * run inside luax_catchexcept, so a C++ exception reaches the script as a Lua error. Entry indices
 * count from 1 in Lua and from 0 in C++, and the conversion happens here.
 */
#include "modules/graphics/wrap_Font.h"
#include "modules/graphics/opengl/Text.h"

namespace voze
{
namespace graphics
{

using opengl::Font;
using opengl::Text;

namespace
{

Text *luax_checktext(lua_State *L, int idx)
{
	return luax_checktype<Text>(L, idx, GRAPHICS_TEXT_ID);
}

// An absent or unknown mode raises a Lua error, so the ALIGN_LEFT initialiser never serves as a
// default for the script.
Font::AlignMode checkAlign(lua_State *L, int idx)
{
	const char *str = luaL_checkstring(L, idx);
	Font::AlignMode align = Font::ALIGN_LEFT;
	if (!Font::getConstant(str, align))
		luaL_error(L, "Invalid align mode: %s", str);
	return align;
}

// An entry index from Lua (from 1); absent means the last entry (-1).
int optIndex(lua_State *L, int idx)
{
	if (lua_isnoneornil(L, idx))
		return -1;
	lua_Number n = luaL_checknumber(L, idx) - 1;
	// Index 0 becomes -1 by the subtraction and would pass for "last entry"; this test turns it
	// into -2 instead. Written as a negated range, it also catches NaN, and it keeps the cast
	// below within int: 1 gives 0, 2147483648 gives -2.
	if (!(n >= 0 && n < 2147483647.0))
		return -2; // no such entry
	return (int) n;
}

} // anonymous namespace

int w_Text_set(lua_State *L)
{
	Text *t = luax_checktext(L, 1);

	// No text, or nil, empties the object, and the other arguments are not looked at.
	if (lua_isnoneornil(L, 2))
	{
		luax_catchexcept(L, [&]() { t->set({}); });
		return 0;
	}

	std::vector<Font::ColoredString> text;
	luax_checkcoloredstring(L, 2, text);

	// A wrap limit switches to formatted text, and then the align mode at index 4 is required as
	// well.
	if (lua_isnoneornil(L, 3))
		luax_catchexcept(L, [&]() { t->set(text); });
	else
	{
		float wrap = (float) luaL_checknumber(L, 3);
		Font::AlignMode align = checkAlign(L, 4);
		luax_catchexcept(L, [&]() { t->set(text, wrap, align); });
	}
	return 0;
}

// Unlike set, this demands the wrap limit and align mode before looking at the text, so they must
// be valid even when nil text is given to empty the object.
int w_Text_setf(lua_State *L)
{
	Text *t = luax_checktext(L, 1);
	float wrap = (float) luaL_checknumber(L, 3);
	Font::AlignMode align = checkAlign(L, 4);

	if (lua_isnoneornil(L, 2))
	{
		luax_catchexcept(L, [&]() { t->set({}); });
		return 0;
	}

	std::vector<Font::ColoredString> text;
	luax_checkcoloredstring(L, 2, text);
	luax_catchexcept(L, [&]() { t->set(text, wrap, align); });
	return 0;
}

// Appends the string with a transform read from index 3 on and returns its 1-based entry index,
// which getWidth and getHeight accept.
int w_Text_add(lua_State *L)
{
	Text *t = luax_checktext(L, 1);
	std::vector<Font::ColoredString> text;
	luax_checkcoloredstring(L, 2, text);
	float m[9];
	luax_checktransform(L, 3, m);

	int index = 0;
	luax_catchexcept(L, [&]() { index = t->add(text, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]); });
	lua_pushinteger(L, index + 1);
	return 1;
}

// As add, but the wrap limit and align mode take indices 3 and 4, so the transform starts at 5.
int w_Text_addf(lua_State *L)
{
	Text *t = luax_checktext(L, 1);
	std::vector<Font::ColoredString> text;
	luax_checkcoloredstring(L, 2, text);
	float wrap = (float) luaL_checknumber(L, 3);
	Font::AlignMode align = checkAlign(L, 4);
	float m[9];
	luax_checktransform(L, 5, m);

	int index = 0;
	luax_catchexcept(L, [&]() { index = t->addf(text, wrap, align, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]); });
	lua_pushinteger(L, index + 1);
	return 1;
}

int w_Text_clear(lua_State *L)
{
	Text *t = luax_checktext(L, 1);
	luax_catchexcept(L, [&]() { t->clear(); });
	return 0;
}

int w_Text_setFont(lua_State *L)
{
	Text *t = luax_checktext(L, 1);
	Font *f = luax_checkfont(L, 2);
	luax_catchexcept(L, [&]() { t->setFont(f); });
	return 0;
}

int w_Text_getFont(lua_State *L)
{
	luax_pushtype(L, GRAPHICS_FONT_ID, luax_checktext(L, 1)->getFont());
	return 1;
}

int w_Text_getWidth(lua_State *L)
{
	Text *t = luax_checktext(L, 1);
	int index = optIndex(L, 2);
	// An index that can't name an entry measures 0 rather than raising an error; -1, the last
	// entry, is passed on to the Text.
	lua_pushinteger(L, index == -2 ? 0 : t->getWidth(index));
	return 1;
}

int w_Text_getHeight(lua_State *L)
{
	Text *t = luax_checktext(L, 1);
	int index = optIndex(L, 2);
	lua_pushinteger(L, index == -2 ? 0 : t->getHeight(index));
	return 1;
}

int w_Text_getDimensions(lua_State *L)
{
	Text *t = luax_checktext(L, 1);
	int index = optIndex(L, 2);
	lua_pushinteger(L, index == -2 ? 0 : t->getWidth(index));
	lua_pushinteger(L, index == -2 ? 0 : t->getHeight(index));
	return 2;
}

namespace
{

const luaL_Reg functions[] = {
	{ "set", w_Text_set },
	{ "setf", w_Text_setf },
	{ "add", w_Text_add },
	{ "addf", w_Text_addf },
	{ "clear", w_Text_clear },
	{ "setFont", w_Text_setFont },
	{ "getFont", w_Text_getFont },
	{ "getWidth", w_Text_getWidth },
	{ "getHeight", w_Text_getHeight },
	{ "getDimensions", w_Text_getDimensions },
	{ nullptr, nullptr }
};

} // anonymous namespace

// Stands outside the anonymous namespace so that other source files can link to it.
int luaopen_text(lua_State *L)
{
	return luax_register_type(L, GRAPHICS_TEXT_ID, "Text", functions, nullptr);
}

} // graphics
} // voze
