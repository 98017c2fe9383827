/*
 * Declares the stream argument check and the type's registration for other wrappers.
 */
#pragma once

#include "common/runtime.h"
#include "modules/video/VideoStream.h"

namespace voze
{
namespace video
{

VideoStream *luax_checkvideostream(lua_State *L, int idx);

extern "C" int luaopen_videostream(lua_State *L);

} // video
} // voze
