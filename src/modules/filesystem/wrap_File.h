#pragma once

#include "common/runtime.h"
#include "modules/filesystem/File.h"

#include <string>

namespace voze
{
namespace filesystem
{

File *luax_checkfile(lua_State *L, int idx);

// An optional size or position argument as a 64-bit integer; numbers beyond
// the range saturate and NaN gives the lowest value, so no conversion is
// undefined.
int64_t luax_optint64(lua_State *L, int idx, int64_t def);

// Pushes nil and the formatted message; returns 2 (the nil, message result).
int luax_ioError(lua_State *L, const char *fmt, ...);

// Runs func. When it throws, pushes nil and the exception's message and
// returns true (the caller returns 2); otherwise returns false.
template <typename F>
bool luax_catchio(lua_State *L, const F &func)
{
	std::string message;
	bool failed = false;
	try
	{
		func();
	}
	catch (const std::exception &e)
	{
		failed = true;
		message = e.what();
	}
	if (failed)
	{
		lua_pushnil(L);
		luax_pushstring(L, message);
	}
	return failed;
}

// The line iterator of File:lines() and voze.filesystem.lines(). Upvalues:
// the file; the saved position (a number, or nil when the iterator owns the
// file's position); whether the file was open before the iteration began.
int w_File_lines_i(lua_State *L);

extern const luaL_Reg w_File_functions[];

extern "C" int luaopen_file(lua_State *L);
extern "C" int luaopen_droppedfile(lua_State *L);

} // filesystem
} // voze
