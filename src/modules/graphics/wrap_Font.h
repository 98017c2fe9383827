#pragma once

#include "common/runtime.h"
#include "modules/graphics/opengl/Font.h"

namespace voze
{
namespace graphics
{

opengl::Font *luax_checkfont(lua_State *L, int idx);

// Text at idx: a string, or a table alternating colour tables {r, g, b [, a]}
// and strings (a colour applies to the strings after it; white before any).
void luax_checkcoloredstring(lua_State *L, int idx, std::vector<opengl::Font::ColoredString> &strings);

// The nine optional transform numbers x, y, r, sx, sy (=sx), ox, oy, kx, ky
// starting at idx; with first = 2 the reading starts at r (x and y are 0 and
// idx + 2 holds r), for calls that take x and y elsewhere.
void luax_checktransform(lua_State *L, int idx, float out[9], int first = 0);

int luaopen_font(lua_State *L);
int luaopen_text(lua_State *L);

} // graphics
} // voze
