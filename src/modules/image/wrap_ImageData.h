/*
 * Declares the ImageData argument check and the function registering its Lua type.
 */
#pragma once

#include "common/runtime.h"
#include "modules/image/ImageData.h"

namespace voze
{
namespace image
{

ImageData *luax_checkimagedata(lua_State *L, int idx);

extern "C" int luaopen_imagedata(lua_State *L);

} // image
} // voze
