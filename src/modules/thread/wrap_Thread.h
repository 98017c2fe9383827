#pragma once

#include "common/runtime.h"
#include "modules/thread/Channel.h"
#include "modules/thread/LuaThread.h"

namespace voze
{
namespace thread
{

LuaThread *luax_checkthread(lua_State *L, int idx);
Channel *luax_checkchannel(lua_State *L, int idx);

// Makes sure the game's state marks the end of its run when it closes.
void insistRunGuard(lua_State *L, const char *key);

extern "C" int luaopen_thread(lua_State *L);
extern "C" int luaopen_channel(lua_State *L);

} // thread
} // voze
