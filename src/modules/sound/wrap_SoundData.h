/*
 * Declares the Lua binding of SoundData: its argument check and type opener.
 */
#pragma once

#include "common/runtime.h"
#include "modules/sound/SoundData.h"

namespace voze
{
namespace sound
{

SoundData *luax_checksounddata(lua_State *L, int idx);
extern "C" int luaopen_sounddata(lua_State *L);

} // sound
} // voze
