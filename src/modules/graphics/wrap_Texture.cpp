// Lua methods of textures (Image, Canvas) and quads.

#include "modules/graphics/wrap_Graphics.h"
#include "modules/graphics/opengl/Graphics.h"
#include "modules/graphics/opengl/Image.h"
#include "modules/graphics/opengl/Canvas.h"

#include "modules/image/Image.h"
#include "modules/image/ImageData.h"

#include <new>

namespace voze
{
namespace graphics
{

using opengl::Canvas;
using opengl::Image;

// Exposes textures, their image and canvas kinds, and quads to Lua through tables of C functions
// that the luaopen functions at the end register per type. A method first turns its self argument
// into a C++ pointer with a check function, then reads its other arguments from fixed stack
// positions, calls the object, and returns how many results it pushed. Enum values travel as
// strings, translated by getConstant in both directions. Calls that may throw run inside
// luax_catchexcept, so that a C++ exception reaches the script as a Lua error.
Texture *luax_checktexture(lua_State *L, int idx)
{
	return luax_checktype<Texture>(L, idx, GRAPHICS_TEXTURE_ID);
}

// Pushes under the concrete type, so the script sees Image or Canvas methods and not just those
// shared by textures. A null texture fails both casts and ends in the error, so callers must have
// a texture to push.
void luax_pushtexture(lua_State *L, Texture *texture)
{
	if (dynamic_cast<Image *>(texture) != nullptr)
		luax_pushtype(L, GRAPHICS_IMAGE_ID, texture);
	else if (dynamic_cast<Canvas *>(texture) != nullptr)
		luax_pushtype(L, GRAPHICS_CANVAS_ID, texture);
	else
		luaL_error(L, "Unable to determine texture type.");
}

// Reads min, mag and anisotropy from idx onwards into f. The mipmap field is left alone, so the
// caller must fill f beforehand. On an unknown name luaL_error does not return, and f may already
// hold the new min by then.
int luax_checkfilter(lua_State *L, int idx, Texture::Filter &f)
{
	const char *minstr = luaL_checkstring(L, idx);
	// A single name serves both directions: with only "nearest" given, min and mag are both
	// "nearest".
	const char *magstr = luaL_optstring(L, idx + 1, minstr);

	if (!Texture::getConstant(minstr, f.min))
		return luaL_error(L, "Invalid filter mode: %s", minstr);
	if (!Texture::getConstant(magstr, f.mag))
		return luaL_error(L, "Invalid filter mode: %s", magstr);

	// Leaving this out sets anisotropy to 1; the value already in f is not kept.
	f.anisotropy = (float) luaL_optnumber(L, idx + 2, 1.0);
	return 0;
}

// Counterpart of luax_checkfilter, giving min, mag and anisotropy in the order that function reads
// them. The mipmap mode is not among the results; w_Image_getMipmapFilter reports it.
int luax_pushfilter(lua_State *L, const Texture::Filter &f)
{
	const char *minstr = nullptr;
	const char *magstr = nullptr;
	if (!Texture::getConstant(f.min, minstr))
		return luaL_error(L, "Unknown filter mode.");
	if (!Texture::getConstant(f.mag, magstr))
		return luaL_error(L, "Unknown filter mode.");

	lua_pushstring(L, minstr);
	lua_pushstring(L, magstr);
	lua_pushnumber(L, f.anisotropy);
	return 3;
}

namespace
{

int w_Texture_getWidth(lua_State *L)
{
	lua_pushnumber(L, luax_checktexture(L, 1)->getWidth());
	return 1;
}

int w_Texture_getHeight(lua_State *L)
{
	lua_pushnumber(L, luax_checktexture(L, 1)->getHeight());
	return 1;
}

int w_Texture_getDimensions(lua_State *L)
{
	Texture *t = luax_checktexture(L, 1);
	lua_pushnumber(L, t->getWidth());
	lua_pushnumber(L, t->getHeight());
	return 2;
}

int w_Texture_setFilter(lua_State *L)
{
	Texture *t = luax_checktexture(L, 1);
	// Starts from the current filter because luax_checkfilter does not write the mipmap mode; a
	// fresh Filter would lose what setMipmapFilter chose. Working on a copy also means a bad name
	// leaves the texture unchanged.
	Texture::Filter f = t->getFilter();
	luax_checkfilter(L, 2, f);
	luax_catchexcept(L, [&]() { t->setFilter(f); });
	return 0;
}

int w_Texture_getFilter(lua_State *L)
{
	return luax_pushfilter(L, luax_checktexture(L, 1)->getFilter());
}

int w_Texture_setWrap(lua_State *L)
{
	Texture *t = luax_checktexture(L, 1);
	Texture::Wrap w;

	const char *sstr = luaL_checkstring(L, 2);
	// The second axis follows the first when it is omitted.
	const char *tstr = luaL_optstring(L, 3, sstr);

	if (!Texture::getConstant(sstr, w.s))
		return luaL_error(L, "Invalid wrap mode: %s", sstr);
	if (!Texture::getConstant(tstr, w.t))
		return luaL_error(L, "Invalid wrap mode, %s", tstr);

	// The result of setWrap is handed to the script as a boolean, separate from the errors raised
	// for unknown names or exceptions.
	bool success = false;
	luax_catchexcept(L, [&]() { success = t->setWrap(w); });
	luax_pushboolean(L, success);
	return 1;
}

int w_Texture_getWrap(lua_State *L)
{
	Texture *t = luax_checktexture(L, 1);
	const Texture::Wrap w = t->getWrap();

	const char *sstr = nullptr;
	const char *tstr = nullptr;
	if (!Texture::getConstant(w.s, sstr))
		return luaL_error(L, "Unknown wrap mode.");
	if (!Texture::getConstant(w.t, tstr))
		return luaL_error(L, "Unknown wrap mode.");

	lua_pushstring(L, sstr);
	lua_pushstring(L, tstr);
	return 2;
}

const luaL_Reg w_Texture_functions[] = {
	{ "getWidth", w_Texture_getWidth },
	{ "getHeight", w_Texture_getHeight },
	{ "getDimensions", w_Texture_getDimensions },
	{ "setFilter", w_Texture_setFilter },
	{ "getFilter", w_Texture_getFilter },
	{ "setWrap", w_Texture_setWrap },
	{ "getWrap", w_Texture_getWrap },
	{ nullptr, nullptr }
};

Image *luax_checkimage(lua_State *L, int idx)
{
	return luax_checktype<Image>(L, idx, GRAPHICS_IMAGE_ID);
}

// Changes only the mipmap part of the filter, keeping min, mag and anisotropy. Nil or no mode
// turns mipmap filtering off, and an omitted sharpness becomes 0 instead of keeping the old one.
int w_Image_setMipmapFilter(lua_State *L)
{
	Image *i = luax_checkimage(L, 1);
	Texture::Filter f = i->getFilter();

	if (lua_isnoneornil(L, 2))
		f.mipmap = Texture::FILTER_NONE;
	else
	{
		const char *mipmapstr = luaL_checkstring(L, 2);
		if (!Texture::getConstant(mipmapstr, f.mipmap))
			return luaL_error(L, "Invalid filter mode: %s", mipmapstr);
	}

	luax_catchexcept(L, [&]() { i->setFilter(f); });

	float sharpness = (float) luaL_optnumber(L, 3, 0);
	i->setMipmapSharpness(sharpness);
	return 0;
}

int w_Image_getMipmapFilter(lua_State *L)
{
	Image *i = luax_checkimage(L, 1);
	const Texture::Filter &f = i->getFilter();

	const char *mipmapstr = nullptr;
	// No mipmap filtering is reported as nil, the same value that turns it off in setMipmapFilter.
	// The sharpness is the second result either way.
	if (f.mipmap != Texture::FILTER_NONE && Texture::getConstant(f.mipmap, mipmapstr))
		lua_pushstring(L, mipmapstr);
	else
		lua_pushnil(L);

	lua_pushnumber(L, i->getMipmapSharpness());
	return 2;
}

int w_Image_isCompressed(lua_State *L)
{
	luax_pushboolean(L, luax_checkimage(L, 1)->isCompressed());
	return 1;
}

int w_Image_refresh(lua_State *L)
{
	Image *i = luax_checkimage(L, 1);

	int x = luax_optint(L, 2, 0);
	int y = luax_optint(L, 3, 0);
	int w = luax_optint(L, 4, i->getWidth());
	int h = luax_optint(L, 5, i->getHeight());

	luax_catchexcept(L, [&]() { i->refresh(x, y, w, h); });
	return 0;
}

// Returns one value per level, not a table: first the plain image data, then the compressed data.
// The count is kept in n because it varies per image, and it is 0 when both lists are empty.
int w_Image_getData(lua_State *L)
{
	int n = 0;
	Image *i = luax_checkimage(L, 1);
	for (const auto &level : i->getImageData())
	{
		luax_pushtype(L, IMAGE_IMAGE_DATA_ID, level.get());
		n++;
	}
	for (const auto &level : i->getCompressedData())
	{
		luax_pushtype(L, IMAGE_COMPRESSED_IMAGE_DATA_ID, level.get());
		n++;
	}
	return n;
}

int w_Image_getFlags(lua_State *L)
{
	Image *i = luax_checkimage(L, 1);
	Image::Flags flags = i->getFlags();

	lua_createtable(L, 0, 2);
	const char *str = nullptr;
	// getConstant supplies the key of the table field, so the names match those used elsewhere for
	// these flags. The value is pushed on top of the table, which is why setfield finds the table
	// at -2.
	Image::getConstant(Image::FLAG_TYPE_MIPMAPS, str);
	luax_pushboolean(L, flags.mipmaps);
	lua_setfield(L, -2, str);
	Image::getConstant(Image::FLAG_TYPE_LINEAR, str);
	luax_pushboolean(L, flags.linear);
	lua_setfield(L, -2, str);
	return 1;
}

const luaL_Reg w_Image_functions[] = {
	{ "setMipmapFilter", w_Image_setMipmapFilter },
	{ "getMipmapFilter", w_Image_getMipmapFilter },
	{ "isCompressed", w_Image_isCompressed },
	{ "refresh", w_Image_refresh },
	{ "getData", w_Image_getData },
	{ "getFlags", w_Image_getFlags },
	{ nullptr, nullptr }
};

Canvas *luax_checkcanvas(lua_State *L, int idx)
{
	return luax_checktype<Canvas>(L, idx, GRAPHICS_CANVAS_ID);
}

// Runs a Lua function with this canvas active, then puts the previous canvases back. Without a
// graphics module it returns without calling the function.
int w_Canvas_renderTo(lua_State *L)
{
	Canvas *canvas = luax_checkcanvas(L, 1);
	luaL_checktype(L, 2, LUA_TFUNCTION);

	auto graphics = Module::getInstance<opengl::Graphics>(Module::M_GRAPHICS);
	if (graphics == nullptr)
		return 0;

	// Remembered by reference so the canvases stay alive meanwhile.
	std::vector<StrongRef<Canvas>> oldcanvases;
	for (Canvas *c : graphics->getCanvas())
		oldcanvases.push_back(c);

	luax_catchexcept(L, [&]() { graphics->setCanvas(canvas); });

	// lua_pcall takes the function from the top of the stack, so extra arguments must go first:
	// renderTo(canvas, f, 5) would otherwise try to call 5.
	lua_settop(L, 2);
	// A protected call, so that an error in the function comes back as a status and the canvases
	// below are restored before it is raised again.
	int status = lua_pcall(L, 0, 0, 0);

	luax_catchexcept(L, [&]() { graphics->setCanvas(oldcanvases); });

	// The error message from lua_pcall is still on top of the stack, and lua_error raises it
	// unchanged.
	if (status != 0)
		return lua_error(L);
	return 0;
}

int w_Canvas_newImageData(lua_State *L)
{
	Canvas *canvas = luax_checkcanvas(L, 1);
	image::Image *imagemodule = Module::getInstance<image::Image>(Module::M_IMAGE);
	if (imagemodule == nullptr)
		return luaL_error(L, "Cannot load images without the voze.image module.");

	int x = luax_optint(L, 2, 0);
	int y = luax_optint(L, 3, 0);
	int w = luax_optint(L, 4, canvas->getWidth());
	int h = luax_optint(L, 5, canvas->getHeight());

	image::ImageData *img = nullptr;
	luax_catchexcept(L, [&]() {
		// The sums are made in 64 bits, since x = 2147483647 with w = 1 would overflow an int. The
		// default width is not reduced by x: on a canvas 64 wide, x = 16 without a width gives 80
		// and is refused.
		if (x < 0 || y < 0 || w <= 0 || h <= 0 || (int64_t) x + w > canvas->getWidth()
		    || (int64_t) y + h > canvas->getHeight())
			throw Exception("Invalid ImageData rectangle dimensions.");

		// Four bytes per pixel: 64 by 32 needs 8192.
		size_t size = (size_t) w * (size_t) h * 4;
		unsigned char *pixels = new (std::nothrow) unsigned char[size];
		if (pixels == nullptr)
			throw Exception("Out of memory.");

		try
		{
			canvas->readPixels(x, y, w, h, pixels);
			img = imagemodule->newImageData(w, h, pixels, true);
		}
		catch (...)
		{
			// Until newImageData has returned, the buffer belongs to this function, so a failed
			// read or creation frees it here before the exception moves on.
			delete[] pixels;
			throw;
		}
	});

	luax_pushtype(L, IMAGE_IMAGE_DATA_ID, img);
	// Drops the reference held since creation, leaving the one behind the Lua value. It must come
	// after the push, or the object could be gone before Lua holds it.
	img->release();
	return 1;
}

int w_Canvas_getFormat(lua_State *L)
{
	Canvas *canvas = luax_checkcanvas(L, 1);
	const char *str = nullptr;
	if (!Canvas::getConstant(canvas->getTextureFormat(), str))
		return luaL_error(L, "Unknown Canvas format.");
	lua_pushstring(L, str);
	return 1;
}

int w_Canvas_getMSAA(lua_State *L)
{
	lua_pushinteger(L, luax_checkcanvas(L, 1)->getMSAA());
	return 1;
}

const luaL_Reg w_Canvas_functions[] = {
	{ "renderTo", w_Canvas_renderTo },
	{ "newImageData", w_Canvas_newImageData },
	{ "getFormat", w_Canvas_getFormat },
	{ "getMSAA", w_Canvas_getMSAA },
	{ nullptr, nullptr }
};

Quad *luax_checkquad(lua_State *L, int idx)
{
	return luax_checktype<Quad>(L, idx, GRAPHICS_QUAD_ID);
}

int w_Quad_setViewport(lua_State *L)
{
	Quad *quad = luax_checkquad(L, 1);

	Quad::Viewport v;
	v.x = luaL_checknumber(L, 2);
	v.y = luaL_checknumber(L, 3);
	v.w = luaL_checknumber(L, 4);
	v.h = luaL_checknumber(L, 5);

	// Without a sixth argument only the viewport changes. Once a texture width is given, the
	// height is required too, and both are passed on with the viewport.
	if (lua_isnoneornil(L, 6))
		quad->setViewport(v);
	else
	{
		double sw = luaL_checknumber(L, 6);
		double sh = luaL_checknumber(L, 7);
		quad->refresh(v, sw, sh);
	}
	return 0;
}

int w_Quad_getViewport(lua_State *L)
{
	Quad::Viewport v = luax_checkquad(L, 1)->getViewport();
	lua_pushnumber(L, v.x);
	lua_pushnumber(L, v.y);
	lua_pushnumber(L, v.w);
	lua_pushnumber(L, v.h);
	return 4;
}

int w_Quad_getTextureDimensions(lua_State *L)
{
	Quad *quad = luax_checkquad(L, 1);
	lua_pushnumber(L, quad->getTextureWidth());
	lua_pushnumber(L, quad->getTextureHeight());
	return 2;
}

const luaL_Reg w_Quad_functions[] = {
	{ "setViewport", w_Quad_setViewport },
	{ "getViewport", w_Quad_getViewport },
	{ "getTextureDimensions", w_Quad_getTextureDimensions },
	{ nullptr, nullptr }
};

// Only the terminator: Drawable is registered as a type but adds no methods of its own.
const luaL_Reg w_Drawable_functions[] = {
	{ nullptr, nullptr }
};

} // anonymous namespace

int luaopen_drawable(lua_State *L)
{
	return luax_register_type(L, GRAPHICS_DRAWABLE_ID, "Drawable", w_Drawable_functions, nullptr);
}

int luaopen_texture(lua_State *L)
{
	return luax_register_type(L, GRAPHICS_TEXTURE_ID, "Texture", w_Texture_functions, nullptr);
}

// Registers the shared texture methods together with the image ones, so getWidth and refresh are
// both found on an Image. The final nullptr ends the list of tables.
int luaopen_image(lua_State *L)
{
	return luax_register_type(L, GRAPHICS_IMAGE_ID, "Image", w_Texture_functions, w_Image_functions, nullptr);
}

int luaopen_canvas(lua_State *L)
{
	return luax_register_type(L, GRAPHICS_CANVAS_ID, "Canvas", w_Texture_functions, w_Canvas_functions, nullptr);
}

int luaopen_quad(lua_State *L)
{
	return luax_register_type(L, GRAPHICS_QUAD_ID, "Quad", w_Quad_functions, nullptr);
}

} // graphics
} // voze
