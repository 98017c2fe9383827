/*
 * Exposes files to Lua: the methods take the file from stack slot 1, convert the other arguments,
 * call the file object and push its results. Failed I/O calls mostly come back to the script as
 * nil plus a message, while an unknown mode name or a failure during line iteration raises a Lua
 * error. Sizes and positions are 64-bit integers in C++ but doubles in Lua, so they are
 * range-checked or clamped on the way. Line iteration keeps its state in the upvalues of a closure
 * that w_File_lines builds and w_File_lines_i reads and updates.
 */
#include "modules/filesystem/wrap_File.h"
#include "modules/filesystem/FileData.h"

#include "common/Data.h"
#include "common/Exception.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace voze
{
namespace filesystem
{

// Lua numbers hold integers exactly only below 2^53.
static const int64_t LUA_MAX_EXACT = 0x20000000000000LL;

// DroppedFile methods come through here too, so FILESYSTEM_FILE_ID has to match that type as well.
File *luax_checkfile(lua_State *L, int idx)
{
	return luax_checktype<File>(L, idx, FILESYSTEM_FILE_ID);
}

// Saturates instead of casting blindly, because converting an out-of-range double to int64_t is
// undefined in C++. A missing or nil argument gives def, NaN gives INT64_MIN, and 1e300 gives
// INT64_MAX. Fractions are cut toward zero, so 3.9 becomes 3.
int64_t luax_optint64(lua_State *L, int idx, int64_t def)
{
	if (lua_isnoneornil(L, idx))
		return def;
	lua_Number n = luaL_checknumber(L, idx);
	if (n != n)
		return INT64_MIN;
	// As a double this constant rounds up to 2^63, one past INT64_MAX, hence >= rather than >.
	if (n >= 9223372036854775807.0)
		return INT64_MAX;
	if (n <= -9223372036854775808.0)
		return INT64_MIN;
	return (int64_t) n;
}

// Leaves nil and the formatted message on the stack and returns 2, so a caller can return its
// result directly.
int luax_ioError(lua_State *L, const char *fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	lua_pushnil(L);
	lua_pushvfstring(L, fmt, args);
	va_end(args);
	return 2;
}

int w_File_getSize(lua_State *L)
{
	File *t = luax_checkfile(L, 1);
	int64_t size = -1;
	if (luax_catchio(L, [&]() { size = t->getSize(); }))
		return 2;
	if (size == -1)
		return luax_ioError(L, "Could not determine file size.");
	// From 2^53 on, a double can no longer tell neighbouring integers apart, so an error is
	// returned rather than a rounded size.
	if (size >= LUA_MAX_EXACT)
		return luax_ioError(L, "Size is too large.");
	lua_pushnumber(L, (lua_Number) size);
	return 1;
}

int w_File_open(lua_State *L)
{
	File *file = luax_checkfile(L, 1);
	const char *str = luaL_checkstring(L, 2);
	File::Mode mode;
	if (!File::getConstant(str, mode))
		return luaL_error(L, "Incorrect file open mode: %s", str);
	bool ok = false;
	if (luax_catchio(L, [&]() { ok = file->open(mode); }))
		return 2;
	luax_pushboolean(L, ok);
	return 1;
}

int w_File_close(lua_State *L)
{
	File *file = luax_checkfile(L, 1);
	luax_pushboolean(L, file->close());
	return 1;
}

int w_File_isOpen(lua_State *L)
{
	File *file = luax_checkfile(L, 1);
	luax_pushboolean(L, file->isOpen());
	return 1;
}

// Returns the contents and the number of bytes read, which may be less than requested.
// lua_pushlstring copies the bytes, so the FileData is needed only until then.
int w_File_read(lua_State *L)
{
	File *file = luax_checkfile(L, 1);
	int64_t size = luax_optint64(L, 2, File::ALL);
	FileData *data = nullptr;
	if (luax_catchio(L, [&]() { data = file->read(size); }))
		return 2;
	StrongRef<FileData> ref(data, StrongRef<FileData>::ACQUIRE);
	lua_pushlstring(L, (const char *) data->getData(), data->getSize());
	lua_pushnumber(L, (lua_Number) data->getSize());
	return 2;
}

int w_File_write(lua_State *L)
{
	File *file = luax_checkfile(L, 1);
	bool result = false;

	// Also true for numbers, which lua_tolstring converts: writing 42 stores the text "42".
	if (lua_isstring(L, 2))
	{
		size_t len = 0;
		const char *str = lua_tolstring(L, 2, &len);
		// Never more than the string holds.
		int64_t size = luax_optint64(L, 3, (int64_t) len);
		// Only the upper end is clamped: "abc" with size 10 writes 3 bytes, while a negative size
		// reaches write() unchanged.
		if (size > (int64_t) len)
			size = (int64_t) len;
		if (luax_catchio(L, [&]() { result = file->write(str, size); }))
			return 2;
	}
	else if (luax_istype(L, 2, DATA_ID))
	{
		Data *data = luax_checktype<Data>(L, 2, DATA_ID);
		int64_t size = luax_optint64(L, 3, File::ALL);
		if (luax_catchio(L, [&]() { result = file->write(data, size); }))
			return 2;
	}
	else
		return luaL_argerror(L, 2, "string or data expected");

	luax_pushboolean(L, result);
	return 1;
}

int w_File_flush(lua_State *L)
{
	File *file = luax_checkfile(L, 1);
	bool ok = false;
	if (luax_catchio(L, [&]() { ok = file->flush(); }))
		return 2;
	luax_pushboolean(L, ok);
	return 1;
}

int w_File_isEOF(lua_State *L)
{
	File *file = luax_checkfile(L, 1);
	luax_pushboolean(L, file->isEOF());
	return 1;
}

int w_File_tell(lua_State *L)
{
	File *file = luax_checkfile(L, 1);
	int64_t pos = file->tell();
	if (pos == -1)
		return luax_ioError(L, "Invalid position.");
	if (pos >= LUA_MAX_EXACT)
		return luax_ioError(L, "Number is too large.");
	lua_pushnumber(L, (lua_Number) pos);
	return 1;
}

int w_File_seek(lua_State *L)
{
	File *file = luax_checkfile(L, 1);
	lua_Number pos = luaL_checknumber(L, 2);
	// Written as a negated range test so that NaN, which fails both comparisons, also yields
	// false. The range makes the cast to uint64_t well defined.
	if (!(pos >= 0.0 && pos < (lua_Number) LUA_MAX_EXACT))
		luax_pushboolean(L, false);
	else
		luax_pushboolean(L, file->seek((uint64_t) pos));
	return 1;
}

// Reads one line of the file as the iterator's upvalues describe; see
// w_File_lines_i in the header.
int w_File_lines_i(lua_State *L)
{
	const int bufsize = 1024;
	char buf[bufsize];

	File *file = luax_checkfile(L, lua_upvalueindex(1));
	if (file->getMode() != File::MODE_READ)
		return luaL_error(L, "File needs to stay in read mode.");

	// Without a number in upvalue 2 the iterator simply continues from the file's current position
	// and closes the file at the end.
	bool savedPosition = lua_isnumber(L, lua_upvalueindex(2)) != 0;

	// The caller may read or seek the same file between iterations: the
	// iterator works at its own position and puts the caller's back.
	int64_t userpos = -1;
	if (savedPosition)
	{
		userpos = file->tell();
		int64_t pos = (int64_t) lua_tonumber(L, lua_upvalueindex(2));
		if (userpos != pos)
			file->seek((uint64_t) pos);
	}

	int64_t start = file->tell();
	int64_t linesize = 0;
	bool newline = false;
	// The error is raised after the catch block, because luaL_error may leave by longjmp and would
	// skip the exception's cleanup.
	bool failed = false;

	// Measures the line block by block. A newline at offset 500 of the third block gives 1024 +
	// 1024 + 500 = 2548; a block that is not full means the file has ended.
	while (!newline)
	{
		int64_t read = 0;
		try
		{
			read = file->read(buf, bufsize);
		}
		catch (const std::exception &)
		{
			failed = true;
		}
		if (failed || read < 0)
			return luaL_error(L, "Could not read from file.");

		const char *nl = (const char *) memchr(buf, '\n', (size_t) read);
		if (nl != nullptr)
		{
			linesize += nl - buf;
			newline = true;
		}
		else
		{
			linesize += read;
			if (read < bufsize)
				break;
		}
	}

	// An empty line has newline set and so does not end the loop; a last line without a newline
	// has a length and is still returned.
	if (!newline && linesize == 0)
	{
		// End of the file.
		if (savedPosition && luax_toboolean(L, lua_upvalueindex(3)))
			file->seek((uint64_t) userpos);
		else
			file->close();
		return 0;
	}

	// With start 10 and "abc\r\n", linesize is 4 (the '\r' counts), next is 15 and the script gets
	// "abc".
	int64_t next = start + linesize + (newline ? 1 : 0);

	if (linesize < bufsize)
	{
		// A short line lies whole in the first block.
		size_t len = (size_t) linesize;
		if (len > 0 && buf[len - 1] == '\r')
			len--;
		lua_pushlstring(L, buf, len);
		file->seek((uint64_t) next);
	}
	else
	{
		// Later blocks have overwritten buf, so the line is read again in one piece.
		file->seek((uint64_t) start);
		std::unique_ptr<char[]> line(new (std::nothrow) char[(size_t) linesize + 1]);
		if (!line)
			return luaL_error(L, "Out of memory.");
		int64_t got = -1;
		try
		{
			// Taking the newline along leaves the file at next, as the seek in the short branch
			// does; the extra byte of the buffer makes room for it.
			got = file->read(line.get(), linesize + (newline ? 1 : 0));
		}
		catch (const std::exception &)
		{
			got = -1;
		}
		if (got < linesize)
			return luaL_error(L, "Could not read from file.");
		size_t len = (size_t) linesize;
		if (len > 0 && line[len - 1] == '\r')
			len--;
		lua_pushlstring(L, line.get(), len);
	}

	if (savedPosition)
	{
		lua_pushnumber(L, (lua_Number) next);
		lua_replace(L, lua_upvalueindex(2));
		file->seek((uint64_t) userpos);
	}

	return 1;
}

int w_File_lines(lua_State *L)
{
	File *file = luax_checkfile(L, 1);

	// These three pushes become upvalues 1 to 3 in this order: the file, the position to read from
	// (the start, wherever the file stands now), and whether it was already open. The last is
	// taken before the close and open below change it, and decides whether the iterator closes the
	// file at the end.
	lua_pushvalue(L, 1);
	lua_pushnumber(L, 0);
	luax_pushboolean(L, file->isOpen());

	if (file->isOpen() && file->getMode() != File::MODE_READ)
		file->close();

	if (!file->isOpen())
	{
		bool ok = false;
		luax_catchexcept(L, [&]() { ok = file->open(File::MODE_READ); });
		if (!ok)
			return luaL_error(L, "Could not open file.");
	}

	lua_pushcclosure(L, w_File_lines_i, 3);
	return 1;
}

int w_File_setBuffer(lua_State *L)
{
	File *file = luax_checkfile(L, 1);
	const char *str = luaL_checkstring(L, 2);
	int64_t size = luax_optint64(L, 3, 0);

	File::BufferMode bufmode;
	if (!File::getConstant(str, bufmode))
		return luaL_error(L, "Incorrect file buffer mode: %s", str);

	bool ok = false;
	if (luax_catchio(L, [&]() { ok = file->setBuffer(bufmode, size); }))
		return 2;
	luax_pushboolean(L, ok);
	return 1;
}

int w_File_getBuffer(lua_State *L)
{
	File *file = luax_checkfile(L, 1);
	int64_t size = 0;
	File::BufferMode bufmode = file->getBuffer(size);
	const char *str = nullptr;
	if (!File::getConstant(bufmode, str))
		return luax_ioError(L, "Unknown file buffer mode.");
	lua_pushstring(L, str);
	lua_pushnumber(L, (lua_Number) size);
	return 2;
}

int w_File_getMode(lua_State *L)
{
	File *file = luax_checkfile(L, 1);
	const char *str = nullptr;
	if (!File::getConstant(file->getMode(), str))
		return luax_ioError(L, "Unknown file mode.");
	lua_pushstring(L, str);
	return 1;
}

int w_File_getFilename(lua_State *L)
{
	File *file = luax_checkfile(L, 1);
	luax_pushstring(L, file->getFilename());
	return 1;
}

int w_File_getExtension(lua_State *L)
{
	File *file = luax_checkfile(L, 1);
	luax_pushstring(L, file->getExtension());
	return 1;
}

// Shared by both registrations below, so an entry added here appears on both types. The null pair
// ends the list.
const luaL_Reg w_File_functions[] = {
	{ "getSize", w_File_getSize },
	{ "open", w_File_open },
	{ "close", w_File_close },
	{ "isOpen", w_File_isOpen },
	{ "read", w_File_read },
	{ "write", w_File_write },
	{ "flush", w_File_flush },
	{ "isEOF", w_File_isEOF },
	{ "tell", w_File_tell },
	{ "seek", w_File_seek },
	{ "lines", w_File_lines },
	{ "setBuffer", w_File_setBuffer },
	{ "getBuffer", w_File_getBuffer },
	{ "getMode", w_File_getMode },
	{ "getFilename", w_File_getFilename },
	{ "getExtension", w_File_getExtension },
	{ nullptr, nullptr }
};

extern "C" int luaopen_file(lua_State *L)
{
	return luax_register_type(L, FILESYSTEM_FILE_ID, "File", w_File_functions, nullptr);
}

// A DroppedFile answers to the same methods as any File.
extern "C" int luaopen_droppedfile(lua_State *L)
{
	return luax_register_type(L, FILESYSTEM_DROPPED_FILE_ID, "DroppedFile", w_File_functions, nullptr);
}

} // filesystem
} // voze
