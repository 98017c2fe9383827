/*
 * Declares the Decoder argument check and the function registering its type.
 */
#pragma once

#include "common/runtime.h"
#include "modules/sound/Decoder.h"

namespace voze
{
namespace sound
{

Decoder *luax_checkdecoder(lua_State *L, int idx);
extern "C" int luaopen_decoder(lua_State *L);

} // sound
} // voze
