#pragma once

#include "common/runtime.h"
#include "common/Exception.h"
#include "modules/graphics/Texture.h"
#include "modules/graphics/Quad.h"

#include <cstdint>

namespace voze
{
namespace graphics
{

Texture *luax_checktexture(lua_State *L, int idx);

// Pushes an Image or a Canvas as its own type; raises "Unable to determine
// texture type." for anything else.
void luax_pushtexture(lua_State *L, Texture *texture);

// A Lua number as an int, saturating instead of overflowing (NaN gives 0).
inline int luax_toint(lua_Number n)
{
	if (!(n == n))
		return 0;
	if (n >= 2147483647.0)
		return 2147483647;
	if (n <= -2147483648.0)
		return -2147483647 - 1;
	return (int) n;
}

// A Lua number as a colour byte: its integer part, low 8 bits (no clamping;
// values no integer can hold give 0).
inline uint8_t luax_tobyte(lua_Number n)
{
	if (!(n > -9.0e18 && n < 9.0e18))
		return 0;
	return (uint8_t) (int64_t) n;
}

// Texture filters as Lua arguments (min [, mag=min [, anisotropy=1]]) and
// results (min, mag, anisotropy).
int luax_checkfilter(lua_State *L, int idx, Texture::Filter &f);
int luax_pushfilter(lua_State *L, const Texture::Filter &f);

// The object behind a proxy handed to an FFI fast path, or null when the
// pointer is not a live proxy of that type: the fast path then falls back to
// the C function, which raises the error.
template <typename T>
T *luax_ffitotype(Proxy *p, Type type)
{
	if (p == nullptr || p->tag != PROXY_TAG || p->object == nullptr || p->type <= INVALID_ID || p->type >= TYPE_MAX_ENUM
	    || !typeFlags[p->type][type])
		return nullptr;
	return (T *) p->object;
}

// luaL_optnumber with one API call for the usual number: numeric strings are
// taken and other values raise the same error as luaL_checknumber.
inline lua_Number luax_optnumberarg(lua_State *L, int idx, lua_Number def)
{
	int isnum = 0;
	lua_Number n = lua_tonumberx(L, idx, &isnum);
	if (isnum)
		return n;
	if (lua_isnoneornil(L, idx))
		return def;
	return luaL_checknumber(L, idx);
}

// luaL_checknumber with one API call for a number: anything else raises
// luaL_checknumber's error.
inline lua_Number luax_checknumberarg(lua_State *L, int idx)
{
	int isnum = 0;
	lua_Number n = lua_tonumberx(L, idx, &isnum);
	return isnum ? n : luaL_checknumber(L, idx);
}

int luaopen_drawable(lua_State *L);
int luaopen_texture(lua_State *L);
int luaopen_image(lua_State *L);
int luaopen_canvas(lua_State *L);
int luaopen_quad(lua_State *L);
int luaopen_shader(lua_State *L);
int luaopen_spritebatch(lua_State *L);
int luaopen_mesh(lua_State *L);
int luaopen_particlesystem(lua_State *L);
int luaopen_video(lua_State *L);

// Mesh vertex data: the Lua values at idx, idx + 1 ... as one attribute's
// bytes (floats default to 0, bytes take the low 8 bits and default to 255),
// and back. write returns the byte after the attribute.
char *luax_writeAttributeData(lua_State *L, int idx, int type, int components, char *data);
const char *luax_readAttributeData(lua_State *L, int type, int components, const char *data);

} // graphics
} // voze

extern "C" int luaopen_voze_graphics(lua_State *L);
