/*
 * Lets other bindings read Bezier curves from Lua and register their type.
 */
#pragma once

#include "common/runtime.h"
#include "modules/math/BezierCurve.h"

namespace voze
{
namespace math
{

BezierCurve *luax_checkbeziercurve(lua_State *L, int idx);
extern "C" int luaopen_beziercurve(lua_State *L);

} // math
} // voze
