#pragma once

#include "common/runtime.h"
#include "modules/font/GlyphData.h"
#include "modules/font/Rasterizer.h"

namespace voze
{
namespace font
{

Rasterizer *luax_checkrasterizer(lua_State *L, int idx);
GlyphData *luax_checkglyphdata(lua_State *L, int idx);

// An optional whole number (a font size, a spacing): NaN reads as 0 and
// values outside the int range saturate, so sizes reach the rasterizers'
// own range check instead of converting with undefined results.
int luax_optint(lua_State *L, int idx, int def);

// A glyph given as a number; values outside 0 to 2^32-1 become a code point
// no font has.
uint32_t luax_checkcodepoint(lua_State *L, int idx);

} // font
} // voze

extern "C" int luaopen_voze_font(lua_State *L);
extern "C" int luaopen_rasterizer(lua_State *L);
extern "C" int luaopen_glyphdata(lua_State *L);
