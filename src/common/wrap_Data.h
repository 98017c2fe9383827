#pragma once

#include "common/Data.h"
#include "common/runtime.h"

namespace voze
{

Data *luax_checkdata(lua_State *L, int idx);

// The methods every data type inherits; registered with each type's own list.
extern const luaL_Reg w_Data_functions[];

extern "C" int luaopen_data(lua_State *L);

} // voze
