/*
 * Lets wrap_Mouse.cpp read Cursor arguments and register their type.
 */
#pragma once

#include "modules/mouse/Cursor.h"
#include "common/runtime.h"

namespace voze
{
namespace mouse
{

Cursor *luax_checkcursor(lua_State *L, int idx);
extern "C" int luaopen_cursor(lua_State *L);

} // mouse
} // voze
