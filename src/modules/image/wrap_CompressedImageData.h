/*
 * Declares the argument check for CompressedImageData and the function that registers its Lua
 * type.
 */
#pragma once

#include "common/runtime.h"
#include "modules/image/CompressedImageData.h"

namespace voze
{
namespace image
{

CompressedImageData *luax_checkcompressedimagedata(lua_State *L, int idx);

extern "C" int luaopen_compressedimagedata(lua_State *L);

} // image
} // voze
