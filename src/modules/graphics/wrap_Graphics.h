#pragma once

#include "common/runtime.h"
#include "common/Exception.h"
#include "modules/graphics/Texture.h"
#include "modules/graphics/Quad.h"

namespace voze
{
namespace graphics
{

Texture *luax_checktexture(lua_State *L, int idx);

int luaopen_drawable(lua_State *L);
int luaopen_texture(lua_State *L);
int luaopen_image(lua_State *L);
int luaopen_canvas(lua_State *L);
int luaopen_quad(lua_State *L);
int luaopen_shader(lua_State *L);

} // graphics
} // voze

extern "C" int luaopen_voze_graphics(lua_State *L);
