#pragma once

// Opening functions of the libraries the voze table preloads beside the
// engine modules.

#include "common/runtime.h"

namespace voze
{

// Preloads socket, socket.*, ltn12, mime and their C cores.
void preloadSocketLibraries(lua_State *L);

extern "C" int luaopen_luautf8(lua_State *L);

// The enet library over libenet (lib_enet.cpp).
extern "C" int luaopen_enet(lua_State *L);

} // voze
