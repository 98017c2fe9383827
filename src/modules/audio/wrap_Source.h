/*
 * Shares the Source argument check and type registration with the module-level wrappers.
 */
#pragma once

#include "common/runtime.h"
#include "modules/audio/Source.h"

namespace voze
{
namespace audio
{

Source *luax_checksource(lua_State *L, int idx);
extern "C" int luaopen_source(lua_State *L);

} // audio
} // voze
