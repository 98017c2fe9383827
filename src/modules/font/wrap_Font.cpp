// The voze.font module table.

#include "modules/font/wrap_Font.h"
#include "modules/font/Font.h"
#include "modules/filesystem/wrap_Filesystem.h"

#include <climits>
#include <cmath>

namespace voze
{
namespace font
{

// luaopen_voze_font obtains the instance before it registers the functions that use this lookup.
#define instance() (Module::getInstance<Font>(Module::M_FONT))

int luax_optint(lua_State *L, int idx, int def)
{
	double d = luaL_optnumber(L, idx, def);
	// NaN is the one value unequal to itself.
	if (!(d == d))
		return 0;
	// A size of 1e10 becomes INT_MAX here and then fails the rasterizer's size check. In-range
	// values are cut toward zero by the final cast, 12.9 to 12.
	if (d >= (double) INT_MAX)
		return INT_MAX;
	if (d <= (double) INT_MIN)
		return INT_MIN;
	return (int) d;
}

uint32_t luax_checkcodepoint(lua_State *L, int idx)
{
	double d = luaL_checknumber(L, idx);
	// Outside the 32-bit range (or NaN): a code point no font has.
	if (!(d >= 0.0 && d < 4294967296.0))
		return 0xFFFFFFFFu;
	// The fraction is dropped, so 65.9 gives 65.
	return (uint32_t) d;
}

namespace
{

// Raises directly, so call it only while no reference is held; w_newTrueTypeRasterizer parses the
// mode itself once it owns data.
Font::Hinting checkHinting(lua_State *L, int idx)
{
	Font::Hinting hinting = freetype::TrueTypeRasterizer::HINTING_NORMAL;
	if (!lua_isnoneornil(L, idx))
	{
		const char *str = luaL_checkstring(L, idx);
		if (!freetype::TrueTypeRasterizer::getConstant(str, hinting))
			luaL_error(L, "Invalid TrueType font hinting mode: %s", str);
	}
	return hinting;
}

int pushRasterizer(lua_State *L, Rasterizer *r)
{
	// The push comes first: giving up the factory's reference beforehand could destroy the object
	// before Lua holds it.
	luax_pushtype(L, FONT_RASTERIZER_ID, r);
	r->release();
	return 1;
}

// The ImageData at idx, converting anything voze.image.newImageData accepts
// in place.
image::ImageData *checkImageData(lua_State *L, int idx)
{
	if (!luax_istype(L, idx, IMAGE_IMAGE_DATA_ID))
		luax_convobj(L, idx, "image", "newImageData");
	return luax_checktype<image::ImageData>(L, idx, IMAGE_IMAGE_DATA_ID);
}

} // anonymous namespace

int w_newTrueTypeRasterizer(lua_State *L)
{
	Rasterizer *r = nullptr;

	// A number, or no argument at all, selects the built-in font. The strict type test means a
	// string such as "12" goes on to luax_getfiledata instead of being read as a size.
	if (lua_type(L, 1) == LUA_TNUMBER || lua_isnone(L, 1))
	{
		int size = luax_optint(L, 1, 12);
		Font::Hinting hinting = checkHinting(L, 2);
		luax_catchexcept(L, [&]() { r = instance()->newTrueTypeRasterizer(size, hinting); });
		return pushRasterizer(L, r);
	}

	Data *data = nullptr;
	// Either branch ends with one reference owned here, which each path below has to release.
	if (luax_istype(L, 1, DATA_ID))
	{
		data = luax_checktype<Data>(L, 1, DATA_ID);
		data->retain();
	}
	else
		data = filesystem::luax_getfiledata(L, 1);

	int size = 12;
	Font::Hinting hinting = freetype::TrueTypeRasterizer::HINTING_NORMAL;
	// Argument errors must not leak the data's reference.
	if (!lua_isnoneornil(L, 2) && lua_type(L, 2) != LUA_TNUMBER)
	{
		data->release();
		return luax_typerror(L, 2, "number");
	}
	// Cannot raise, because the type was checked above.
	size = luax_optint(L, 2, 12);
	if (!lua_isnoneornil(L, 3))
	{
		// lua_tostring returns null for a wrong type where luaL_checkstring would raise, which
		// leaves the chance to release the data first.
		const char *str = lua_tostring(L, 3);
		if (str == nullptr || !freetype::TrueTypeRasterizer::getConstant(str, hinting))
		{
			data->release();
			if (str == nullptr)
				return luax_typerror(L, 3, "string");
			return luaL_error(L, "Invalid TrueType font hinting mode: %s", str);
		}
	}

	// The last lambda gives up this function's reference; the rasterizer keeps its own to the
	// data.
	luax_catchexcept(L,
		[&]() { r = instance()->newTrueTypeRasterizer(data, size, hinting); },
		[&](bool) { data->release(); });
	return pushRasterizer(L, r);
}

int w_newBMFontRasterizer(lua_State *L)
{
	std::vector<image::ImageData *> images;

	// The images first: converting them may raise, and nothing is owned yet.
	if (lua_istable(L, 2))
	{
		int n = (int) luax_objlen(L, 2);
		for (int i = 1; i <= n; i++)
		{
			lua_rawgeti(L, 2, i);
			images.push_back(checkImageData(L, lua_gettop(L)));
			// Stays on the stack, referenced, until the rasterizer holds it.
		}
	}
	else
	{
		// Conversions replace the arguments in place, so the top stays fixed. With only the font
		// given, the image list is empty.
		int top = lua_gettop(L);
		for (int i = 2; i <= top; i++)
			images.push_back(checkImageData(L, i));
	}

	// This reference is owned, so nothing that may raise stands between it and the guarded call
	// that releases it.
	filesystem::FileData *d = filesystem::luax_getfiledata(L, 1);
	Rasterizer *r = nullptr;
	luax_catchexcept(L,
		[&]() { r = instance()->newBMFontRasterizer(d, images); },
		[&](bool) { d->release(); });
	return pushRasterizer(L, r);
}

int w_newImageRasterizer(lua_State *L)
{
	// Not retained, since argument 1 stays on the stack and keeps it alive during the call.
	image::ImageData *d = checkImageData(L, 1);
	std::string glyphs = luax_checkstring(L, 2);
	int extraspacing = luax_optint(L, 3, 0);

	Rasterizer *r = nullptr;
	luax_catchexcept(L, [&]() { r = instance()->newImageRasterizer(d, glyphs, extraspacing); });
	return pushRasterizer(L, r);
}

int w_newRasterizer(lua_State *L)
{
	// The order of the tests decides: a number in either of the first two places means TrueType,
	// any other second argument means BMFont, and a lone file is left to the module to identify.
	// So (file, 20) is TrueType and (file, image) is BMFont.
	if (lua_type(L, 1) == LUA_TNUMBER || lua_isnone(L, 1) || lua_type(L, 2) == LUA_TNUMBER)
		return w_newTrueTypeRasterizer(L);
	if (!lua_isnoneornil(L, 2))
		return w_newBMFontRasterizer(L);

	filesystem::FileData *d = filesystem::luax_getfiledata(L, 1);
	Rasterizer *r = nullptr;
	luax_catchexcept(L,
		[&]() { r = instance()->newRasterizer(d); },
		[&](bool) { d->release(); });
	return pushRasterizer(L, r);
}

int w_newGlyphData(lua_State *L)
{
	Rasterizer *r = luax_checkrasterizer(L, 1);
	GlyphData *g = nullptr;

	// The string "5" asks for the character 5, the number 5 for code point 5; lua_isstring would
	// accept both.
	if (lua_type(L, 2) == LUA_TSTRING)
	{
		std::string glyph = luax_checkstring(L, 2);
		luax_catchexcept(L, [&]() { g = instance()->newGlyphData(r, glyph); });
	}
	else
	{
		uint32_t glyph = luax_checkcodepoint(L, 2);
		luax_catchexcept(L, [&]() { g = instance()->newGlyphData(r, glyph); });
	}

	luax_pushtype(L, FONT_GLYPH_DATA_ID, g);
	g->release();
	return 1;
}

namespace
{

const luaL_Reg functions[] = {
	{ "newRasterizer", w_newRasterizer },
	{ "newTrueTypeRasterizer", w_newTrueTypeRasterizer },
	{ "newBMFontRasterizer", w_newBMFontRasterizer },
	{ "newImageRasterizer", w_newImageRasterizer },
	{ "newGlyphData", w_newGlyphData },
	{ nullptr, nullptr }
};

const lua_CFunction types[] = {
	luaopen_glyphdata,
	luaopen_rasterizer,
	nullptr
};

} // anonymous namespace

} // font
} // voze

extern "C" int luaopen_voze_font(lua_State *L)
{
	using namespace voze;
	using namespace voze::font;
	// The lambda picks the FreeType implementation; the wrappers call its factories through the
	// abstract Font.
	Font *inst = luax_instancemodule<Font>(L, Module::M_FONT, [] { return new freetype::Font(); });
	return luax_register_module(L, { inst, "font", MODULE_ID, functions, types });
}
