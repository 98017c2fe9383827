/*
 * Lets wrap_Math.cpp read CompressedData arguments from Lua and register their type.
 */
#pragma once

#include "common/runtime.h"
#include "modules/math/CompressedData.h"

namespace voze
{
namespace math
{

CompressedData *luax_checkcompresseddata(lua_State *L, int idx);
extern "C" int luaopen_compresseddata(lua_State *L);

} // math
} // voze
