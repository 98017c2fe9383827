// Lua methods of SpriteBatch.

#include "modules/graphics/wrap_Graphics.h"
#include "common/embedded.h"
#include "modules/graphics/opengl/SpriteBatch.h"

#include <algorithm>

// The Lua half of SpriteBatch (the FFI paths of add and set), embedded.
extern const unsigned char voze_graphics_spritebatch_lua[];
extern const size_t voze_graphics_spritebatch_lua_size;

namespace voze
{
namespace graphics
{

using opengl::Mesh;
using opengl::SpriteBatch;

namespace
{

SpriteBatch *luax_checkspritebatch(lua_State *L, int idx)
{
	return luax_checktype<SpriteBatch>(L, idx, GRAPHICS_SPRITE_BATCH_ID);
}

// add and set: [quad,] x, y, angle, sx, sy, ox, oy, kx, ky from startidx.
// index -1 appends. The index written, or -1.
int addSprite(lua_State *L, SpriteBatch *t, int startidx, int index)
{
	Quad *quad = nullptr;
	// One type query for the usual number there.
	int first = lua_type(L, startidx);
	if (first == LUA_TUSERDATA && luax_istype(L, startidx, GRAPHICS_QUAD_ID))
	{
		quad = luax_checktype<Quad>(L, startidx, GRAPHICS_QUAD_ID);
		startidx++;
	}
	else if (first == LUA_TNIL && !lua_isnoneornil(L, startidx + 1))
		return luax_typerror(L, startidx, "Quad");

	// Arguments past the last one given take their defaults without an API
	// call each: most sprites are added by position only.
	int top = lua_gettop(L);
	auto opt = [L, top](int idx, lua_Number def) { return idx > top ? def : luax_optnumberarg(L, idx, def); };
	float x = (float) opt(startidx, 0.0);
	float y = (float) opt(startidx + 1, 0.0);
	float a = (float) opt(startidx + 2, 0.0);
	float sx = (float) opt(startidx + 3, 1.0);
	float sy = (float) opt(startidx + 4, sx);
	float ox = (float) opt(startidx + 5, 0.0);
	float oy = (float) opt(startidx + 6, 0.0);
	float kx = (float) opt(startidx + 7, 0.0);
	float ky = (float) opt(startidx + 8, 0.0);

	int written = -1;
	luax_catchexcept(L, [&]() {
		if (quad != nullptr)
			written = t->addq(quad, x, y, a, sx, sy, ox, oy, kx, ky, index);
		else
			written = t->add(x, y, a, sx, sy, ox, oy, kx, ky, index);
	});
	return written;
}

// Appends and gives Lua a 1-based id: index 0 comes back as 1, and -1, nothing written, as 0.
int w_SpriteBatch_add(lua_State *L)
{
	SpriteBatch *t = luax_checkspritebatch(L, 1);
	int index = addSprite(L, t, 2, -1);
	lua_pushinteger(L, index + 1);
	return 1;
}

// Overwrites the sprite with the given id, so id 1 addresses index 0. The other arguments start at
// 3, one place later than for add, and nothing is returned to Lua.
int w_SpriteBatch_set(lua_State *L)
{
	SpriteBatch *t = luax_checkspritebatch(L, 1);
	int id = luax_toint(luaL_checknumber(L, 2));
	// Ids outside the batch write nothing; id 0 must not become "append".
	addSprite(L, t, 3, id >= 1 ? id - 1 : -2);
	return 0;
}

int w_SpriteBatch_clear(lua_State *L)
{
	luax_checkspritebatch(L, 1)->clear();
	return 0;
}

int w_SpriteBatch_flush(lua_State *L)
{
	SpriteBatch *t = luax_checkspritebatch(L, 1);
	luax_catchexcept(L, [&]() { t->flush(); });
	return 0;
}

int w_SpriteBatch_setTexture(lua_State *L)
{
	SpriteBatch *t = luax_checkspritebatch(L, 1);
	Texture *tex = luax_checktexture(L, 2);
	luax_catchexcept(L, [&]() { t->setTexture(tex); });
	return 0;
}

int w_SpriteBatch_getTexture(lua_State *L)
{
	luax_pushtexture(L, luax_checkspritebatch(L, 1)->getTexture());
	return 1;
}

// Clamps before the cast, because a value outside the byte range would not convert to the nearest
// colour: 300 gives 255, -5 gives 0. Fractions are cut off, so 127.9 gives 127.
uint8_t colorByte(lua_Number n)
{
	return (uint8_t) std::min(std::max(n, (lua_Number) 0), (lua_Number) 255);
}

int w_SpriteBatch_setColor(lua_State *L)
{
	SpriteBatch *t = luax_checkspritebatch(L, 1);

	// Decided by the number of arguments, not by nil: setColor() takes this branch, while
	// setColor(nil) goes on to the number checks and raises an error.
	if (lua_gettop(L) <= 1)
	{
		t->setColor();
		return 0;
	}

	Color c;
	if (lua_istable(L, 2))
	{
		// Pushes four elements in order, which leaves red at -4 and alpha at -1. A table of three
		// numbers pushes nil for alpha, and the optional read turns that into 255.
		for (int i = 1; i <= 4; i++)
			lua_rawgeti(L, 2, i);
		c.r = colorByte(luaL_checknumber(L, -4));
		c.g = colorByte(luaL_checknumber(L, -3));
		c.b = colorByte(luaL_checknumber(L, -2));
		c.a = colorByte(luaL_optnumber(L, -1, 255));
		lua_pop(L, 4);
	}
	else
	{
		c.r = colorByte(luaL_checknumber(L, 2));
		c.g = colorByte(luaL_checknumber(L, 3));
		c.b = colorByte(luaL_checknumber(L, 4));
		c.a = colorByte(luaL_optnumber(L, 5, 255));
	}

	t->setColor(c);
	return 0;
}

// Returns the components in the same 0-255 range that setColor takes, or no values at all when the
// batch reports no colour.
int w_SpriteBatch_getColor(lua_State *L)
{
	const Color *c = luax_checkspritebatch(L, 1)->getColor();
	if (c == nullptr)
		return 0;

	lua_pushnumber(L, c->r);
	lua_pushnumber(L, c->g);
	lua_pushnumber(L, c->b);
	lua_pushnumber(L, c->a);
	return 4;
}

int w_SpriteBatch_getCount(lua_State *L)
{
	lua_pushinteger(L, luax_checkspritebatch(L, 1)->getCount());
	return 1;
}

int w_SpriteBatch_setBufferSize(lua_State *L)
{
	SpriteBatch *t = luax_checkspritebatch(L, 1);
	int size = luax_toint(luaL_checknumber(L, 2));
	luax_catchexcept(L, [&]() { t->setBufferSize(size); });
	return 0;
}

int w_SpriteBatch_getBufferSize(lua_State *L)
{
	lua_pushinteger(L, luax_checkspritebatch(L, 1)->getBufferSize());
	return 1;
}

int w_SpriteBatch_attachAttribute(lua_State *L)
{
	SpriteBatch *t = luax_checkspritebatch(L, 1);
	std::string name = luax_checkstring(L, 2);
	Mesh *m = luax_checktype<Mesh>(L, 3, GRAPHICS_MESH_ID);
	luax_catchexcept(L, [&]() { t->attachAttribute(name, m); });
	return 0;
}

// Sprite ids min to max, 1-based; no argument draws every sprite again.
int w_SpriteBatch_setDrawRange(lua_State *L)
{
	SpriteBatch *t = luax_checkspritebatch(L, 1);
	if (lua_isnoneornil(L, 2))
	{
		t->setDrawRange();
		return 0;
	}

	// In Lua numbers: the huge ones saturate instead of wrapping.
	int min = luax_toint(luaL_checknumber(L, 2) - 1);
	// Once the first bound is given the second is required too. Ids 3 to 5 reach the batch as
	// indices 2 and 4, both inclusive.
	int max = luax_toint(luaL_checknumber(L, 3) - 1);
	luax_catchexcept(L, [&]() { t->setDrawRange(min, max); });
	return 0;
}

// Undoes the shift of setDrawRange, so indices 2 and 4 come back as 3 and 5. With no range set the
// call returns no values.
int w_SpriteBatch_getDrawRange(lua_State *L)
{
	int min = 0, max = 0;
	if (!luax_checkspritebatch(L, 1)->getDrawRange(min, max))
		return 0;
	lua_pushinteger(L, min + 1);
	lua_pushinteger(L, max + 1);
	return 2;
}

const luaL_Reg w_SpriteBatch_functions[] = {
	{ "add", w_SpriteBatch_add },
	{ "set", w_SpriteBatch_set },
	{ "clear", w_SpriteBatch_clear },
	{ "flush", w_SpriteBatch_flush },
	{ "setTexture", w_SpriteBatch_setTexture },
	{ "getTexture", w_SpriteBatch_getTexture },
	{ "setColor", w_SpriteBatch_setColor },
	{ "getColor", w_SpriteBatch_getColor },
	{ "getCount", w_SpriteBatch_getCount },
	{ "setBufferSize", w_SpriteBatch_setBufferSize },
	{ "getBufferSize", w_SpriteBatch_getBufferSize },
	{ "attachAttribute", w_SpriteBatch_attachAttribute },
	{ "setDrawRange", w_SpriteBatch_setDrawRange },
	{ "getDrawRange", w_SpriteBatch_getDrawRange },
	{ nullptr, nullptr }
};

// For the FFI path: add (index -1) or set with plain numbers. The sprite id
// written (index + 1), 0 when nothing was written, or -1 when the pointer is
// not a live SpriteBatch or the write failed, so that the C method raises
// the error. Exceptions must not cross the FFI.
// The batch behind a proxy handed to the FFI path, or null. A proxy of the
// batch type itself, the usual case, needs no look-up in the type table.
inline SpriteBatch *ffiBatch(Proxy *p)
{
	if (p != nullptr && p->tag == PROXY_TAG && p->type == GRAPHICS_SPRITE_BATCH_ID)
		return (SpriteBatch *) p->object;
	return luax_ffitotype<SpriteBatch>(p, GRAPHICS_SPRITE_BATCH_ID);
}

int ffi_add(Proxy *p, int index, double x, double y, double a, double sx, double sy, double ox, double oy, double kx,
            double ky)
{
	SpriteBatch *t = ffiBatch(p);
	if (t == nullptr)
		return -1;
	try
	{
		return t->add((float) x, (float) y, (float) a, (float) sx, (float) sy, (float) ox, (float) oy, (float) kx,
		              (float) ky, index) + 1;
	}
	catch (...)
	{
		return -1;
	}
}

// As ffi_add for a sprite given by its position only, the usual call: the
// other arguments take their defaults here instead of crossing the FFI.
int ffi_addAt(Proxy *p, int index, double x, double y)
{
	SpriteBatch *t = ffiBatch(p);
	if (t == nullptr)
		return -1;
	try
	{
		return t->add((float) x, (float) y, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, index) + 1;
	}
	catch (...)
	{
		return -1;
	}
}

// As ffi_addAt, appending: add's usual call.
int ffi_append(Proxy *p, double x, double y)
{
	SpriteBatch *t = ffiBatch(p);
	if (t == nullptr)
		return -1;
	try
	{
		return t->add((float) x, (float) y, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1) + 1;
	}
	catch (...)
	{
		return -1;
	}
}

struct FFI_SpriteBatch
{
	int (*add)(Proxy *p, int index, double x, double y, double a, double sx, double sy, double ox, double oy, double kx,
	           double ky);
	int (*addAt)(Proxy *p, int index, double x, double y);
	int (*append)(Proxy *p, double x, double y);
};

const FFI_SpriteBatch ffifuncs = { ffi_add, ffi_addAt, ffi_append };

} // anonymous namespace

int luaopen_spritebatch(lua_State *L)
{
	int ret = luax_register_type(L, GRAPHICS_SPRITE_BATCH_ID, "SpriteBatch", w_SpriteBatch_functions, nullptr);
	if (luaL_loadbuffer(L, (const char *) voze_graphics_spritebatch_lua, voze_graphics_spritebatch_lua_size,
	                    "wrap_SpriteBatch.lua") != 0)
		return lua_error(L);
	luax_gettypemetatable(L, GRAPHICS_SPRITE_BATCH_ID);
	lua_pushlightuserdata(L, (void *) &ffifuncs);
	luax_pushjitffi(L);
	lua_call(L, 3, 0);
	return ret;
}

} // graphics
} // voze
