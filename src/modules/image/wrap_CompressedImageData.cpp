/*
 * Gives Lua scripts read access to a CompressedImageData: its size per mipmap level, its level
 * count and its format name. Each method first checks that argument 1 has the right type, and the
 * size getters then turn the optional level into an index through optLevel. The getters that take
 * a level run inside luax_catchexcept, and results are pushed only after it.
 */
#include "modules/image/wrap_CompressedImageData.h"

#include "common/wrap_Data.h"

#include <climits>

namespace voze
{
namespace image
{

namespace
{

// The 1-based level argument as a 0-based index; out-of-range numbers stay
// out of range (and NaN too) without an undefined conversion.
int optLevel(lua_State *L, int idx)
{
	lua_Number n = luaL_optnumber(L, idx, 1);
	// Written as a negated range test because NaN fails both comparisons and so ends up here too.
	if (!(n >= 0 && n <= INT_MAX))
		return -1;
	// Level 1, the default, becomes index 0, while level 0 becomes -1 and is left for the getters
	// to deal with.
	return (int) n - 1;
}

} // anonymous namespace

CompressedImageData *luax_checkcompressedimagedata(lua_State *L, int idx)
{
	return luax_checktype<CompressedImageData>(L, idx, IMAGE_COMPRESSED_IMAGE_DATA_ID);
}

int w_CompressedImageData_getWidth(lua_State *L)
{
	CompressedImageData *t = luax_checkcompressedimagedata(L, 1);
	int level = optLevel(L, 2);
	int w = 0;
	luax_catchexcept(L, [&]() { w = t->getWidth(level); });
	lua_pushinteger(L, w);
	return 1;
}

int w_CompressedImageData_getHeight(lua_State *L)
{
	CompressedImageData *t = luax_checkcompressedimagedata(L, 1);
	int level = optLevel(L, 2);
	int h = 0;
	luax_catchexcept(L, [&]() { h = t->getHeight(level); });
	lua_pushinteger(L, h);
	return 1;
}

int w_CompressedImageData_getDimensions(lua_State *L)
{
	CompressedImageData *t = luax_checkcompressedimagedata(L, 1);
	int level = optLevel(L, 2);
	int w = 0, h = 0;
	// Both sides are read before either is pushed.
	luax_catchexcept(L, [&]() {
		w = t->getWidth(level);
		h = t->getHeight(level);
	});
	lua_pushinteger(L, w);
	lua_pushinteger(L, h);
	return 2;
}

int w_CompressedImageData_getMipmapCount(lua_State *L)
{
	lua_pushinteger(L, luax_checkcompressedimagedata(L, 1)->getMipmapCount());
	return 1;
}

int w_CompressedImageData_getFormat(lua_State *L)
{
	const char *name = nullptr;
	// A format without a name still gives Lua a string, since name would otherwise stay null.
	if (!CompressedImageData::getConstant(luax_checkcompressedimagedata(L, 1)->getFormat(), name))
		name = "unknown";
	lua_pushstring(L, name);
	return 1;
}

namespace
{

const luaL_Reg functions[] = {
	{ "getWidth", w_CompressedImageData_getWidth },
	{ "getHeight", w_CompressedImageData_getHeight },
	{ "getDimensions", w_CompressedImageData_getDimensions },
	{ "getMipmapCount", w_CompressedImageData_getMipmapCount },
	{ "getFormat", w_CompressedImageData_getFormat },
	{ nullptr, nullptr }
};

} // anonymous namespace

extern "C" int luaopen_compressedimagedata(lua_State *L)
{
	return luax_register_type(L, IMAGE_COMPRESSED_IMAGE_DATA_ID, "CompressedImageData", w_Data_functions, functions, nullptr);
}

} // image
} // voze
