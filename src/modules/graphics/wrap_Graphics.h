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

// A Lua number as a colour byte: its integer part, low 8 bits (no clamping;
// values no integer can hold give 0).
inline uint8_t luax_tobyte(lua_Number n)
{
	if (!(n > -9.0e18 && n < 9.0e18))
		return 0;
	return (uint8_t) (int64_t) n;
}

int luaopen_drawable(lua_State *L);
int luaopen_texture(lua_State *L);
int luaopen_image(lua_State *L);
int luaopen_canvas(lua_State *L);
int luaopen_quad(lua_State *L);
int luaopen_shader(lua_State *L);

} // graphics
} // voze

extern "C" int luaopen_voze_graphics(lua_State *L);
