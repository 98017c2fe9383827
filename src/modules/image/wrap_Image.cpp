/*
 * Implements the voze.image functions that Lua calls to create image data, load compressed data
 * and test whether a file is compressed. Arguments become either checked sizes or a FileData, the
 * module instance does the work inside luax_catchexcept, and the result is pushed to Lua before
 * the local reference is released. luaopen_voze_image has to create the module first, because the
 * functions reach it through instance().
 */
#include "modules/image/wrap_Image.h"

#include "common/Exception.h"
#include "modules/filesystem/wrap_Filesystem.h"
#include "modules/image/ruzuro/Image.h"
#include "modules/image/wrap_CompressedImageData.h"
#include "modules/image/wrap_ImageData.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace voze
{
namespace image
{

#define instance() (Module::getInstance<Image>(Module::M_IMAGE))

namespace
{

// Image sizes from Lua: truncated toward zero; anything outside the int
// range is left for checkedSize to refuse.
int64_t toSize(lua_Number n)
{
	// The limit sits just below 2^63, about 9.22e18, so the cast at the end is defined for
	// whatever passes both tests.
	if (n >= 9.0e18)
		return INT64_MAX;
	if (!(n > -9.0e18)) // NaN too
		return 0;
	return (int64_t) n;
}

} // anonymous namespace

int luax_newimagedatafromfile(lua_State *L, int idx)
{
	if (!filesystem::luax_cangetfiledata(L, idx))
		return luax_typerror(L, idx, "value");

	filesystem::FileData *file = filesystem::luax_getfiledata(L, idx);
	ImageData *t = nullptr;
	// The second callback is the one place where file is released, so file must not be used after
	// this statement.
	luax_catchexcept(L, [&]() { t = instance()->newImageData(file); }, [&](bool) { file->release(); });
	luax_pushtype(L, IMAGE_IMAGE_DATA_ID, t);
	t->release();
	return 1;
}

int w_newImageData(lua_State *L)
{
	// Tests the actual type, so a numeric string such as "10" is taken as a file name and not as a
	// width.
	if (lua_type(L, 1) == LUA_TNUMBER)
	{
		int64_t w = toSize(luaL_checknumber(L, 1));
		int64_t h = toSize(luaL_checknumber(L, 2));
		size_t numbytes = 0;
		const char *bytes = nullptr;
		if (!lua_isnoneornil(L, 3))
			bytes = luaL_checklstring(L, 3, &numbytes);

		size_t size = 0;
		// Runs on the 64-bit sizes, before the casts to int below could cut them down to a
		// different, acceptable value.
		luax_catchexcept(L, [&]() { size = ImageData::checkedSize(w, h); });
		if (bytes != nullptr && numbytes != size)
			return luaL_error(L, "The size of the raw byte string must match the ImageData's actual size in bytes.");

		ImageData *t = nullptr;
		// bytes is null when no string was given; otherwise it points into the Lua string, which
		// stays alive at stack index 3 during the call.
		luax_catchexcept(L, [&]() { t = instance()->newImageData((int) w, (int) h, (void *) bytes, false); });
		luax_pushtype(L, IMAGE_IMAGE_DATA_ID, t);
		t->release();
		return 1;
	}

	return luax_newimagedatafromfile(L, 1);
}

int w_newCompressedData(lua_State *L)
{
	filesystem::FileData *file = filesystem::luax_getfiledata(L, 1);
	CompressedImageData *t = nullptr;
	luax_catchexcept(L, [&]() { t = instance()->newCompressedData(file); }, [&](bool) { file->release(); });
	luax_pushtype(L, IMAGE_COMPRESSED_IMAGE_DATA_ID, t);
	t->release();
	return 1;
}

int w_isCompressed(lua_State *L)
{
	filesystem::FileData *file = filesystem::luax_getfiledata(L, 1);
	bool compressed = false;
	luax_catchexcept(L, [&]() { compressed = instance()->isCompressed(file); }, [&](bool) { file->release(); });
	lua_pushboolean(L, compressed);
	return 1;
}

namespace
{

const luaL_Reg functions[] = {
	{ "newImageData", w_newImageData },
	{ "newCompressedData", w_newCompressedData },
	{ "isCompressed", w_isCompressed },
	{ nullptr, nullptr }
};

const lua_CFunction types[] = {
	luaopen_imagedata,
	luaopen_compressedimagedata,
	nullptr
};

} // anonymous namespace

extern "C" int luaopen_voze_image(lua_State *L)
{
	Image *inst = luax_instancemodule<Image>(L, Module::M_IMAGE, [] { return new ruzuro::Image(); });
	return luax_register_module(L, { inst, "image", MODULE_IMAGE_ID, functions, types });
}

} // image
} // voze
