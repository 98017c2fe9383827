/*
 * Gives Lua the CompressedData type: the shared Data methods plus one that names the compression
 * format.
 */
#include "modules/math/wrap_CompressedData.h"
#include "common/wrap_Data.h"

namespace voze
{
namespace math
{

CompressedData *luax_checkcompresseddata(lua_State *L, int idx)
{
	return luax_checktype<CompressedData>(L, idx, MATH_COMPRESSED_DATA_ID);
}

int w_CompressedData_getFormat(lua_State *L)
{
	CompressedData *data = luax_checkcompresseddata(L, 1);
	const char *name = nullptr;
	// A format without an entry in the compressor's name table raises a Lua error, so name is
	// never pushed while still null.
	if (!Compressor::getConstant(data->getFormat(), name))
		return luaL_error(L, "Unknown compressed data format.");
	lua_pushstring(L, name);
	return 1;
}

static const luaL_Reg w_CompressedData_functions[] = {
	{ "getFormat", w_CompressedData_getFormat },
	{ nullptr, nullptr }
};

extern "C" int luaopen_compresseddata(lua_State *L)
{
	return luax_register_type(L, MATH_COMPRESSED_DATA_ID, "CompressedData", w_Data_functions, w_CompressedData_functions, nullptr);
}

} // math
} // voze
