/*
 * Declares the FileData argument check and the function registering its Lua type.
 */
#pragma once

#include "common/runtime.h"
#include "modules/filesystem/FileData.h"

namespace voze
{
namespace filesystem
{

FileData *luax_checkfiledata(lua_State *L, int idx);

extern "C" int luaopen_filedata(lua_State *L);

} // filesystem
} // voze
