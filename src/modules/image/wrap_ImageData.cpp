#include "modules/image/wrap_ImageData.h"
#include "common/embedded.h"

#include "common/wrap_Data.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

// The Lua half of ImageData (mapPixel, and the FFI fast paths), embedded.
extern const unsigned char voze_imagedata_lua[];
extern const size_t voze_imagedata_lua_size;

namespace voze
{
namespace image
{

namespace
{

// Lua numbers truncated toward zero and clamped to int, so that huge or NaN
// coordinates land out of range instead of being undefined conversions.
int toInt(lua_Number n)
{
	if (!(n >= (lua_Number) INT_MIN))
		return INT_MIN;
	if (n > (lua_Number) INT_MAX)
		return INT_MAX;
	return (int) n;
}

int checkInt(lua_State *L, int idx)
{
	return toInt(luaL_checknumber(L, idx));
}

int optInt(lua_State *L, int idx, int def)
{
	return lua_isnoneornil(L, idx) ? def : checkInt(L, idx);
}

// A colour component: the integer part, reduced to its low 8 bits.
uint8_t toByte(lua_Number n)
{
	if (!(n > -9.0e18 && n < 9.0e18))
		return 0;
	return (uint8_t) (int64_t) n;
}

// A colour component argument of setPixel; the messages match the FFI
// versions of the Lua chunk.
uint8_t checkComponent(lua_State *L, int idx, const char *name)
{
	if (lua_type(L, idx) != LUA_TNUMBER)
		luaL_error(L, "bad %s color component argument to ImageData:setPixel (expected number)", name);
	return toByte(lua_tonumber(L, idx));
}

uint8_t optComponent(lua_State *L, int idx, const char *name)
{
	return lua_isnoneornil(L, idx) ? 255 : checkComponent(L, idx, name);
}

} // anonymous namespace

ImageData *luax_checkimagedata(lua_State *L, int idx)
{
	return luax_checktype<ImageData>(L, idx, IMAGE_IMAGE_DATA_ID);
}

int w_ImageData_getWidth(lua_State *L)
{
	lua_pushinteger(L, luax_checkimagedata(L, 1)->getWidth());
	return 1;
}

int w_ImageData_getHeight(lua_State *L)
{
	lua_pushinteger(L, luax_checkimagedata(L, 1)->getHeight());
	return 1;
}

int w_ImageData_getDimensions(lua_State *L)
{
	ImageData *t = luax_checkimagedata(L, 1);
	lua_pushinteger(L, t->getWidth());
	lua_pushinteger(L, t->getHeight());
	return 2;
}

int w_ImageData_getPixel(lua_State *L)
{
	ImageData *t = luax_checkimagedata(L, 1);
	int x = checkInt(L, 2);
	int y = checkInt(L, 3);
	pixel c;
	luax_catchexcept(L, [&]() { c = t->getPixel(x, y); });
	lua_pushinteger(L, c.r);
	lua_pushinteger(L, c.g);
	lua_pushinteger(L, c.b);
	lua_pushinteger(L, c.a);
	return 4;
}

int w_ImageData_setPixel(lua_State *L)
{
	ImageData *t = luax_checkimagedata(L, 1);
	int x = checkInt(L, 2);
	int y = checkInt(L, 3);
	// The table form {r, g, b [, a]} is unpacked onto the stack.
	int first = 4;
	if (lua_istable(L, 4))
	{
		for (int i = 1; i <= 4; i++)
			lua_rawgeti(L, 4, i);
		first = lua_gettop(L) - 3;
	}
	pixel c;
	c.r = checkComponent(L, first, "red");
	c.g = checkComponent(L, first + 1, "green");
	c.b = checkComponent(L, first + 2, "blue");
	c.a = optComponent(L, first + 3, "alpha");
	luax_catchexcept(L, [&]() { t->setPixel(x, y, c); });
	return 0;
}

int w_ImageData_paste(lua_State *L)
{
	ImageData *t = luax_checkimagedata(L, 1);
	ImageData *src = luax_checkimagedata(L, 2);
	int dx = checkInt(L, 3);
	int dy = checkInt(L, 4);
	int sx = optInt(L, 5, 0);
	int sy = optInt(L, 6, 0);
	int sw = optInt(L, 7, src->getWidth());
	int sh = optInt(L, 8, src->getHeight());
	t->paste(src, dx, dy, sx, sy, sw, sh);
	return 0;
}

// encode(format [, filename]): the encoded FileData; with a file name it is
// also written to the save directory.
int w_ImageData_encode(lua_State *L)
{
	ImageData *t = luax_checkimagedata(L, 1);
	const char *fmt = luaL_checkstring(L, 2);
	ImageData::EncodedFormat format;
	if (!ImageData::getConstant(fmt, format))
		return luaL_error(L, "Invalid encoded image format '%s'.", fmt);

	bool write = !lua_isnoneornil(L, 3);
	std::string filename = write ? luax_checkstring(L, 3) : std::string("Image.") + fmt;

	filesystem::FileData *file = nullptr;
	luax_catchexcept(L, [&]() { file = t->encode(format, filename.c_str()); });
	luax_pushtype(L, FILESYSTEM_FILE_DATA_ID, file);
	file->release();

	if (write)
	{
		// A failed write is an error here, not a FileData that looks saved.
		luax_getfunction(L, "filesystem", "write");
		lua_pushvalue(L, 3);
		lua_pushvalue(L, -3);
		lua_call(L, 2, 2);
		if (!lua_toboolean(L, -2))
			return luaL_error(L, "Could not write '%s': %s", filename.c_str(),
			                  lua_isstring(L, -1) ? lua_tostring(L, -1) : "unknown error");
		lua_pop(L, 2);
	}
	return 1;
}

// _mapPixelUnsafe(func, x, y, w, h): the caller holds the lock.
int w_ImageData__mapPixelUnsafe(lua_State *L)
{
	ImageData *t = luax_checkimagedata(L, 1);
	luaL_checktype(L, 2, LUA_TFUNCTION);
	int64_t sx = checkInt(L, 3);
	int64_t sy = checkInt(L, 4);
	int64_t w = checkInt(L, 5);
	int64_t h = checkInt(L, 6);

	const int64_t iw = t->getWidth(), ih = t->getHeight();
	auto in = [&](int64_t x, int64_t y) { return x >= 0 && x < iw && y >= 0 && y < ih; };
	if (!in(sx, sy) || !in(sx + w - 1, sy + h - 1))
		return luaL_error(L, "Invalid rectangle dimensions.");
	if (w <= 0 || h <= 0)
		return 0;

	// The callback may release the image's proxy (and with it the image):
	// the pixel is written only while the proxy still holds it.
	Proxy *self = luax_toproxy(L, 1);
	pixel *pixels = (pixel *) t->getData();
	for (int64_t y = sy; y < sy + h; y++)
	{
		for (int64_t x = sx; x < sx + w; x++)
		{
			pixel *p = pixels + y * iw + x;
			lua_pushvalue(L, 2);
			lua_pushnumber(L, (lua_Number) x);
			lua_pushnumber(L, (lua_Number) y);
			lua_pushnumber(L, p->r);
			lua_pushnumber(L, p->g);
			lua_pushnumber(L, p->b);
			lua_pushnumber(L, p->a);
			lua_call(L, 6, 4);
			if (self->object == nullptr)
				luax_releasederror(L);

			for (int i = 1; i <= 4; i++)
			{
				int idx = -5 + i;
				bool ok = lua_type(L, idx) == LUA_TNUMBER || (i == 4 && lua_isnil(L, idx));
				if (!ok)
					return luaL_error(L, "bad return value #%d (number expected, got %s)", i, luaL_typename(L, idx));
			}
			p->r = toByte(lua_tonumber(L, -4));
			p->g = toByte(lua_tonumber(L, -3));
			p->b = toByte(lua_tonumber(L, -2));
			p->a = lua_isnil(L, -1) ? 255 : toByte(lua_tonumber(L, -1));
			lua_pop(L, 4);
		}
	}
	return 0;
}

// _performAtomic(func, ...): calls func(...) holding the image's lock, and
// re-raises any error after unlocking.
int w_ImageData__performAtomic(lua_State *L)
{
	ImageData *t = luax_checkimagedata(L, 1);
	luaL_checktype(L, 2, LUA_TFUNCTION);
	int base = 2;

	// Held for the call: func may release the image's proxy.
	t->retain();
	t->getMutex().lock();
	int status = lua_pcall(L, lua_gettop(L) - base, LUA_MULTRET, 0);
	t->getMutex().unlock();
	t->release();

	if (status != 0)
		return lua_error(L);
	return lua_gettop(L) - 1;
}


namespace
{

const luaL_Reg w_ImageData_functions[] = {
	{ "getWidth", w_ImageData_getWidth },
	{ "getHeight", w_ImageData_getHeight },
	{ "getDimensions", w_ImageData_getDimensions },
	{ "getPixel", w_ImageData_getPixel },
	{ "setPixel", w_ImageData_setPixel },
	{ "paste", w_ImageData_paste },
	{ "encode", w_ImageData_encode },
	{ "_mapPixelUnsafe", w_ImageData__mapPixelUnsafe },
	{ "_performAtomic", w_ImageData__performAtomic },
	{ nullptr, nullptr }
};

// What the Lua chunk's FFI versions call to hold an image's lock. They take
// the proxy (the userdata payload) that the chunk hands over.
ImageData *proxyImageData(void *p)
{
	Proxy *proxy = (Proxy *) p;
	if (proxy == nullptr || proxy->object == nullptr || (unsigned) proxy->type >= TYPE_MAX_ENUM ||
	    !typeFlags[proxy->type][IMAGE_IMAGE_DATA_ID])
		return nullptr;
	return static_cast<ImageData *>(proxy->object);
}

// lockMutex hands back the image it locked, with a reference, and
// unlockMutex takes that: the code between them may release the proxy.
void *lockMutex(void *p)
{
	ImageData *t = proxyImageData(p);
	if (t != nullptr)
	{
		t->retain();
		t->getMutex().lock();
	}
	return t;
}

void unlockMutex(void *locked)
{
	if (ImageData *t = (ImageData *) locked)
	{
		t->getMutex().unlock();
		t->release();
	}
}

struct FFIFunctions
{
	void *(*lockMutex)(void *proxy);
	void (*unlockMutex)(void *locked);
};

const FFIFunctions ffiFunctions = { lockMutex, unlockMutex };

} // anonymous namespace

extern "C" int luaopen_imagedata(lua_State *L)
{
	luax_register_type(L, IMAGE_IMAGE_DATA_ID, "ImageData", w_Data_functions, w_ImageData_functions, nullptr);

	// The chunk adds mapPixel and, when the JIT compiler is on, replaces the
	// pixel accessors with FFI versions.
	luax_gettypemetatable(L, IMAGE_IMAGE_DATA_ID);
	if (lua_istable(L, -1))
	{
		if (luaL_loadbuffer(L, (const char *) voze_imagedata_lua, voze_imagedata_lua_size, "ImageData.lua") != 0)
			return lua_error(L);
		lua_pushvalue(L, -2);
		lua_pushlightuserdata(L, (void *) &ffiFunctions);
		luax_pushjitffi(L);
		lua_call(L, 3, 0);
	}
	lua_pop(L, 1);
	return 0;
}

} // image
} // voze
