// The voze.graphics module table.

#include "modules/graphics/wrap_Graphics.h"
#include "common/embedded.h"
#include "modules/graphics/opengl/Graphics.h"
#include "modules/graphics/opengl/Image.h"
#include "modules/graphics/opengl/Text.h"
#include "modules/graphics/wrap_Font.h"
#include "modules/font/Font.h"
#include "modules/font/wrap_Font.h"
#include "modules/graphics/opengl/Video.h"
#include "modules/graphics/ShaderLimits.h"
#include "common/Data.h"

#include "modules/image/Image.h"
#include "modules/image/ImageData.h"
#include "modules/filesystem/wrap_Filesystem.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

// The scripts are byte arrays with a separate length, which is what luaL_loadbuffer takes, so they
// need no terminating zero.
extern const unsigned char voze_graphics_wrap_lua[];
extern const size_t voze_graphics_wrap_lua_size;
// The FFI paths of rectangle and circle, embedded.
extern const unsigned char voze_graphics_primitives_lua[];
extern const size_t voze_graphics_primitives_lua_size;

namespace voze
{
namespace graphics
{

using opengl::Canvas;
using opengl::Image;
using opengl::Shader;

namespace
{

// Looks the module up at each use. luaopen_voze_graphics creates the instance before it registers
// the functions that use this; the FFI entry points test the result for null themselves because
// they have no way to raise a Lua error.
#define instance() (Module::getInstance<opengl::Graphics>(Module::M_GRAPHICS))

// Called first by the constructors of graphics objects, before they read their arguments.
// luaL_error does not return, so the code after a call to this can count on a created window.
void checkCreated(lua_State *L)
{
	if (!instance()->isCreated())
		luaL_error(L, "voze.graphics cannot function without a window!");
}

// A colour from numbers at idx (r, g, b [, a=255]) or a table {r, g, b [, a]}.
Colorf checkColor(lua_State *L, int idx)
{
	Colorf c;
	// Numbers, the usual call: one API call each (the alpha none when it
	// was not given), the errors luaL_checknumber/luaL_optnumber give.
	int isnum = 0;
	// lua_tonumberx also converts numeric strings, so a red component given as "255" takes this
	// path too. isnum tells a real 0 from a failed conversion, which also returns 0.
	lua_Number r = lua_tonumberx(L, idx, &isnum);
	if (isnum)
	{
		c.r = (float) r;
		c.g = (float) luax_checknumberarg(L, idx + 1);
		c.b = (float) luax_checknumberarg(L, idx + 2);
		c.a = lua_gettop(L) < idx + 3 ? 255.0f : (float) luax_optnumberarg(L, idx + 3, 255.0);
		return c;
	}
	if (lua_istable(L, idx))
	{
		// Pushes all four elements, leaving red at -4 and alpha at -1. idx has to be a positive
		// index, because a negative one would point at a different slot after each push. For {10,
		// 20, 30} the fourth push is nil and alpha becomes 255.
		for (int i = 1; i <= 4; i++)
			lua_rawgeti(L, idx, i);
		c.r = (float) luax_checknumberelement(L, -4, idx, 1);
		c.g = (float) luax_checknumberelement(L, -3, idx, 2);
		c.b = (float) luax_checknumberelement(L, -2, idx, 3);
		c.a = lua_isnil(L, -1) ? 255.0f : (float) luax_checknumberelement(L, -1, idx, 4);
		lua_pop(L, 4);
	}
	else
	{
		// Reached when the first value is neither convertible to a number nor a table, so this
		// first check raises the usual argument error.
		c.r = (float) luaL_checknumber(L, idx);
		c.g = (float) luaL_checknumber(L, idx + 1);
		c.b = (float) luaL_checknumber(L, idx + 2);
		c.a = (float) luaL_optnumber(L, idx + 3, 255);
	}
	return c;
}

// Returns the number of values pushed, so that a wrapper can return the result of this call
// directly.
int pushColor(lua_State *L, const Colorf &c)
{
	lua_pushnumber(L, c.r);
	lua_pushnumber(L, c.g);
	lua_pushnumber(L, c.b);
	lua_pushnumber(L, c.a);
	return 4;
}

int w_reset(lua_State *L)
{
	luax_catchexcept(L, [&]() { instance()->reset(); });
	return 0;
}

// Has three forms: no argument (or a lone nil) clears to transparent black, tables give one colour
// for each canvas, and plain numbers give a single colour. The order of the tests matters, since a
// leading nil followed by more arguments belongs to the second form.
int w_clear(lua_State *L)
{
	opengl::Graphics *g = instance();

	if (lua_isnoneornil(L, 1) && lua_gettop(L) <= 1)
	{
		luax_catchexcept(L, [&]() { g->clear(Colorf(0.0f, 0.0f, 0.0f, 0.0f)); });
		return 0;
	}

	if (lua_istable(L, 1) || (lua_isnil(L, 1) && lua_gettop(L) > 1))
	{
		std::vector<opengl::Graphics::OptionalColorf> colors((size_t) lua_gettop(L));

		for (int i = 0; i < lua_gettop(L); i++)
		{
			// A nil or an empty table leaves the canvas at that position as it is. For clear({},
			// {255, 0, 0}) the first entry is disabled and the second is enabled with red; the
			// position in the list is kept so that colours still line up with canvases.
			if (lua_isnoneornil(L, i + 1) || luax_objlen(L, i + 1) == 0)
			{
				colors[i].enabled = false;
				continue;
			}

			luaL_checktype(L, i + 1, LUA_TTABLE);
			colors[i].c = checkColor(L, i + 1);
			colors[i].enabled = true;
		}

		luax_catchexcept(L, [&]() { g->clear(colors); });
		return 0;
	}

	Colorf c = checkColor(L, 1);
	luax_catchexcept(L, [&]() { g->clear(c); });
	return 0;
}

int w_discard(lua_State *L)
{
	std::vector<bool> colorbuffers;

	if (lua_istable(L, 1))
	{
		size_t n = luax_objlen(L, 1);
		for (size_t i = 1; i <= n; i++)
		{
			// A false entry keeps that buffer. Entries that are nil count as true, the same
			// default as for the single flag below.
			lua_rawgeti(L, 1, (int) i);
			colorbuffers.push_back(luax_optboolean(L, -1, true));
			lua_pop(L, 1);
		}
	}
	else
	{
		bool discardcolor = luax_optboolean(L, 1, true);
		// An empty canvas list means drawing goes to the screen, which still has one colour
		// buffer, hence the minimum of 1. With two canvases set, discard(false) builds {false,
		// false}.
		size_t numbuffers = std::max((size_t) 1, instance()->getCanvas().size());
		colorbuffers = std::vector<bool>(numbuffers, discardcolor);
	}

	bool depthstencil = luax_optboolean(L, 2, true);
	luax_catchexcept(L, [&]() { instance()->discard(colorbuffers, depthstencil); });
	return 0;
}

int w_present(lua_State *L)
{
	luax_catchexcept(L, [&]() { instance()->present(); });
	return 0;
}

int w_setColor(lua_State *L)
{
	instance()->setColor(checkColor(L, 1));
	return 0;
}

int w_getColor(lua_State *L)
{
	return pushColor(L, instance()->getColor());
}

int w_setBackgroundColor(lua_State *L)
{
	instance()->setBackgroundColor(checkColor(L, 1));
	return 0;
}

int w_getBackgroundColor(lua_State *L)
{
	return pushColor(L, instance()->getBackgroundColor());
}

int w_setColorMask(lua_State *L)
{
	opengl::Graphics::ColorMask mask;

	// Only an empty call or a lone nil enables all four channels. As soon as there are more
	// arguments, each channel is read from its own position.
	if (lua_gettop(L) <= 1 && lua_isnoneornil(L, 1))
		mask.r = mask.g = mask.b = mask.a = true;
	else
	{
		mask.r = luax_toboolean(L, 1);
		mask.g = luax_toboolean(L, 2);
		mask.b = luax_toboolean(L, 3);
		mask.a = luax_toboolean(L, 4);
	}

	instance()->setColorMask(mask);
	return 0;
}

int w_getColorMask(lua_State *L)
{
	opengl::Graphics::ColorMask mask = instance()->getColorMask();
	luax_pushboolean(L, mask.r);
	luax_pushboolean(L, mask.g);
	luax_pushboolean(L, mask.b);
	luax_pushboolean(L, mask.a);
	return 4;
}

int w_setBlendMode(lua_State *L)
{
	Graphics::BlendMode mode;
	const char *str = luaL_checkstring(L, 1);
	if (!Graphics::getConstant(str, mode))
		return luaL_error(L, "Invalid blend mode: %s", str);

	// The alpha mode is optional and defaults to multiply. Both names are resolved before
	// setBlendMode is called, so an invalid one leaves the current mode in place.
	Graphics::BlendAlpha alphamode = Graphics::BLENDALPHA_MULTIPLY;
	if (!lua_isnoneornil(L, 2))
	{
		const char *alphastr = luaL_checkstring(L, 2);
		if (!Graphics::getConstant(alphastr, alphamode))
			return luaL_error(L, "Invalid blend alpha mode: %s", alphastr);
	}

	luax_catchexcept(L, [&]() { instance()->setBlendMode(mode, alphamode); });
	return 0;
}

int w_getBlendMode(lua_State *L)
{
	const char *str = nullptr;
	const char *alphastr = nullptr;

	// Filled in by the getBlendMode call below, which returns the blend mode itself and the alpha
	// mode through this reference.
	Graphics::BlendAlpha alphamode;
	Graphics::BlendMode mode = instance()->getBlendMode(alphamode);

	if (!Graphics::getConstant(mode, str))
		return luaL_error(L, "Unknown blend mode");
	if (!Graphics::getConstant(alphamode, alphastr))
		return luaL_error(L, "Unknown blend alpha mode");

	lua_pushstring(L, str);
	lua_pushstring(L, alphastr);
	return 2;
}

int w_setDefaultFilter(lua_State *L)
{
	Texture::Filter f;

	const char *minstr = luaL_checkstring(L, 1);
	// The minification name also serves for magnification when the second argument is absent. Both
	// names are checked before the default changes.
	const char *magstr = luaL_optstring(L, 2, minstr);

	if (!Texture::getConstant(minstr, f.min))
		return luaL_error(L, "Invalid filter mode: %s", minstr);
	if (!Texture::getConstant(magstr, f.mag))
		return luaL_error(L, "Invalid filter mode: %s", magstr);

	f.anisotropy = (float) luaL_optnumber(L, 3, 1.0);

	instance()->setDefaultFilter(f);
	return 0;
}

int w_getDefaultFilter(lua_State *L)
{
	const Texture::Filter &f = instance()->getDefaultFilter();
	const char *minstr = nullptr;
	const char *magstr = nullptr;
	if (!Texture::getConstant(f.min, minstr))
		return luaL_error(L, "Unknown minification filter mode");
	if (!Texture::getConstant(f.mag, magstr))
		return luaL_error(L, "Unknown magnification filter mode");
	lua_pushstring(L, minstr);
	lua_pushstring(L, magstr);
	lua_pushnumber(L, f.anisotropy);
	return 3;
}

int w_setDefaultMipmapFilter(lua_State *L)
{
	// No name, or nil, turns mipmap filtering off by default; w_getDefaultMipmapFilter gives nil
	// back for a mode that has no name, so the pair can be passed back and forth.
	Texture::FilterMode filter = Texture::FILTER_NONE;
	if (!lua_isnoneornil(L, 1))
	{
		const char *str = luaL_checkstring(L, 1);
		if (!Texture::getConstant(str, filter))
			return luaL_error(L, "Invalid filter mode: %s", str);
	}

	float sharpness = (float) luaL_optnumber(L, 2, 0);
	instance()->setDefaultMipmapFilter(filter, sharpness);
	return 0;
}

int w_getDefaultMipmapFilter(lua_State *L)
{
	Texture::FilterMode filter;
	float sharpness;
	instance()->getDefaultMipmapFilter(&filter, &sharpness);

	const char *str = nullptr;
	if (Texture::getConstant(filter, str))
		lua_pushstring(L, str);
	else
		lua_pushnil(L);

	lua_pushnumber(L, sharpness);
	return 2;
}

int w_setLineWidth(lua_State *L)
{
	instance()->setLineWidth((float) luaL_checknumber(L, 1));
	return 0;
}

int w_setLineStyle(lua_State *L)
{
	Graphics::LineStyle style;
	const char *str = luaL_checkstring(L, 1);
	if (!Graphics::getConstant(str, style))
		return luaL_error(L, "Invalid line style: %s", str);
	instance()->setLineStyle(style);
	return 0;
}

int w_setLineJoin(lua_State *L)
{
	Graphics::LineJoin join;
	const char *str = luaL_checkstring(L, 1);
	if (!Graphics::getConstant(str, join))
		return luaL_error(L, "Invalid line join mode: %s", str);
	instance()->setLineJoin(join);
	return 0;
}

int w_getLineWidth(lua_State *L)
{
	lua_pushnumber(L, instance()->getLineWidth());
	return 1;
}

int w_getLineStyle(lua_State *L)
{
	const char *str = nullptr;
	if (!Graphics::getConstant(instance()->getLineStyle(), str))
		return luaL_error(L, "Unknown line style");
	lua_pushstring(L, str);
	return 1;
}

int w_getLineJoin(lua_State *L)
{
	const char *str = nullptr;
	if (!Graphics::getConstant(instance()->getLineJoin(), str))
		return luaL_error(L, "Unknown line join");
	lua_pushstring(L, str);
	return 1;
}

int w_setPointSize(lua_State *L)
{
	instance()->setPointSize((float) luaL_checknumber(L, 1));
	return 0;
}

int w_getPointSize(lua_State *L)
{
	lua_pushnumber(L, instance()->getPointSize());
	return 1;
}

int w_setWireframe(lua_State *L)
{
	instance()->setWireframe(luax_toboolean(L, 1));
	return 0;
}

int w_isWireframe(lua_State *L)
{
	luax_pushboolean(L, instance()->isWireframe());
	return 1;
}

int w_newScreenshot(lua_State *L)
{
	image::Image *imagemodule = Module::getInstance<image::Image>(Module::M_IMAGE);
	if (imagemodule == nullptr)
		return luaL_error(L, "Cannot take a screenshot without the voze.image module.");

	bool copyalpha = luax_optboolean(L, 1, false);
	image::ImageData *img = nullptr;
	luax_catchexcept(L, [&]() { img = instance()->newScreenshot(imagemodule, copyalpha); });

	// Pushing makes a Lua proxy with a reference of its own, so the reference from creation is
	// dropped straight afterwards. Releasing before the push could destroy the object. The other
	// constructors here follow the same order.
	luax_pushtype(L, IMAGE_IMAGE_DATA_ID, img);
	img->release();
	return 1;
}

int w_setCanvas(lua_State *L)
{
	opengl::Graphics *g = instance();

	// Whatever happens next, stencil drawing ends here (a stencil function
	// that raised an error leaves it on until now).
	g->stopDrawToStencilBuffer();

	if (lua_isnoneornil(L, 1))
	{
		g->setCanvas();
		return 0;
	}

	bool istable = lua_istable(L, 1);
	// Canvases come either as one table or as separate arguments; the loop below reads both into
	// one list and names the failing table element or argument in its error.
	int n = istable ? (int) luax_objlen(L, 1) : lua_gettop(L);

	std::vector<Canvas *> canvases;
	canvases.reserve(n);
	for (int i = 0; i < n; i++)
	{
		if (istable)
		{
			lua_rawgeti(L, 1, i + 1);
			canvases.push_back(luax_checktypeelement<Canvas>(L, -1, 1, i + 1, GRAPHICS_CANVAS_ID));
			lua_pop(L, 1);
		}
		else
			canvases.push_back(luax_checktype<Canvas>(L, i + 1, GRAPHICS_CANVAS_ID));
	}

	// An empty table gives an empty list, which selects the screen just as a call without
	// arguments does.
	luax_catchexcept(L, [&]() {
		if (canvases.empty())
			g->setCanvas();
		else
			g->setCanvas(canvases);
	});
	return 0;
}

int w_getCanvas(lua_State *L)
{
	std::vector<Canvas *> canvases = instance()->getCanvas();
	if (canvases.empty())
	{
		lua_pushnil(L);
		return 1;
	}

	// Returns one value for each active canvas, so the result can be passed straight back to
	// setCanvas as arguments.
	for (Canvas *c : canvases)
		luax_pushtype(L, GRAPHICS_CANVAS_ID, c);
	return (int) canvases.size();
}

// A table from each named value of an enumeration (from `first` on) to
// whether supported(value) holds.
template <typename E, typename Named, typename Supported>
int pushSupportTable(lua_State *L, int first, int count, const Named &named, const Supported &supported)
{
	// count is both the size hint of the table and the end of the range of values, so it must be
	// the enumeration's maximum and not the number of values from first on.
	lua_createtable(L, 0, count);
	for (int i = first; i < count; i++)
	{
		const char *name = nullptr;
		// Values without a name are left out, which also keeps a null key from reaching
		// lua_setfield.
		if (!named((E) i, name))
			continue;
		bool yes = false;
		// The query may throw, and an exception must not travel through Lua's C frames; the result
		// is therefore stored outside the lambda and pushed afterwards.
		luax_catchexcept(L, [&]() { yes = supported((E) i); });
		luax_pushboolean(L, yes);
		lua_setfield(L, -2, name);
	}
	return 1;
}

int w_getSupported(lua_State *L)
{
	opengl::Graphics *g = instance();
	// Without a window the test on isCreated stops before isSupported is asked, so the table still
	// lists each named feature, with false as its value.
	return pushSupportTable<Graphics::Feature>(
		L, 0, (int) Graphics::FEATURE_MAX_ENUM,
		[](Graphics::Feature f, const char *&name) { return Graphics::getConstant(f, name); },
		[&](Graphics::Feature f) { return g->isCreated() && g->isSupported(f); });
}

int w_getCanvasFormats(lua_State *L)
{
	// Read once, outside the query for each format. While it is false, no format support is tested
	// and each named format is reported as unsupported.
	bool created = instance()->isCreated();
	return pushSupportTable<Canvas::Format>(
		L, 0, (int) Canvas::FORMAT_MAX_ENUM,
		[](Canvas::Format f, const char *&name) { return Canvas::getConstant(f, name); },
		[&](Canvas::Format f) { return created && Canvas::isFormatSupported(f); });
}

int w_getCompressedImageFormats(lua_State *L)
{
	bool created = instance()->isCreated();
	// Value 0 is "unknown", which no driver supports.
	return pushSupportTable<Image::CompressedFormat>(
		L, 1, (int) image::CompressedImageData::FORMAT_MAX_ENUM,
		[](Image::CompressedFormat f, const char *&name) { return Image::getConstant(f, name); },
		[&](Image::CompressedFormat f) { return created && Image::hasCompressedTextureSupport(f, false); });
}

int w_getRendererInfo(lua_State *L)
{
	Graphics::RendererInfo info;
	luax_catchexcept(L, [&]() { info = instance()->getRendererInfo(); });
	luax_pushstring(L, info.name);
	luax_pushstring(L, info.version);
	luax_pushstring(L, info.vendor);
	luax_pushstring(L, info.device);
	return 4;
}

int w_getSystemLimits(lua_State *L)
{
	opengl::Graphics *g = instance();
	lua_createtable(L, 0, (int) Graphics::LIMIT_MAX_ENUM);

	// Builds a table from limit names to numbers, skipping values that have no name.
	for (int i = 0; i < (int) Graphics::LIMIT_MAX_ENUM; i++)
	{
		auto limit = (Graphics::SystemLimit) i;
		const char *name = nullptr;
		if (!Graphics::getConstant(limit, name))
			continue;
		lua_pushnumber(L, g->getSystemLimit(limit));
		lua_setfield(L, -2, name);
	}
	return 1;
}

// The internal switch of automatic batching: tests compare frames drawn with
// and without it.
int w__setBatching(lua_State *L)
{
	opengl::gl.setBatching(luax_toboolean(L, 1));
	return 0;
}

int w__getBatchedVertices(lua_State *L)
{
	// Vertices still waiting in the batch are drawn first so that the counter includes them.
	opengl::gl.flushBatch();
	lua_pushnumber(L, (lua_Number) opengl::gl.getStats().batchedVertices);
	return 1;
}

int w__isBatching(lua_State *L)
{
	luax_pushboolean(L, opengl::gl.isBatching());
	return 1;
}

int w_getStats(lua_State *L)
{
	// Draws still in the batch count once they are made.
	opengl::gl.flushBatch();
	Graphics::Stats stats = instance()->getStats();

	// The 7 is a size hint for the seven named fields set below; a field added here should raise
	// it too, though Lua grows the table when needed.
	lua_createtable(L, 0, 7);
	lua_pushinteger(L, stats.drawCalls);
	lua_setfield(L, -2, "drawcalls");
	lua_pushinteger(L, stats.canvasSwitches);
	lua_setfield(L, -2, "canvasswitches");
	lua_pushinteger(L, stats.shaderSwitches);
	lua_setfield(L, -2, "shaderswitches");
	lua_pushinteger(L, stats.canvases);
	lua_setfield(L, -2, "canvases");
	lua_pushinteger(L, stats.images);
	lua_setfield(L, -2, "images");
	lua_pushinteger(L, stats.fonts);
	lua_setfield(L, -2, "fonts");
	lua_pushnumber(L, (lua_Number) stats.textureMemory);
	lua_setfield(L, -2, "texturememory");
	return 1;
}

int w_isCreated(lua_State *L)
{
	luax_pushboolean(L, instance()->isCreated());
	return 1;
}

int w_isActive(lua_State *L)
{
	luax_pushboolean(L, instance()->isActive());
	return 1;
}

int w_isGammaCorrect(lua_State *L)
{
	luax_pushboolean(L, isGammaCorrect());
	return 1;
}

int w_getWidth(lua_State *L)
{
	lua_pushinteger(L, instance()->getWidth());
	return 1;
}

int w_getHeight(lua_State *L)
{
	lua_pushinteger(L, instance()->getHeight());
	return 1;
}

int w_getDimensions(lua_State *L)
{
	lua_pushinteger(L, instance()->getWidth());
	lua_pushinteger(L, instance()->getHeight());
	return 2;
}

int w_setScissor(lua_State *L)
{
	int nargs = lua_gettop(L);

	// The scissor is switched off by an empty call or by exactly four nils. Other calls must
	// supply four integers, so a single nil raises an argument error.
	if (nargs == 0 || (nargs == 4 && lua_isnil(L, 1) && lua_isnil(L, 2) && lua_isnil(L, 3) && lua_isnil(L, 4)))
	{
		instance()->setScissor();
		return 0;
	}

	int x = luax_checkint(L, 1);
	int y = luax_checkint(L, 2);
	int w = luax_checkint(L, 3);
	int h = luax_checkint(L, 4);

	// Checked before the scissor is touched, so a failing call leaves the old rectangle active.
	// Zero width or height passes.
	if (w < 0 || h < 0)
		return luaL_error(L, "Can't set scissor with negative width and/or height.");

	instance()->setScissor(x, y, w, h);
	return 0;
}

int w_intersectScissor(lua_State *L)
{
	int x = luax_checkint(L, 1);
	int y = luax_checkint(L, 2);
	int w = luax_checkint(L, 3);
	int h = luax_checkint(L, 4);

	if (w < 0 || h < 0)
		return luaL_error(L, "Can't set scissor with negative width and/or height.");

	instance()->intersectScissor(x, y, w, h);
	return 0;
}

int w_getScissor(lua_State *L)
{
	int x, y, w, h;
	// With no scissor set, nothing is returned at all. setScissor(getScissor()) then arrives with
	// no arguments and switches the scissor off, which restores the state that was read.
	if (!instance()->getScissor(x, y, w, h))
		return 0;

	lua_pushinteger(L, x);
	lua_pushinteger(L, y);
	lua_pushinteger(L, w);
	lua_pushinteger(L, h);
	return 4;
}

// Runs a Lua function whose drawing goes into the stencil buffer. The arguments are checked first,
// then the buffer is cleared unless argument 4 asks to keep its values, then stencil drawing is
// turned on, the function is called, and stencil drawing is turned off again. Clearing has to come
// before the function, or it would wipe out what was just drawn.
int w_stencil(lua_State *L)
{
	luaL_checktype(L, 1, LUA_TFUNCTION);

	Graphics::StencilAction action = Graphics::STENCIL_REPLACE;
	if (!lua_isnoneornil(L, 2))
	{
		const char *actionstr = luaL_checkstring(L, 2);
		if (!Graphics::getConstant(actionstr, action))
			return luaL_error(L, "Invalid stencil draw action: %s", actionstr);
	}

	// The value written defaults to 1, and the action to replace, so stencil(func) marks the drawn
	// area with 1.
	int value = luax_optint(L, 3, 1);

	if (!luax_optboolean(L, 4, false))
		instance()->clearStencil();

	luax_catchexcept(L, [&]() { instance()->drawToStencilBuffer(action, value); });

	// An error raised by func propagates and leaves stencil drawing on until
	// the next setCanvas or stencil call.
	lua_pushvalue(L, 1);
	lua_call(L, 0, 0);

	instance()->stopDrawToStencilBuffer();
	return 0;
}

int w_setStencilTest(lua_State *L)
{
	// No argument, or nil, disables the test. Otherwise both the comparison and the value are
	// required.
	if (lua_isnoneornil(L, 1))
	{
		instance()->setStencilTest();
		return 0;
	}

	Graphics::CompareMode compare = Graphics::COMPARE_ALWAYS;
	const char *comparestr = luaL_checkstring(L, 1);
	if (!Graphics::getConstant(comparestr, compare))
		return luaL_error(L, "Invalid compare mode: %s", comparestr);

	int value = luax_checkint(L, 2);
	luax_catchexcept(L, [&]() { instance()->setStencilTest(compare, value); });
	return 0;
}

int w_getStencilTest(lua_State *L)
{
	Graphics::CompareMode compare = Graphics::COMPARE_ALWAYS;
	int value = 0;
	instance()->getStencilTest(compare, value);

	const char *comparestr = nullptr;
	if (!Graphics::getConstant(compare, comparestr))
		return luaL_error(L, "Unknown compare mode.");

	lua_pushstring(L, comparestr);
	lua_pushinteger(L, value);
	return 2;
}

int w_push(lua_State *L)
{
	// Without a name only the transformation is saved; another stack type has to be asked for by
	// name.
	Graphics::StackType stype = Graphics::STACK_TRANSFORM;
	if (!lua_isnoneornil(L, 1))
	{
		const char *str = luaL_checkstring(L, 1);
		if (!Graphics::getConstant(str, stype))
			return luaL_error(L, "Invalid graphics stack type: %s", str);
	}

	luax_catchexcept(L, [&]() { instance()->push(stype); });
	return 0;
}

int w_pop(lua_State *L)
{
	luax_catchexcept(L, [&]() { instance()->pop(); });
	return 0;
}

int w_rotate(lua_State *L)
{
	instance()->rotate((float) luaL_checknumber(L, 1));
	return 0;
}

int w_scale(lua_State *L)
{
	float sx = (float) luaL_optnumber(L, 1, 1.0);
	// sy follows sx when left out: scale(2) gives 2 and 2, and scale() gives 1 and 1, which
	// changes nothing.
	float sy = (float) luaL_optnumber(L, 2, sx);
	instance()->scale(sx, sy);
	return 0;
}

int w_translate(lua_State *L)
{
	float x = (float) luaL_checknumber(L, 1);
	float y = (float) luaL_checknumber(L, 2);
	instance()->translate(x, y);
	return 0;
}

int w_shear(lua_State *L)
{
	float kx = (float) luaL_checknumber(L, 1);
	float ky = (float) luaL_checknumber(L, 2);
	instance()->shear(kx, ky);
	return 0;
}

int w_origin(lua_State *L)
{
	instance()->origin();
	return 0;
}

// Shaders.

// "Looks like a file name": one line, 1 to 255 characters, with a dot, and
// no semicolon or space after the first dot. Code never looks like that.
bool looksLikeFilename(const std::string &s)
{
	// "blur.glsl" passes. "a = 1.0; b" has a dot but also a semicolon after it, so it is code. "my
	// dir/blur.glsl" passes as well, since its space lies before the first dot.
	if (s.empty() || s.size() > 255 || s.find('\n') != std::string::npos)
		return false;
	size_t dot = s.find('.');
	if (dot == std::string::npos)
		return false;
	return s.find_first_of("; ", dot) == std::string::npos;
}

// Turns a string argument that names an existing file into that file's contents, in place, so that
// the caller sees only code afterwards. idx must be a positive index, since several values are
// pushed and popped around its uses. Strings that name no file are left alone unless they look
// like a file name, in which case the error says so instead of letting the name be parsed as a
// shader.
void readShaderFileArgument(lua_State *L, int idx)
{
	// lua_isstring is also true for numbers; the type test excludes them, so a number is not
	// looked up as a file name.
	if (!lua_isstring(L, idx) || lua_type(L, idx) != LUA_TSTRING)
		return;

	std::string arg = luax_tostring(L, idx);

	// voze.filesystem may be absent; then strings are code.
	lua_getglobal(L, "voze");
	bool hasfs = false;
	if (lua_istable(L, -1))
	{
		lua_getfield(L, -1, "filesystem");
		hasfs = lua_istable(L, -1);
		lua_pop(L, 1);
	}
	lua_pop(L, 1);

	if (hasfs)
	{
		luax_getfunction(L, "filesystem", "isFile");
		lua_pushvalue(L, idx);
		lua_call(L, 1, 1);
		bool isfile = luax_toboolean(L, -1);
		lua_pop(L, 1);

		if (isfile)
		{
			luax_getfunction(L, "filesystem", "read");
			lua_pushvalue(L, idx);
			lua_call(L, 1, 1);
			// Pops the value that read returned into the argument's slot. When that is not a
			// string, the type checks in w_newShader deal with it.
			lua_replace(L, idx);
			return;
		}
	}

	if (looksLikeFilename(arg))
		luaL_error(L, "Could not open file %s. Does not exist.", arg.c_str());
}

// Builds a shader from one or two strings, each of them code or a file name. File names are
// replaced by contents, sizes are checked, the Lua function _shaderCodeToGLSL sorts and expands
// the code into vertex and pixel parts, and the result is compiled. Compile errors pass through
// another Lua function before they are raised.
int w_newShader(lua_State *L)
{
	checkCreated(L);

	// Fixes the stack at two slots, with nil for an absent argument, so that both can be read and
	// replaced by index.
	lua_settop(L, 2);

	// Noted before files are read, because reading may replace the slots. The flags record what
	// the caller passed and decide below which messages apply.
	bool isstring1 = lua_type(L, 1) == LUA_TSTRING;
	bool isstring2 = lua_type(L, 2) == LUA_TSTRING;

	readShaderFileArgument(L, 1);
	readShaderFileArgument(L, 2);

	if (!isstring1 && !isstring2)
		luax_typerror(L, 1, "string");
	// Code given with something that is not code beside it.
	for (int i = 1; i <= 2; i++)
		if (lua_type(L, i) != LUA_TSTRING && !lua_isnil(L, i))
			luax_typerror(L, i, "string");
	// Runs after file contents have replaced the names, so that code from files is measured too.
	for (int i = 1; i <= 2; i++)
		if (lua_type(L, i) == LUA_TSTRING)
			luax_catchexcept(L, [&]() { checkShaderCodeLimits(luax_tostring(L, i)); });

	luax_getfunction(L, "graphics", "_shaderCodeToGLSL");
	lua_pushvalue(L, 1);
	lua_pushvalue(L, 2);
	// On success the vertex code is at -2 and the pixel code at -1, with something other than a
	// string for a part not found. On failure the single value on top is the error, which is
	// raised again here.
	if (lua_pcall(L, 2, 2, 0) != 0)
		return luaL_error(L, "%s", lua_tostring(L, -1));

	bool hasvertex = lua_isstring(L, -2);
	bool haspixel = lua_isstring(L, -1);

	// Two strings must provide both parts. A single string may be either one: pixel code alone
	// gives haspixel true and hasvertex false, passes both tests, and leaves source.vertex empty.
	if (isstring1 && isstring2)
	{
		if (!hasvertex)
			return luaL_error(L, "Could not parse vertex shader code (missing 'position' function?)");
		if (!haspixel)
			return luaL_error(L, "Could not parse pixel shader code (missing 'effect' function?)");
	}
	else if (!hasvertex && !haspixel)
	{
		int badarg = isstring1 ? 1 : 2;
		return luaL_argerror(L, badarg, "missing 'position' or 'effect' function?");
	}

	Shader::ShaderSource source;
	if (hasvertex)
		source.vertex = luax_tostring(L, -2);
	if (haspixel)
		source.pixel = luax_tostring(L, -1);
	lua_pop(L, 2);

	Shader *shader = nullptr;
	std::string error;
	// Caught by hand and not through luax_catchexcept, because the message is to be rewritten by a
	// Lua function before it is raised.
	try
	{
		shader = instance()->newShader(source);
	}
	catch (const std::exception &e)
	{
		error = e.what();
	}

	if (shader == nullptr)
	{
		luax_getfunction(L, "graphics", "_transformGLSLErrorMessages");
		lua_pushstring(L, error.c_str());
		// If rewriting the message fails, the raw text is pushed above that second error.
		// lua_error raises whatever is on top, so the caller still sees the original compile
		// error.
		if (lua_pcall(L, 1, 1, 0) != 0)
			lua_pushstring(L, error.c_str());
		return lua_error(L);
	}

	luax_pushtype(L, GRAPHICS_SHADER_ID, shader);
	shader->release();
	return 1;
}

int w_setShader(lua_State *L)
{
	// No argument, or nil, goes back to drawing without a shader chosen by the game; getShader
	// returns nil in that state.
	if (lua_isnoneornil(L, 1))
	{
		instance()->setShader();
		return 0;
	}

	Shader *shader = luax_checktype<Shader>(L, 1, GRAPHICS_SHADER_ID);
	luax_catchexcept(L, [&]() { instance()->setShader(shader); });
	return 0;
}

int w_getShader(lua_State *L)
{
	Shader *shader = instance()->getShader();
	if (shader != nullptr)
		luax_pushtype(L, GRAPHICS_SHADER_ID, shader);
	else
		lua_pushnil(L);
	return 1;
}

// Copies one set of default sources into the static tables of Shader, indexed by renderer (0 for
// glsl, 1 for glsles) and by gamma, which is 0 or 1. idx must be a positive index because the loop
// pushes values while it still uses it.
void readDefaultCode(lua_State *L, int idx, int gamma)
{
	const char *langs[2] = { "glsl", "glsles" };
	for (int renderer = 0; renderer < 2; renderer++)
	{
		lua_getfield(L, idx, langs[renderer]);
		luaL_checktype(L, -1, LUA_TTABLE);

		// Each push moves the language table one place down, hence -1, -2 and -3. Afterwards
		// vertex is at -3, pixel at -2 and videopixel at -1, with the table under them.
		lua_getfield(L, -1, "vertex");
		lua_getfield(L, -2, "pixel");
		lua_getfield(L, -3, "videopixel");

		// The video shader differs from the default one only in its pixel part, so both receive
		// the same vertex code.
		std::string vertex = luax_checkstring(L, -3);
		Shader::defaultCode[renderer][gamma].vertex = vertex;
		Shader::defaultCode[renderer][gamma].pixel = luax_checkstring(L, -2);
		Shader::defaultVideoCode[renderer][gamma].vertex = vertex;
		Shader::defaultVideoCode[renderer][gamma].pixel = luax_checkstring(L, -1);

		// Three strings and the language table, which leaves the stack as it was for the next
		// renderer.
		lua_pop(L, 4);
	}
}

int w__setDefaultShaderCode(lua_State *L)
{
	luaL_checktype(L, 1, LUA_TTABLE);
	luaL_checktype(L, 2, LUA_TTABLE);

	// Argument 1 fills the sources for gamma index 0 and argument 2 those for index 1. Both sets
	// have to be stored before the default shaders are created from them.
	readDefaultCode(L, 1, 0);
	readDefaultCode(L, 2, 1);

	luax_catchexcept(L, [&]() { instance()->createDefaultShaders(); });
	return 0;
}

// Textures.

// Drops the reference a proxy made inside a wrapper holds, as its finalizer
// would. Only for proxies the game has never seen.
static void releaseTemporaryProxy(lua_State *L, int idx)
{
	Proxy *p = luax_toproxy(L, idx);
	if (p != nullptr && p->object != nullptr)
	{
		p->object->release();
		// With a null object the proxy no longer stands for a reference, so its finalizer has
		// nothing left to drop and the object is not released twice.
		p->object = nullptr;
	}
}

// Makes an image from image data, compressed data, or anything the image module can turn into one
// of these. Argument 1 is converted in place, extra mipmap levels are converted to the same kind,
// and the image is then built from the list of levels. The data stays on the Lua stack during all
// this, since the list itself holds only raw pointers.
int w_newImage(lua_State *L)
{
	checkCreated(L);

	Image::Flags flags;
	// Extra mipmap levels given by the game are converted to ImageData and
	// kept alive on the Lua stack until the image holds them.
	int extralevelsindex = 0;

	if (!lua_isnoneornil(L, 2))
	{
		luaL_checktype(L, 2, LUA_TTABLE);

		lua_getfield(L, 2, "mipmaps");
		if (lua_istable(L, -1))
		{
			flags.mipmaps = true;
			// The table stays on the stack and is remembered by its absolute index, which remains
			// valid while more values are pushed above it. A value of 0 means no table was given,
			// as Lua indices start at 1.
			extralevelsindex = lua_gettop(L);
		}
		else
		{
			flags.mipmaps = luax_toboolean(L, -1);
			lua_pop(L, 1);
		}

		flags.linear = luax_boolflag(L, 2, "linear", false);
	}

	// Files become CompressedImageData when the image module recognises a
	// texture container, ImageData otherwise; extra levels follow the kind
	// of the first.
	bool compressed = luax_istype(L, 1, IMAGE_COMPRESSED_IMAGE_DATA_ID);
	bool convertedlevel = false;
	if (!compressed && !luax_istype(L, 1, IMAGE_IMAGE_DATA_ID))
	{
		convertedlevel = true;
		image::Image *imagemodule = Module::getInstance<image::Image>(Module::M_IMAGE);
		if (imagemodule == nullptr)
			return luaL_error(L, "Cannot load images without the voze.image module.");

		// Read the file once: the FileData replaces the argument.
		bool ownfiledata = !luax_istype(L, 1, FILESYSTEM_FILE_DATA_ID);
		// Whether the caller passed a FileData is noted before the argument is replaced. One that
		// belongs to the game must not have its reference dropped below.
		filesystem::FileData *fdata = filesystem::luax_getfiledata(L, 1);
		luax_pushtype(L, FILESYSTEM_FILE_DATA_ID, fdata);
		lua_replace(L, 1);
		// The second function drops the reference that luax_getfiledata returned. The proxy now in
		// slot 1 has its own and keeps the file's bytes available for the conversion.
		luax_catchexcept(L, [&]() { compressed = imagemodule->isCompressed(fdata); }, [&](bool) { fdata->release(); });
		// Keeps a second handle on the file's proxy, since the conversion on the next lines
		// overwrites slot 1 with its result.
		lua_pushvalue(L, 1);
		int fileindex = lua_gettop(L);
		luax_convobj(L, 1, "image", compressed ? "newCompressedData" : "newImageData");
		// The file's bytes were read for this call alone: let them go now
		// rather than when the collector, which does not know their size,
		// gets round to the proxy. Games loading textures in a loop would
		// otherwise grow by whole files per load. (Compressed data that reads
		// its levels in place holds its own reference: the bytes then live
		// exactly as long as the levels.)
		if (ownfiledata)
			releaseTemporaryProxy(L, fileindex);
	}

	Type leveltype = compressed ? IMAGE_COMPRESSED_IMAGE_DATA_ID : IMAGE_IMAGE_DATA_ID;
	const char *converter = compressed ? "newCompressedData" : "newImageData";

	// Raw pointers, not references. Level 0 is kept alive by slot 1 and the others by the values
	// left on the stack in the loop below.
	std::vector<Data *> levels;
	levels.push_back(luax_checktype<Data>(L, 1, leveltype));

	if (extralevelsindex != 0)
	{
		size_t n = luax_objlen(L, extralevelsindex);
		for (size_t i = 1; i <= n; i++)
		{
			lua_rawgeti(L, extralevelsindex, (int) i);
			// An extra level of the wrong kind, such as a file name, is converted in place at the
			// top of the stack. If the first level is compressed, the others go through
			// newCompressedData as well.
			if (!luax_istype(L, -1, leveltype))
				luax_convobj(L, lua_gettop(L), "image", converter);
			levels.push_back(luax_checktypeelement<Data>(L, -1, 2, (int) i, leveltype));
			// Stays on the stack, referenced, until the image retains it.
		}
	}

	Image *image = nullptr;
	luax_catchexcept(L, [&]() {
		if (compressed)
		{
			std::vector<image::CompressedImageData *> clevels;
			// These casts, like those in the other branch, rest on the checks above: each entry
			// was accepted only as leveltype, and compressed selects the matching class.
			for (Data *d : levels)
				clevels.push_back((image::CompressedImageData *) d);
			image = new Image(clevels, flags);
		}
		else
		{
			std::vector<image::ImageData *> ilevels;
			for (Data *d : levels)
				ilevels.push_back((image::ImageData *) d);
			image = new Image(ilevels, flags);
		}
	});

	if (image == nullptr)
		return luaL_error(L, "Could not load image.");

	// Likewise the level decoded from the file: the image holds its own
	// reference, so once the image is dropped its pixels or blocks (and a
	// file that compressed data reads in place) go with it, not when the
	// collector reaches this proxy. getData makes a new proxy for it.
	if (convertedlevel)
		releaseTemporaryProxy(L, 1);

	luax_pushtype(L, GRAPHICS_IMAGE_ID, image);
	image->release();
	return 1;
}

int w_newQuad(lua_State *L)
{
	checkCreated(L);

	Quad::Viewport v;
	v.x = luaL_checknumber(L, 1);
	v.y = luaL_checknumber(L, 2);
	v.w = luaL_checknumber(L, 3);
	v.h = luaL_checknumber(L, 4);

	double sw = luaL_checknumber(L, 5);
	double sh = luaL_checknumber(L, 6);

	Quad *quad = instance()->newQuad(v, sw, sh);
	luax_pushnewtype(L, GRAPHICS_QUAD_ID, quad);
	quad->release();
	return 1;
}

int w_newCanvas(lua_State *L)
{
	checkCreated(L);

	// Without arguments the canvas takes the current width and height of the graphics module, with
	// format "normal" and no multisampling.
	int width = luax_optint(L, 1, instance()->getWidth());
	int height = luax_optint(L, 2, instance()->getHeight());
	const char *str = luaL_optstring(L, 3, "normal");
	int msaa = luax_optint(L, 4, 0);

	Canvas::Format format;
	// The format name is resolved before anything is created, so a bad name has nothing to clean
	// up.
	if (!Canvas::getConstant(str, format))
		return luaL_error(L, "Invalid Canvas format: %s", str);

	Canvas *canvas = nullptr;
	luax_catchexcept(L, [&]() { canvas = instance()->newCanvas(width, height, format, msaa); });

	if (canvas == nullptr)
		return luaL_error(L, "Canvas not created, but no error thrown. I don't even...");

	luax_pushtype(L, GRAPHICS_CANVAS_ID, canvas);
	canvas->release();
	return 1;
}

// Fonts and text.

// Fonts are made from voze.font's rasterizers; the module is loaded on
// demand when the game's configuration left it out.
void requireFontModule(lua_State *L)
{
	luax_require(L, "voze.font");
	// Discards the value left by the require, so that callers find their arguments at the same
	// indices from the top as before.
	lua_pop(L, 1);
}

// The current font, or the built-in one (Vera Sans 12) made once and set.
opengl::Font *getFontOrDefault(lua_State *L)
{
	// Tries three sources in order: the font that is set, the default font made earlier, and
	// finally a new default font. The getters and text drawing use this, so a program that sets no
	// font pays for the built-in one only when it first needs it.
	opengl::Graphics *g = instance();
	if (g->getFont() != nullptr)
		return (opengl::Font *) g->getFont();

	if (g->getDefaultFont() == nullptr)
	{
		requireFontModule(L);
		auto *fontmodule = Module::getInstance<font::Font>(Module::M_FONT);
		if (fontmodule == nullptr)
			luaL_error(L, "The default font needs the voze.font module.");

		luax_catchexcept(L, [&]() {
			// ACQUIRE makes the holder take over the reference that comes with a new object
			// instead of adding one. Both holders release theirs at the end of the lambda, also
			// when an exception is thrown, and the font lives on through the reference kept by
			// setDefaultFont.
			StrongRef<font::Rasterizer> r(fontmodule->newTrueTypeRasterizer(12, font::freetype::TrueTypeRasterizer::HINTING_NORMAL),
			                              StrongRef<font::Rasterizer>::ACQUIRE);
			StrongRef<opengl::Font> f(new opengl::Font(r.get(), g->getDefaultFilter()), StrongRef<opengl::Font>::ACQUIRE);
			g->setDefaultFont(f.get());
		});
	}

	// Makes the default the current font, so the next call returns at the first test.
	g->setFont(g->getDefaultFont());
	return (opengl::Font *) g->getDefaultFont();
}

int pushNewFont(lua_State *L, font::Rasterizer *r)
{
	opengl::Font *f = nullptr;
	// The new font starts with the module's default filter as it is now. The rasterizer is owned
	// by the caller's Lua value, which stays on the stack during the call.
	luax_catchexcept(L, [&]() { f = new opengl::Font(r, instance()->getDefaultFilter()); });
	luax_pushtype(L, GRAPHICS_FONT_ID, f);
	f->release();
	return 1;
}

int w_newFont(lua_State *L)
{
	checkCreated(L);

	if (!luax_istype(L, 1, FONT_RASTERIZER_ID))
	{
		requireFontModule(L);
		std::vector<int> idxs;
		// All arguments are forwarded to newRasterizer, and at least one index is passed even for
		// an empty call: with lua_gettop at 0 the list is still {1}. The conversion leaves the
		// rasterizer in slot 1.
		for (int i = 1; i <= std::max(lua_gettop(L), 1); i++)
			idxs.push_back(i);
		luax_convobj(L, idxs.data(), (int) idxs.size(), "font", "newRasterizer");
	}

	return pushNewFont(L, font::luax_checkrasterizer(L, 1));
}

int w_newImageFont(lua_State *L)
{
	checkCreated(L);

	if (luax_istype(L, 1, GRAPHICS_IMAGE_ID))
	{
		Image *image = luax_checktype<Image>(L, 1, GRAPHICS_IMAGE_ID);
		// Has to come before the next step, which takes element 0 of the image's uncompressed data
		// to serve as the glyph source.
		if (image->isCompressed())
			return luaL_argerror(L, 1, "Image must not be compressed.");
		luax_pushtype(L, IMAGE_IMAGE_DATA_ID, image->getImageData()[0].get());
		lua_replace(L, 1);
	}

	if (!luax_istype(L, 1, FONT_RASTERIZER_ID))
	{
		luaL_checkstring(L, 2);
		requireFontModule(L);
		int idxs[] = { 1, 2, 3 };
		// The third argument is optional and is forwarded only when present, so that
		// newImageRasterizer can tell it was left out. The glyph string in argument 2 was already
		// required above.
		luax_convobj(L, idxs, lua_isnoneornil(L, 3) ? 2 : 3, "font", "newImageRasterizer");
	}

	return pushNewFont(L, font::luax_checkrasterizer(L, 1));
}

int w_setFont(lua_State *L)
{
	opengl::Font *f = luax_checkfont(L, 1);
	instance()->setFont(f);
	return 0;
}

int w_setNewFont(lua_State *L)
{
	// The new font is left on top of the stack, where the next line finds it. Returning ret also
	// hands the font to the caller.
	int ret = w_newFont(L);
	instance()->setFont(luax_checkfont(L, -1));
	return ret;
}

int w_getFont(lua_State *L)
{
	checkCreated(L);
	luax_pushtype(L, GRAPHICS_FONT_ID, getFontOrDefault(L));
	return 1;
}

int w_print(lua_State *L)
{
	// A plain string, the common case, is read where Lua keeps it (it stays
	// on the stack for the call); coloured text is copied out of its table.
	opengl::Font::ColoredStringRef plain = { nullptr, 0, { 255, 255, 255, 255 } };
	std::vector<opengl::Font::ColoredString> text;
	if (lua_type(L, 1) == LUA_TSTRING)
		plain.str = lua_tolstring(L, 1, &plain.len);
	else
		luax_checkcoloredstring(L, 1, text);
	float m[9];
	luax_checktransform(L, 2, m);

	// Tested after the arguments were read, so wrong arguments raise an error even without a
	// window, while correct ones simply draw nothing.
	if (!instance()->isCreated())
		return 0;

	opengl::Font *f = getFontOrDefault(L);
	luax_catchexcept(L, [&]() {
		// str is non-null only when argument 1 was a string, even an empty one, so it also tells
		// which of the two text forms was read.
		if (plain.str != nullptr)
			f->print(&plain, 1, m);
		else
			f->print(text, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
	});
	return 0;
}

int w_printf(lua_State *L)
{
	std::vector<opengl::Font::ColoredString> text;
	luax_checkcoloredstring(L, 1, text);
	float x = (float) luaL_checknumber(L, 2);
	float y = (float) luaL_checknumber(L, 3);
	float wrap = (float) luaL_checknumber(L, 4);

	opengl::Font::AlignMode align = opengl::Font::ALIGN_LEFT;
	if (!lua_isnoneornil(L, 5))
	{
		const char *str = luaL_checkstring(L, 5);
		if (!opengl::Font::getConstant(str, align))
			return luaL_error(L, "Incorrect alignment: %s", str);
	}

	// r, sx, sy, ox, oy, kx, ky follow the alignment.
	float m[9];
	// Starting at 4 with the first two skipped puts r at index 6, just after the alignment. For
	// printf("a", 0, 0, 100, "left", 0.5, 2), m[2] is 0.5 from index 6, m[3] is 2 from index 7,
	// and m[4] copies m[3].
	luax_checktransform(L, 4, m, 2);

	if (!instance()->isCreated())
		return 0;

	opengl::Font *f = getFontOrDefault(L);
	luax_catchexcept(L, [&]() { f->printf(text, x, y, wrap, align, m[2], m[3], m[4], m[5], m[6], m[7], m[8]); });
	return 0;
}

int w_newText(lua_State *L)
{
	checkCreated(L);
	opengl::Font *f = luax_checkfont(L, 1);

	std::vector<opengl::Font::ColoredString> text;
	// The text is optional; without it the object starts from an empty list.
	if (!lua_isnoneornil(L, 2))
		luax_checkcoloredstring(L, 2, text);

	opengl::Text *t = nullptr;
	luax_catchexcept(L, [&]() { t = new opengl::Text(f, text); });
	luax_pushtype(L, GRAPHICS_TEXT_ID, t);
	t->release();
	return 1;
}

// Draws argument 1, optionally restricted by a quad in argument 2, with up to nine transform
// numbers after that. Most of the code serves to keep the frequent call cheap: the proxy is looked
// up once, absent numbers cost no API call, and an image may go directly into the batch. Whatever
// cannot take the short way ends in the general draw at the bottom.
int w_draw(lua_State *L)
{
	Drawable *drawable = nullptr;
	Texture *texture = nullptr;
	Quad *quad = nullptr;
	int startidx = 2;

	Image *image = nullptr;
	// A number at 2, the usual call, is no quad.
	int t2 = lua_type(L, 2);
	if (t2 == LUA_TUSERDATA && luax_istype(L, 2, GRAPHICS_QUAD_ID))
	{
		texture = luax_checktexture(L, 1);
		quad = luax_checktype<Quad>(L, 2, GRAPHICS_QUAD_ID);
		startidx = 3;
	}
	else if (t2 == LUA_TNIL && !lua_isnoneornil(L, 3))
		return luax_typerror(L, 2, "Quad");
	else
	{
		// luax_checktype's test, with the proxy looked up once.
		Proxy *p = luax_toproxy(L, 1);
		// The type's range is tested before it is used as an index into typeFlags, and the null
		// object check rejects a proxy whose object was already released.
		if (p == nullptr || p->type <= INVALID_ID || p->type >= TYPE_MAX_ENUM
		    || !typeFlags[p->type][GRAPHICS_DRAWABLE_ID] || p->object == nullptr)
			luax_typerror_for(L, 1, GRAPHICS_DRAWABLE_ID);
		drawable = (Drawable *) p->object;
		if (p->type == GRAPHICS_IMAGE_ID)
			image = static_cast<Image *>(drawable);
	}

	// Only the arguments given are read: draw(image, x, y) is the common
	// call and the hot path of most games. One API call per number; anything
	// else (nil, a numeric string, a wrong type) goes through
	// luax_optnumberarg, which takes the default or raises.
	float args[9] = { 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
	// draw(image, 10, 20) has top 3 and startidx 2, so given is 2 and only x and y are read. The
	// clamp covers calls with no numbers at all and ignores arguments beyond the ninth.
	int given = std::min(std::max(lua_gettop(L) - startidx + 1, 0), 9);
	for (int i = 0; i < given; i++)
	{
		int isnum = 0;
		lua_Number n = lua_tonumberx(L, startidx + i, &isnum);
		// For sy the default is the sx read just before; for the others it is the preset value
		// still in the array.
		if (!isnum)
			n = luax_optnumberarg(L, startidx + i, i == 4 ? args[3] : args[i]);
		args[i] = (float) n;
	}
	// With at most four numbers sy was not given and follows sx: for draw(image, 10, 20, 0, 2)
	// given is 4, args[3] is 2, and args[4] becomes 2 here.
	if (given <= 4)
		args[4] = args[3];
	float x = args[0], y = args[1], a = args[2], sx = args[3], sy = args[4];
	float ox = args[5], oy = args[6], kx = args[7], ky = args[8];

	// An Image straight into the batch when it can go there (nothing to
	// throw on that path).
	if (image != nullptr && image->drawBatched(x, y, a, sx, sy, ox, oy, kx, ky))
		return 0;

	luax_catchexcept(L, [&]() {
		if (!instance()->isCreated())
			return;
		// Both are set together in the quad branch above; otherwise both are null and drawable is
		// the one that was filled in.
		if (texture != nullptr && quad != nullptr)
			texture->drawq(quad, x, y, a, sx, sy, ox, oy, kx, ky);
		else
			drawable->draw(x, y, a, sx, sy, ox, oy, kx, ky);
	});
	return 0;
}

// Primitives.

Graphics::DrawMode checkDrawMode(lua_State *L, int idx)
{
	Graphics::DrawMode mode;
	const char *str = luaL_checkstring(L, idx);
	// Every shape call names its mode: the two names first, before hashing.
	if (strcmp(str, "fill") == 0)
		return Graphics::DRAW_FILL;
	if (strcmp(str, "line") == 0)
		return Graphics::DRAW_LINE;
	if (!Graphics::getConstant(str, mode))
		luaL_error(L, "Invalid draw mode: %s", str);
	return mode;
}

// A client vertex array of n values with room after it: Mesa's no-op driver
// (GALLIUM_NOOP) writes bytes up to 0xa0 past the start of one (see the
// shapes' arrays in Primitives.cpp).
template <typename T>
void resizeClientArray(std::vector<T> &v, size_t n)
{
	// Reserves at least 256 bytes whatever n is: 64 floats or 256 bytes. Six floats thus get a
	// capacity of 64 or more while size() stays 6, so callers can still use size() as the number
	// of values. Reserving first also means the resize does not reallocate.
	v.reserve(std::max(n, (size_t) 256 / sizeof(T)));
	v.resize(n);
}

// Segment counts: the argument when given, else the shape's default.
int optSegments(lua_State *L, int idx, lua_Number def)
{
	// The default arrives as a Lua number and goes through the same conversion as a given
	// argument, so both end up as an int in the same way.
	if (lua_isnoneornil(L, idx))
		return luax_toint(def);
	return luax_toint(luaL_checknumber(L, idx));
}

// The coordinates of a vertex list given either as one table at idx or as
// the arguments from idx on; n is the number of values. Non-numbers read
// as 0.
void readCoords(lua_State *L, int idx, bool istable, int n, float *out)
{
	if (!istable)
	{
		for (int i = 0; i < n; i++)
			out[i] = (float) lua_tonumber(L, idx + i);
		return;
	}

	// Table values are pushed a batch at a time and popped together: long
	// lines spend most of their time here.
	const int BATCH = 64;
	// Lua guarantees C functions only a small number of free stack slots, so room for a whole
	// batch is requested once, before the loop.
	luaL_checkstack(L, BATCH, "too many vertices");
	int top = lua_gettop(L);
	// With n = 150 the batches are 64, 64 and 22 values. Each batch lies at top + 1 onwards in
	// list order, and lua_settop removes it in one call before the next begins. idx has to be
	// positive, as it is used while the values pile up.
	for (int first = 0; first < n; first += BATCH)
	{
		int count = std::min(BATCH, n - first);
		for (int i = 0; i < count; i++)
			lua_rawgeti(L, idx, first + i + 1);
		for (int i = 0; i < count; i++)
			out[first + i] = (float) lua_tonumber(L, top + 1 + i);
		lua_settop(L, top);
	}
}

// How many values a vertex list at idx has, and whether it is one table.
int countCoords(lua_State *L, int idx, bool &istable)
{
	int n = lua_gettop(L) - idx + 1;
	// A table counts as the vertex list only when it is the last and only argument from idx on.
	// With several arguments, each of them is one value.
	istable = n == 1 && lua_istable(L, idx);
	if (istable)
		n = (int) std::min(luax_objlen(L, idx), (size_t) INT_MAX);
	return std::max(n, 0);
}

int w_points(lua_State *L)
{
	bool istable = false;
	int n = countCoords(L, 1, istable);

	bool tableoftables = false;
	if (istable && n > 0)
	{
		// The first element decides the form for the whole list: a table there means one table for
		// each point, anything else means a flat list of coordinates.
		lua_rawgeti(L, 1, 1);
		tableoftables = lua_istable(L, -1);
		lua_pop(L, 1);
	}

	if (!tableoftables && n % 2 != 0)
		return luaL_error(L, "Number of vertex components must be a multiple of two");

	// The flat list {10, 20, 30, 40} has n = 4 and gives two points; {{10, 20}, {30, 40}} has n =
	// 2 and gives two as well. Only the second form can carry colours, so only then is the colour
	// array filled.
	size_t numpoints = tableoftables ? (size_t) n : (size_t) n / 2;
	std::vector<float> coords;
	std::vector<uint8_t> colors;

	luax_catchexcept(L, [&]() {
		resizeClientArray(coords, numpoints * 2);
		if (tableoftables)
			resizeClientArray(colors, numpoints * 4);
	});

	if (!tableoftables)
		readCoords(L, 1, istable, n, coords.data());
	else
	{
		// {x, y, r, g, b, a}, colours 255 when absent.
		for (size_t i = 0; i < numpoints; i++)
		{
			lua_rawgeti(L, 1, (int) i + 1);
			bool ispoint = lua_istable(L, -1);
			for (int j = 1; j <= 6; j++)
			{
				// After j - 1 pushes the point's table is at -1 - (j - 1): at -1 for j = 1 and at
				// -3 for j = 3. An entry that is not a table gets six nils, which read below as
				// position 0, 0 in white.
				if (ispoint)
					lua_rawgeti(L, -1 - (j - 1), j);
				else
					lua_pushnil(L);
			}
			coords[i * 2 + 0] = (float) lua_tonumber(L, -6);
			coords[i * 2 + 1] = (float) lua_tonumber(L, -5);
			for (int j = 0; j < 4; j++)
				colors[i * 4 + j] = lua_isnoneornil(L, -4 + j) ? 255 : luax_tobyte(lua_tonumber(L, -4 + j));
			// Six values and the entry itself, so the stack does not grow with the number of
			// points.
			lua_pop(L, 7);
		}
	}

	luax_catchexcept(L, [&]() {
		instance()->points(coords.data(), tableoftables ? colors.data() : nullptr, numpoints);
	});
	return 0;
}

int w_line(lua_State *L)
{
	bool istable = false;
	int n = countCoords(L, 1, istable);

	if (n % 2 != 0)
		return luaL_error(L, "Number of vertex components must be a multiple of two");
	// Four numbers are two points. This also covers an empty call, where n is 0 and passes the
	// test for an even count.
	if (n < 4)
		return luaL_error(L, "Need at least two vertices to draw a line");

	// Every value is written before it is read: no need to clear the array.
	std::unique_ptr<float[]> coords;
	luax_catchexcept(L, [&]() { coords.reset(new float[(size_t) n]); });
	readCoords(L, 1, istable, n, coords.get());

	luax_catchexcept(L, [&]() { instance()->polyline(coords.get(), (size_t) n); });
	return 0;
}

// The FFI path of line: count floats, already checked by the Lua side. 0
// when drawn, -1 when the line failed, so that the C function raises the
// error. Exceptions must not cross the FFI.
int ffi_line(const float *coords, int count)
{
	if (coords == nullptr || count < 4 || count % 2 != 0)
		return -1;
	try
	{
		// count is the number of floats, not of points, the same unit that w_line passes: a line
		// between two points has 4.
		instance()->polyline(coords, (size_t) count);
		return 0;
	}
	catch (...)
	{
		return -1;
	}
}

// Mirrors voze_Line_FFI, which the script below declares through ffi.cdef and reads from a raw
// pointer. The two declarations must change together, as nothing compares them.
struct FFI_Line
{
	int (*line)(const float *coords, int count);
};

// Lua keeps only the bare address of this table, so it has to exist for as long as the state can
// call it; static storage provides that.
const FFI_Line lineffifuncs = { ffi_line };

// With the JIT on, a line given as one plain table of numbers (no
// metatable) is copied into a float array by a compiled Lua loop and drawn
// through the FFI: reading long tables value by value through the C API
// costs more than tracing the line. Anything else (separate numbers,
// numeric strings or other values, bad counts, failures) goes to the C
// function, as a tail call, which raises the errors.
const char lineffi_lua[] = R"lua(
local graphics, ffifuncspointer, jitstate, ffi = ...

if not ffi then
	return
end

pcall(ffi.cdef, [[
typedef struct voze_Line_FFI {
	int (*line)(const float *coords, int count);
} voze_Line_FFI;
]])

local ffiline = ffi.cast("voze_Line_FFI *", ffifuncspointer).line
local line = graphics.line
local type, rawget, getmetatable, select, pcall = type, rawget, getmetatable, select, pcall
local jitstatus = jit.status

-- With the JIT turned off later the copy would be interpreted, slower than
-- the C function's reads. Asking costs as much as drawing a few short
-- lines, so the answer is kept until this many more values were copied.
local CHECK_VALUES = 65536
local jiton, untilcheck = true, 0

-- Reused by every call; grows to the longest line drawn.
local buffer, capacity = nil, 0

local function copied(points, n)
	if n > capacity then
		local ok, grown = pcall(ffi.new, "float[?]", n)
		if not ok then
			return nil
		end
		buffer, capacity = grown, n
	end
	local b = buffer
	for i = 1, n do
		local v = rawget(points, i)
		if type(v) ~= "number" then
			return nil
		end
		b[i - 1] = v
	end
	return b
end

function graphics.line(points, ...)
	if jitstate.on and type(points) == "table" and select("#", ...) == 0 and getmetatable(points) == nil then
		local n = #points
		if n >= 4 and n % 2 == 0 and n <= 0x7fffffff then
			untilcheck = untilcheck - n
			if untilcheck < 0 then
				untilcheck = CHECK_VALUES
				jiton = jitstatus() == true
			end
			local b = jiton and copied(points, n)
			if b and ffiline(b, n) == 0 then
				return
			end
		end
	end
	return line(points, ...)
end
)lua";

// Expects the module table on top of the stack and leaves it there. The script takes the existing
// graphics.line as its fallback, so this must run after the C functions were registered. When no
// ffi is available, it returns early and the C function stays in place.
void installLineFFI(lua_State *L)
{
	// One less than the array size, to leave the string's terminating zero out of the chunk.
	if (luaL_loadbuffer(L, lineffi_lua, sizeof(lineffi_lua) - 1, "wrap_Graphics_line.lua") != 0)
		lua_error(L);
	// The loaded chunk is on top, so the module table is at -2. The four pushes from here on match
	// the script's parameters graphics, ffifuncspointer, jitstate and ffi in that order.
	lua_pushvalue(L, -2);
	lua_pushlightuserdata(L, (void *) &lineffifuncs);
	luax_pushjitstate(L);
	luax_pushjitffi(L);
	lua_call(L, 4, 0);
}

int w_polygon(lua_State *L)
{
	Graphics::DrawMode mode = checkDrawMode(L, 1);

	bool istable = false;
	int n = countCoords(L, 2, istable);

	if (n % 2 != 0)
		return luaL_error(L, "Number of vertex components must be a multiple of two");
	if (n < 6)
		return luaL_error(L, "Need at least three vertices to draw a polygon");

	// The list closes with a copy of its first vertex.
	std::vector<float> coords;
	luax_catchexcept(L, [&]() { resizeClientArray(coords, (size_t) n + 2); });
	readCoords(L, 2, istable, n, coords.data());
	// A triangle has n = 6, fills indices 0 to 5, and gets its first point again at 6 and 7. The
	// polygon call then receives 8 values.
	coords[n] = coords[0];
	coords[n + 1] = coords[1];

	luax_catchexcept(L, [&]() { instance()->polygon(mode, coords.data(), coords.size()); });
	return 0;
}

int w_rectangle(lua_State *L)
{
	Graphics::DrawMode mode = checkDrawMode(L, 1);
	float x = (float) luaL_checknumber(L, 2);
	float y = (float) luaL_checknumber(L, 3);
	float w = (float) luaL_checknumber(L, 4);
	float h = (float) luaL_checknumber(L, 5);

	// Without a corner radius the plain rectangle is drawn, and arguments 7 and 8 are not looked
	// at.
	if (lua_isnoneornil(L, 6))
	{
		luax_catchexcept(L, [&]() { instance()->rectangle(mode, x, y, w, h); });
		return 0;
	}

	float rx = (float) luaL_checknumber(L, 6);
	float ry = (float) luaL_optnumber(L, 7, rx);
	// The larger radius sets the default number of segments: radii 30 and 50 give floor(50 / 2) =
	// 25, and a radius of 8 gives 10. At the limit of 20 both rules give 10, so there is no jump.
	lua_Number m = std::max(rx, ry);
	int segments = optSegments(L, 8, m > 20 ? std::floor(m / 2) : 10);

	luax_catchexcept(L, [&]() { instance()->rectangle(mode, x, y, w, h, rx, ry, segments); });
	return 0;
}

// A circle's segments when none are given: its radius, at least 10.
lua_Number circleSegments(float radius)
{
	// A radius of 37.8 gives 37 and a radius of 4 gives 10. The C and FFI versions of circle both
	// use this, so they draw the same shape.
	return std::floor(std::max((lua_Number) radius, (lua_Number) 10));
}

int w_circle(lua_State *L)
{
	Graphics::DrawMode mode = checkDrawMode(L, 1);
	float x = (float) luaL_checknumber(L, 2);
	float y = (float) luaL_checknumber(L, 3);
	float radius = (float) luaL_checknumber(L, 4);
	int segments = optSegments(L, 5, circleSegments(radius));

	luax_catchexcept(L, [&]() { instance()->circle(mode, x, y, radius, segments); });
	return 0;
}

int w_ellipse(lua_State *L)
{
	Graphics::DrawMode mode = checkDrawMode(L, 1);
	float x = (float) luaL_checknumber(L, 2);
	float y = (float) luaL_checknumber(L, 3);
	float a = (float) luaL_checknumber(L, 4);
	float b = (float) luaL_optnumber(L, 5, a);
	// Added as Lua numbers. Radii 40 and 20 give a sum of 60 and so 30 segments; radii 10 and 10
	// stay below the limit and give 15.
	lua_Number sum = (lua_Number) a + b;
	int segments = optSegments(L, 6, sum > 30 ? std::floor(sum / 2) : 15);

	luax_catchexcept(L, [&]() { instance()->ellipse(mode, x, y, a, b, segments); });
	return 0;
}

int w_arc(lua_State *L)
{
	Graphics::DrawMode mode = checkDrawMode(L, 1);

	// The arc mode is optional; the numbers then start one place later.
	int start = 2;
	Graphics::ArcMode arcmode = Graphics::ARC_PIE;
	// Tests the actual type, because lua_isstring would also accept a number and take the x
	// coordinate for a mode.
	if (lua_type(L, 2) == LUA_TSTRING)
	{
		const char *str = lua_tostring(L, 2);
		if (!Graphics::getConstant(str, arcmode))
			return luaL_error(L, "Invalid arc mode: %s", str);
		start = 3;
	}

	float x = (float) luaL_checknumber(L, start);
	float y = (float) luaL_checknumber(L, start + 1);
	float radius = (float) luaL_checknumber(L, start + 2);
	float angle1 = (float) luaL_checknumber(L, start + 3);
	float angle2 = (float) luaL_checknumber(L, start + 4);

	// The default follows the share of the full circle that the arc covers. Half a turn at radius
	// 100 gives 50 segments, a quarter at radius 20 gives 5 and is raised to 10. From a full turn
	// on, the whole radius is used. The absolute value makes the direction of the angles
	// irrelevant.
	lua_Number angle = std::fabs((lua_Number) angle1 - angle2);
	lua_Number r = (lua_Number) luax_toint(radius);
	lua_Number n = angle < 2 * M_PI ? std::floor(angle / (2 * M_PI) * r) : r;
	int segments = optSegments(L, start + 5, n > 10 ? n : 10);

	luax_catchexcept(L, [&]() { instance()->arc(mode, arcmode, x, y, radius, angle1, angle2, segments); });
	return 0;
}

// SpriteBatch and Mesh.

int w_newSpriteBatch(lua_State *L)
{
	checkCreated(L);

	Texture *texture = luax_checktexture(L, 1);
	// Room for 1000 sprites is the default when no size is given.
	int size = luax_toint(luaL_optnumber(L, 2, 1000));

	opengl::Mesh::Usage usage = opengl::Mesh::USAGE_DYNAMIC;
	if (lua_gettop(L) > 2)
	{
		const char *str = luaL_checkstring(L, 3);
		if (!opengl::Mesh::getConstant(str, usage))
			return luaL_error(L, "Invalid SpriteBatch usage hint: %s", str);
	}

	opengl::SpriteBatch *t = nullptr;
	luax_catchexcept(L, [&]() { t = instance()->newSpriteBatch(texture, size, usage); });

	luax_pushtype(L, GRAPHICS_SPRITE_BATCH_ID, t);
	t->release();
	return 1;
}

opengl::Mesh::DrawMode optMeshDrawMode(lua_State *L, int idx)
{
	// A mesh is drawn as a fan unless another mode is named. An unknown name raises an error and
	// does not come back, so the returned mode is a valid one.
	opengl::Mesh::DrawMode mode = opengl::Mesh::DRAWMODE_FAN;
	if (!lua_isnoneornil(L, idx))
	{
		const char *str = luaL_checkstring(L, idx);
		if (!opengl::Mesh::getConstant(str, mode))
			luaL_error(L, "Invalid mesh draw mode: %s", str);
	}
	return mode;
}

opengl::Mesh::Usage optMeshUsage(lua_State *L, int idx)
{
	opengl::Mesh::Usage usage = opengl::Mesh::USAGE_DYNAMIC;
	if (!lua_isnoneornil(L, idx))
	{
		const char *str = luaL_checkstring(L, idx);
		if (!opengl::Mesh::getConstant(str, usage))
			luaL_error(L, "Invalid mesh usage hint: %s", str);
	}
	return usage;
}

// The format table at idx: {{name, data type name, components}, ...}.
std::vector<opengl::Mesh::AttribFormat> checkVertexFormat(lua_State *L, int idx)
{
	// Checks the first entry on its own so that a wrong kind of table is reported as a bad
	// argument, before the loop looks at single fields.
	lua_rawgeti(L, idx, 1);
	if (!lua_istable(L, -1))
		luaL_argerror(L, idx, "table of tables expected");
	lua_pop(L, 1);

	std::vector<opengl::Mesh::AttribFormat> format;
	size_t n = luax_objlen(L, idx);
	for (size_t i = 1; i <= n; i++)
	{
		lua_rawgeti(L, idx, (int) i);
		luaL_checktype(L, -1, LUA_TTABLE);
		// The entry's table moves down with each push, so its index goes from -1 to -3. Afterwards
		// the name is at -3, the type name at -2, the component count at -1, and the table at -4,
		// which is why four values are popped at the end.
		lua_rawgeti(L, -1, 1);
		lua_rawgeti(L, -2, 2);
		lua_rawgeti(L, -3, 3);

		opengl::Mesh::AttribFormat f;
		f.name = luax_checkstring(L, -3);
		const char *tname = luaL_checkstring(L, -2);
		if (!opengl::Mesh::getConstant(tname, f.type))
			luaL_error(L, "Invalid Mesh vertex data type name: %s", tname);
		f.components = luax_toint(luaL_checknumber(L, -1));
		// The upper limit is also what lets one attribute of floats fit into the four-float buffer
		// that newCustomMesh fills.
		if (f.components <= 0 || f.components > 4)
			luaL_error(L, "Number of vertex attribute components must be between 1 and 4 (got %d)", f.components);

		lua_pop(L, 4);
		format.push_back(f);
	}
	return format;
}

// Makes a mesh with a vertex format of its own. Argument 2 selects the source: a number reserves
// that many vertices, a Data object supplies raw bytes, and a table of tables is written vertex by
// vertex. The optional mode and usage, and the format, are read first, so errors in them are
// raised before a mesh exists.
int newCustomMesh(lua_State *L)
{
	opengl::Mesh::DrawMode mode = optMeshDrawMode(L, 3);
	opengl::Mesh::Usage usage = optMeshUsage(L, 4);
	std::vector<opengl::Mesh::AttribFormat> format = checkVertexFormat(L, 1);

	opengl::Mesh *t = nullptr;

	if (lua_isnumber(L, 2))
	{
		int count = luax_toint(lua_tonumber(L, 2));
		luax_catchexcept(L, [&]() { t = instance()->newMesh(format, count, mode, usage); });
	}
	else if (luax_istype(L, 2, DATA_ID))
	{
		Data *d = luax_checktype<Data>(L, 2, DATA_ID);
		luax_catchexcept(L, [&]() { t = instance()->newMesh(format, d->getData(), d->getSize(), mode, usage); });
	}
	else
	{
		bool tableoftables = false;
		if (lua_istable(L, 2))
		{
			lua_rawgeti(L, 2, 1);
			tableoftables = lua_istable(L, -1);
			lua_pop(L, 1);
		}
		if (!tableoftables)
			return luaL_argerror(L, 2, "expected table of tables");

		size_t n = luax_objlen(L, 2);
		int count = (int) std::min(n, (size_t) INT_MAX);
		luax_catchexcept(L, [&]() { t = instance()->newMesh(format, count, mode, usage); });

		// Lua owns the mesh from here, so a bad vertex below cannot leak it.
		luax_pushtype(L, GRAPHICS_MESH_ID, t);
		t->release();

		// The values of a whole vertex would need this many slots, with two more for its table and
		// spare. The stack is extended once here instead of for each vertex.
		int total = 0;
		for (const opengl::Mesh::AttribFormat &f : format)
			total += f.components;
		luaL_checkstack(L, total + 2, "too many vertex components");

		char data[sizeof(float) * 4];
		for (int i = 0; i < count; i++)
		{
			lua_rawgeti(L, 2, i + 1);
			luaL_checktype(L, -1, LUA_TTABLE);
			// pos is the 1-based place in the vertex's flat list. With a first attribute of 2
			// components and a second of 4, the first reads elements 1 and 2, pos becomes 3, and
			// the second reads 3 to 6.
			int pos = 1;
			for (size_t a = 0; a < format.size(); a++)
			{
				// After c pushes the vertex's table is at -1 - c. When the loop ends, the
				// attribute's first component is at -components, the index handed to the writer
				// below.
				for (int c = 0; c < format[a].components; c++)
					lua_rawgeti(L, -1 - c, pos + c);
				luax_writeAttributeData(L, -format[a].components, format[a].type, format[a].components, data);
				lua_pop(L, format[a].components);
				luax_catchexcept(L, [&]() { t->setVertexAttribute((size_t) i, (int) a, data, sizeof(data)); });
				pos += format[a].components;
			}
			lua_pop(L, 1);
		}

		// Done once after all attributes are set, rather than after each of them.
		luax_catchexcept(L, [&]() { t->flush(); });
		return 1;
	}

	luax_pushtype(L, GRAPHICS_MESH_ID, t);
	t->release();
	return 1;
}

int newStandardMesh(lua_State *L)
{
	// Lets the code below treat anything that is not a number as a table. A numeric string passes
	// as a number.
	if (!lua_isnumber(L, 1) && !lua_istable(L, 1))
		return luaL_argerror(L, 1, "table or number expected");

	opengl::Mesh::DrawMode mode = optMeshDrawMode(L, 2);
	opengl::Mesh::Usage usage = optMeshUsage(L, 3);

	opengl::Mesh *t = nullptr;

	if (lua_isnumber(L, 1))
	{
		int count = luax_toint(lua_tonumber(L, 1));
		luax_catchexcept(L, [&]() { t = instance()->newMesh(count, mode, usage); });
	}
	else
	{
		size_t n = luax_objlen(L, 1);
		std::vector<Vertex> vertices;
		luax_catchexcept(L, [&]() {
			// Checks the total size before memory is reserved for it. Both steps can throw, so
			// they run inside the lambda.
			checkBufferSize(n, sizeof(Vertex), "Mesh");
			vertices.reserve(n);
		});

		for (size_t i = 1; i <= n; i++)
		{
			lua_rawgeti(L, 1, (int) i);
			if (!lua_istable(L, -1))
				return luax_typerror(L, 1, "table of tables");

			// Pushes the eight fields of one vertex; after j - 1 pushes its table is at -j, so the
			// same expression finds it each time.
			for (int j = 1; j <= 8; j++)
				lua_rawgeti(L, -j, j);
			int top = lua_gettop(L);

			Vertex v;
			// The fields occupy top - 7 to top in list order. The position is required, texture
			// coordinates default to 0 and colour components to 255: {10, 20} gives a white vertex
			// at 10, 20 with texture coordinates 0, 0.
			v.x = (float) luaL_checknumber(L, top - 7);
			v.y = (float) luaL_checknumber(L, top - 6);
			v.s = (float) luaL_optnumber(L, top - 5, 0.0);
			v.t = (float) luaL_optnumber(L, top - 4, 0.0);
			v.r = lua_isnoneornil(L, top - 3) ? 255 : luax_tobyte(luaL_checknumber(L, top - 3));
			v.g = lua_isnoneornil(L, top - 2) ? 255 : luax_tobyte(luaL_checknumber(L, top - 2));
			v.b = lua_isnoneornil(L, top - 1) ? 255 : luax_tobyte(luaL_checknumber(L, top - 1));
			v.a = lua_isnoneornil(L, top) ? 255 : luax_tobyte(luaL_checknumber(L, top));
			vertices.push_back(v);

			// Eight fields and the vertex's table.
			lua_pop(L, 9);
		}

		luax_catchexcept(L, [&]() { t = instance()->newMesh(vertices, mode, usage); });
	}

	luax_pushtype(L, GRAPHICS_MESH_ID, t);
	t->release();
	return 1;
}

int w_newMesh(lua_State *L)
{
	checkCreated(L);

	// A format table comes first when the second argument is the vertex
	// data (a count, a table or a Data).
	int t2 = lua_type(L, 2);
	// newMesh(format, 4) has a number second and takes the custom path. newMesh(vertices, "fan")
	// has a string second, and newMesh(4) no table first, so both use the standard vertex layout.
	if (lua_istable(L, 1) && (t2 == LUA_TNUMBER || t2 == LUA_TTABLE || t2 == LUA_TUSERDATA))
		return newCustomMesh(L);
	return newStandardMesh(L);
}

// Particle systems.

int w_newParticleSystem(lua_State *L)
{
	checkCreated(L);

	Texture *texture = luax_checktexture(L, 1);
	lua_Number size = luaL_optnumber(L, 2, 1000);
	// Written as a negated range test so that NaN is rejected too. It also ensures the cast to
	// uint32_t below is given a value in range.
	if (!(size >= 1 && size <= ParticleSystem::MAX_PARTICLES))
		return luaL_error(L, "Invalid ParticleSystem size");

	ParticleSystem *t = nullptr;
	luax_catchexcept(L, [&]() { t = instance()->newParticleSystem(texture, (uint32_t) size); });

	luax_pushtype(L, GRAPHICS_PARTICLE_SYSTEM_ID, t);
	t->release();
	return 1;
}

// Video.

int w__newVideo(lua_State *L)
{
	checkCreated(L);

	// Anything but a stream goes through voze.video.newVideoStream.
	if (!luax_istype(L, 1, VIDEO_VIDEO_STREAM_ID))
		luax_convobj(L, 1, "video", "newVideoStream");

	// After the conversion slot 1 holds a stream in either case; it stays there while the video is
	// created from it.
	video::VideoStream *stream = luax_checktype<video::VideoStream>(L, 1, VIDEO_VIDEO_STREAM_ID);
	opengl::Video *v = nullptr;
	luax_catchexcept(L, [&]() { v = instance()->newVideo(stream); });
	luax_pushtype(L, GRAPHICS_VIDEO_ID, v);
	v->release();
	return 1;
}

// The names registered in the module table, ended by the null pair. _shaderCodeToGLSL and
// _transformGLSLErrorMessages, which w_newShader fetches from that table, come from the embedded
// script and not from this list.
const luaL_Reg functions[] = {
	{ "reset", w_reset },
	{ "clear", w_clear },
	{ "discard", w_discard },
	{ "present", w_present },
	{ "setColor", w_setColor },
	{ "getColor", w_getColor },
	{ "setBackgroundColor", w_setBackgroundColor },
	{ "getBackgroundColor", w_getBackgroundColor },
	{ "setColorMask", w_setColorMask },
	{ "getColorMask", w_getColorMask },
	{ "setBlendMode", w_setBlendMode },
	{ "getBlendMode", w_getBlendMode },
	{ "setDefaultFilter", w_setDefaultFilter },
	{ "getDefaultFilter", w_getDefaultFilter },
	{ "setDefaultMipmapFilter", w_setDefaultMipmapFilter },
	{ "getDefaultMipmapFilter", w_getDefaultMipmapFilter },
	{ "setLineWidth", w_setLineWidth },
	{ "setLineStyle", w_setLineStyle },
	{ "setLineJoin", w_setLineJoin },
	{ "getLineWidth", w_getLineWidth },
	{ "getLineStyle", w_getLineStyle },
	{ "getLineJoin", w_getLineJoin },
	{ "setPointSize", w_setPointSize },
	{ "getPointSize", w_getPointSize },
	{ "setWireframe", w_setWireframe },
	{ "isWireframe", w_isWireframe },
	{ "newScreenshot", w_newScreenshot },
	{ "setCanvas", w_setCanvas },
	{ "getCanvas", w_getCanvas },
	{ "getSupported", w_getSupported },
	{ "getCanvasFormats", w_getCanvasFormats },
	{ "getCompressedImageFormats", w_getCompressedImageFormats },
	{ "getRendererInfo", w_getRendererInfo },
	{ "getSystemLimits", w_getSystemLimits },
	{ "getStats", w_getStats },
	{ "isCreated", w_isCreated },
	{ "isActive", w_isActive },
	{ "isGammaCorrect", w_isGammaCorrect },
	{ "getWidth", w_getWidth },
	{ "getHeight", w_getHeight },
	{ "getDimensions", w_getDimensions },
	{ "setScissor", w_setScissor },
	{ "intersectScissor", w_intersectScissor },
	{ "getScissor", w_getScissor },
	{ "stencil", w_stencil },
	{ "setStencilTest", w_setStencilTest },
	{ "getStencilTest", w_getStencilTest },
	{ "push", w_push },
	{ "pop", w_pop },
	{ "rotate", w_rotate },
	{ "scale", w_scale },
	{ "translate", w_translate },
	{ "shear", w_shear },
	{ "origin", w_origin },

	{ "newShader", w_newShader },
	{ "setShader", w_setShader },
	{ "getShader", w_getShader },
	{ "_setDefaultShaderCode", w__setDefaultShaderCode },
	{ "_setBatching", w__setBatching },
	{ "_isBatching", w__isBatching },
	{ "_getBatchedVertices", w__getBatchedVertices },

	{ "newImage", w_newImage },
	{ "newQuad", w_newQuad },
	{ "newCanvas", w_newCanvas },
	{ "draw", w_draw },

	{ "points", w_points },
	{ "line", w_line },
	{ "polygon", w_polygon },
	{ "rectangle", w_rectangle },
	{ "circle", w_circle },
	{ "ellipse", w_ellipse },
	{ "arc", w_arc },

	{ "newFont", w_newFont },
	{ "newImageFont", w_newImageFont },
	{ "setNewFont", w_setNewFont },
	{ "setFont", w_setFont },
	{ "getFont", w_getFont },
	{ "print", w_print },
	{ "printf", w_printf },
	{ "newText", w_newText },

	{ "newSpriteBatch", w_newSpriteBatch },
	{ "newMesh", w_newMesh },
	{ "newParticleSystem", w_newParticleSystem },

	{ "_newVideo", w__newVideo },
	{ nullptr, nullptr }
};

// For the FFI paths of rectangle (without corner radii) and circle, called
// from compiled Lua with plain numbers and the mode as 0 (fill) or 1 (line).
// 0 when drawn; -1 when the C function must run instead and raise the error
// (no graphics module, or the draw failed). A function called through the
// FFI must not reach Lua at all: no Lua API, no Lua error, no exception.
int ffi_rectangle(int mode, double x, double y, double w, double h)
{
	opengl::Graphics *g = instance();
	if (g == nullptr || (mode != 0 && mode != 1))
		return -1;
	try
	{
		g->rectangle(mode == 0 ? Graphics::DRAW_FILL : Graphics::DRAW_LINE, (float) x, (float) y, (float) w, (float) h);
		return 0;
	}
	catch (...)
	{
		return -1;
	}
}

int ffi_circle(int mode, double x, double y, double radius, int hassegments, double segments)
{
	opengl::Graphics *g = instance();
	if (g == nullptr || (mode != 0 && mode != 1))
		return -1;
	try
	{
		float r = (float) radius;
		// The default count is computed from the radius already rounded to float, as in w_circle,
		// so both routes choose the same number. hassegments is needed because a plain double has
		// no way to say that the argument was absent.
		g->circle(mode == 0 ? Graphics::DRAW_FILL : Graphics::DRAW_LINE, (float) x, (float) y, r,
		          luax_toint(hassegments ? segments : circleSegments(r)));
		return 0;
	}
	catch (...)
	{
		return -1;
	}
}

// Runs one FFI draw of the object behind proxy p, if it is a live T: 0 when
// drawn (or nothing to draw into yet), -1 when the C function must run
// instead and raise the error.
template <typename T, typename Draw>
int ffiDrawObject(Proxy *p, Type type, Draw draw)
{
	// Gives null when the proxy does not hold a live object of this type; the -1 then sends the
	// caller to the C function, which can raise a proper error.
	T *object = luax_ffitotype<T>(p, type);
	opengl::Graphics *g = instance();
	if (object == nullptr || g == nullptr)
		return -1;
	try
	{
		// Without a window nothing is drawn, but the call counts as done, matching the silent
		// return in w_draw.
		if (g->isCreated())
			draw(object);
		return 0;
	}
	catch (...)
	{
		return -1;
	}
}

// draw(texture, x, y, ...) of an Image or Canvas with plain numbers, the
// defaults filled in by the caller.
int ffi_draw(Proxy *p, double x, double y, double a, double sx, double sy, double ox, double oy, double kx, double ky)
{
	// An Image straight into the batch when it can go there.
	if (p != nullptr && p->type == GRAPHICS_IMAGE_ID)
	{
		// When the image cannot be batched, control falls through to the general path below, which
		// checks the proxy again as a texture and so also serves canvases.
		Image *image = luax_ffitotype<Image>(p, GRAPHICS_IMAGE_ID);
		if (image != nullptr
		    && image->drawBatched((float) x, (float) y, (float) a, (float) sx, (float) sy, (float) ox, (float) oy,
		                          (float) kx, (float) ky))
			return 0;
	}
	return ffiDrawObject<Texture>(p, GRAPHICS_TEXTURE_ID, [&](Texture *texture) {
		texture->draw((float) x, (float) y, (float) a, (float) sx, (float) sy, (float) ox, (float) oy, (float) kx,
		              (float) ky);
	});
}

// draw(texture, x, y), the most common call of all.
int ffi_drawat(Proxy *p, double x, double y)
{
	if (p != nullptr && p->type == GRAPHICS_IMAGE_ID)
	{
		Image *image = luax_ffitotype<Image>(p, GRAPHICS_IMAGE_ID);
		if (image != nullptr && image->drawAtBatched((float) x, (float) y))
			return 0;
	}
	// Neutral values for the rest: no rotation, a scale of 1, and no offset or shear.
	return ffi_draw(p, x, y, 0.0, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0);
}

// draw(text, x, y, ...) of a Text, the same way.
int ffi_textdraw(Proxy *p, double x, double y, double a, double sx, double sy, double ox, double oy, double kx,
                 double ky)
{
	return ffiDrawObject<opengl::Text>(p, GRAPHICS_TEXT_ID, [&](opengl::Text *text) {
		text->draw((float) x, (float) y, (float) a, (float) sx, (float) sy, (float) ox, (float) oy, (float) kx,
		           (float) ky);
	});
}

// draw(text, x, y): a plain move, which builds no matrix.
int ffi_textdrawat(Proxy *p, double x, double y)
{
	return ffiDrawObject<opengl::Text>(p, GRAPHICS_TEXT_ID, [&](opengl::Text *text) { text->drawAt((float) x, (float) y); });
}

// Passed to the embedded primitives script as a bare pointer. The order and signatures of the
// fields are the whole agreement between the two sides, so a change here needs the same change in
// the script's declaration.
struct FFI_Primitives
{
	int (*rectangle)(int mode, double x, double y, double w, double h);
	int (*circle)(int mode, double x, double y, double radius, int hassegments, double segments);
	int (*draw)(Proxy *p, double x, double y, double a, double sx, double sy, double ox, double oy, double kx,
	            double ky);
	int (*drawat)(Proxy *p, double x, double y);
	int (*textdraw)(Proxy *p, double x, double y, double a, double sx, double sy, double ox, double oy, double kx,
	                double ky);
	int (*textdrawat)(Proxy *p, double x, double y);
};

const FFI_Primitives ffiprimitives = { ffi_rectangle, ffi_circle, ffi_draw, ffi_drawat, ffi_textdraw, ffi_textdrawat };

// Openers for the object types, ended by null. They are passed to the module's registration, which
// has to come before the type metatables are fetched in luaopen_voze_graphics.
const lua_CFunction types[] = {
	luaopen_drawable,
	luaopen_texture,
	luaopen_image,
	luaopen_quad,
	luaopen_canvas,
	luaopen_shader,
	luaopen_font,
	luaopen_text,
	luaopen_spritebatch,
	luaopen_mesh,
	luaopen_particlesystem,
	luaopen_video,
	nullptr
};

} // anonymous namespace

} // graphics
} // voze

// Loads the module in a fixed order: the instance, then the table with its functions and types,
// then three scripts that extend or replace entries of that table. Each script is called with the
// table as its first argument and returns nothing, so the table is on top of the stack again for
// the next one and finally for the caller.
extern "C" int luaopen_voze_graphics(lua_State *L)
{
	using namespace voze;
	using namespace voze::graphics;

	opengl::Graphics *inst = luax_instancemodule<opengl::Graphics>(L, Module::M_GRAPHICS, [] { return new opengl::Graphics(); });
	int n = luax_register_module(L, { inst, "graphics", MODULE_GRAPHICS_ID, functions, types });

	// The script adds the shader templating functions to the module table
	// and hands over the default shader code.
	if (luaL_loadbuffer(L, (const char *) voze_graphics_wrap_lua, voze_graphics_wrap_lua_size, "wrap_Graphics.lua") == 0)
	{
		// The chunk was just pushed above the module table, so the table is at -2; its copy
		// becomes the script's only argument.
		lua_pushvalue(L, -2);
		lua_call(L, 1, 0);
	}
	else
		lua_error(L);

	if (luaL_loadbuffer(L, (const char *) voze_graphics_primitives_lua, voze_graphics_primitives_lua_size,
	                    "wrap_Primitives.lua") != 0)
		return lua_error(L);
	lua_pushvalue(L, -2);
	// The address of a constant with static storage, so it stays valid for the calls the script
	// makes later.
	lua_pushlightuserdata(L, (void *) &ffiprimitives);
	// The script is given the metatables of the types whose draws have FFI entry points. With the
	// table, the pointer, the JIT state and the ffi library, this makes the seven arguments of the
	// call below.
	luax_gettypemetatable(L, GRAPHICS_IMAGE_ID);
	luax_gettypemetatable(L, GRAPHICS_CANVAS_ID);
	luax_gettypemetatable(L, GRAPHICS_TEXT_ID);
	luax_pushjitstate(L);
	luax_pushjitffi(L);
	lua_call(L, 7, 0);

	installLineFFI(L);
	// The number of values that registration left for the caller; the scripts above have added
	// none.
	return n;
}
