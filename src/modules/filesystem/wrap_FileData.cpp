/*
 * Gives Lua scripts access to FileData objects: luaopen_filedata registers the type with the
 * methods shared by all Data plus the two getters here, which check their first argument through
 * luax_checkfiledata.
 */
#include "modules/filesystem/wrap_FileData.h"

#include "common/wrap_Data.h"

namespace voze
{
namespace filesystem
{

FileData *luax_checkfiledata(lua_State *L, int idx)
{
	// The type id decides, so a plain Data object does not pass as FileData.
	return luax_checktype<FileData>(L, idx, FILESYSTEM_FILE_DATA_ID);
}

int w_FileData_getFilename(lua_State *L)
{
	FileData *t = luax_checkfiledata(L, 1);
	luax_pushstring(L, t->getFilename());
	return 1;
}

int w_FileData_getExtension(lua_State *L)
{
	FileData *t = luax_checkfiledata(L, 1);
	luax_pushstring(L, t->getExtension());
	return 1;
}

static const luaL_Reg w_FileData_functions[] = {
	{ "getFilename", w_FileData_getFilename },
	{ "getExtension", w_FileData_getExtension },
	{ nullptr, nullptr }
};

extern "C" int luaopen_filedata(lua_State *L)
{
	return luax_register_type(L, FILESYSTEM_FILE_DATA_ID, "FileData", w_Data_functions, w_FileData_functions, nullptr);
}

} // filesystem
} // voze
