/*
 * Binds the filesystem module to Lua and gives other modules the helpers that turn a Lua argument
 * into a File or FileData. The bound functions take arguments from the stack, call the shared
 * Filesystem instance and push the results. Failures go two ways: luax_catchexcept and luaL_error
 * raise a Lua error, while luax_catchio and luax_ioError hand back nil and a message.
 * luaopen_voze_filesystem has to run first, since it creates the module, registers the function
 * table and hooks loader and extloader into require.
 */
#include "modules/filesystem/wrap_Filesystem.h"
#include "modules/filesystem/wrap_File.h"
#include "modules/filesystem/wrap_FileData.h"
#include "modules/filesystem/DroppedFile.h"
#include "modules/filesystem/physfs/Filesystem.h"

#include "common/Data.h"
#include "common/Exception.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace voze
{
namespace filesystem
{

// Can be null before the module is created. The bound functions use the result unchecked, because
// scripts reach them through a table that is registered after the module exists; code reachable
// from elsewhere goes through checkInstance.
static Filesystem *instance()
{
	return Module::getInstance<Filesystem>(Module::M_FILESYSTEM);
}

// The module for helpers that other modules call, which may run before any
// state has opened voze.filesystem.
static Filesystem *checkInstance(lua_State *L)
{
	Filesystem *fs = instance();
	// luaL_error does not return, so callers of this helper get a usable pointer.
	if (fs == nullptr)
		luaL_error(L, "The filesystem module is not loaded.");
	return fs;
}

File *luax_getfile(lua_State *L, int idx)
{
	File *file = nullptr;
	// lua_isstring also accepts numbers, so the number 12 is taken as the file name "12".
	if (lua_isstring(L, idx))
	{
		const char *filename = lua_tostring(L, idx);
		Filesystem *fs = checkInstance(L);
		luax_catchexcept(L, [&]() { file = fs->newFile(filename); });
	}
	else
	{
		file = luax_checkfile(L, idx);
		// newFile hands over a fresh reference; this extra one makes the File branch match it, so
		// the caller can release the result without knowing where it came from.
		file->retain();
	}
	return file;
}

FileData *luax_getfiledata(lua_State *L, int idx)
{
	FileData *data = nullptr;
	File *file = nullptr;

	// Strings and File objects share one path through luax_getfile; a FileData skips reading
	// altogether and just gains a reference for the caller.
	if (lua_isstring(L, idx) || luax_istype(L, idx, FILESYSTEM_FILE_ID))
		file = luax_getfile(L, idx);
	else if (luax_istype(L, idx, FILESYSTEM_FILE_DATA_ID))
	{
		data = luax_checkfiledata(L, idx);
		data->retain();
	}

	if (data == nullptr && file == nullptr)
	{
		luaL_argerror(L, idx, "filename, File, or FileData expected");
		// Not reached, because luaL_argerror leaves by raising the error.
		return nullptr;
	}

	if (file != nullptr)
	{
		// The second callback ignores its flag, so the File reference is dropped whether the read
		// worked or threw. It has to happen here, because a raised Lua error leaves no later point
		// in this function to do it.
		luax_catchexcept(L,
			[&]() { data = file->read(); },
			[&](bool) { file->release(); });
	}

	return data;
}

bool luax_cangetfiledata(lua_State *L, int idx)
{
	// Keep this test in step with the branches of luax_getfiledata: a type accepted here but not
	// there would raise an error after the caller was told it is fine.
	return lua_isstring(L, idx) || luax_istype(L, idx, FILESYSTEM_FILE_ID) || luax_istype(L, idx, FILESYSTEM_FILE_DATA_ID);
}

namespace
{

int w_init(lua_State *L)
{
	const char *arg0 = luaL_checkstring(L, 1);
	luax_catchexcept(L, [&]() { instance()->init(arg0); });
	return 0;
}

// extloader consults this flag: while it is off, no native library is loaded.
int w_setFused(lua_State *L)
{
	instance()->setFused(luax_toboolean(L, 1));
	return 0;
}

int w_isFused(lua_State *L)
{
	luax_pushboolean(L, instance()->isFused());
	return 1;
}

int w__setAndroidSaveExternal(lua_State *L)
{
	instance()->setAndroidSaveExternal(luax_optboolean(L, 1, false));
	return 0;
}

int w_setIdentity(lua_State *L)
{
	const char *arg = luaL_checkstring(L, 1);
	bool append = luax_optboolean(L, 2, false);
	// Failure is a raised error here, not a nil and message result.
	if (!instance()->setIdentity(arg, append))
		return luaL_error(L, "Could not set write directory.");
	return 0;
}

int w_getIdentity(lua_State *L)
{
	lua_pushstring(L, instance()->getIdentity());
	return 1;
}

int w_setSource(lua_State *L)
{
	const char *arg = luaL_checkstring(L, 1);
	if (!instance()->setSource(arg))
		return luaL_error(L, "Could not set source.");
	return 0;
}

int w_getSource(lua_State *L)
{
	lua_pushstring(L, instance()->getSource());
	return 1;
}

// A path argument that may also be given as a DroppedFile.
std::string checkArchive(lua_State *L, int idx)
{
	// The type test comes first because a DroppedFile is an object, which luaL_checkstring would
	// reject. Its stored file name then stands in for the string argument.
	if (luax_istype(L, idx, FILESYSTEM_DROPPED_FILE_ID))
		return luax_checktype<DroppedFile>(L, idx, FILESYSTEM_DROPPED_FILE_ID)->getFilename();
	return luaL_checkstring(L, idx);
}

int w_mount(lua_State *L)
{
	// The path is held in a std::string because a DroppedFile name has no Lua string on the stack
	// to keep its characters alive.
	std::string archive = checkArchive(L, 1);
	const char *mountpoint = luaL_checkstring(L, 2);
	bool append = luax_optboolean(L, 3, false);
	luax_pushboolean(L, instance()->mount(archive.c_str(), mountpoint, append));
	return 1;
}

int w_unmount(lua_State *L)
{
	std::string archive = checkArchive(L, 1);
	luax_pushboolean(L, instance()->unmount(archive.c_str()));
	return 1;
}

int w_newFile(lua_State *L)
{
	const char *filename = luaL_checkstring(L, 1);

	const char *str = nullptr;
	// Without a second argument the mode stays MODE_CLOSED and the File is returned unopened.
	File::Mode mode = File::MODE_CLOSED;
	if (lua_isstring(L, 2))
	{
		str = luaL_checkstring(L, 2);
		// A misspelt mode is a mistake in the script and raises an error, whereas a file that will
		// not open gives nil and a message the script can handle.
		if (!File::getConstant(str, mode))
			return luaL_error(L, "Incorrect file open mode: %s", str);
	}

	File *t = nullptr;
	luax_catchexcept(L, [&]() { t = instance()->newFile(filename); });
	// ACQUIRE takes over the reference newFile returned instead of adding one, so the early
	// returns below release the File by themselves.
	StrongRef<File> file(t, StrongRef<File>::ACQUIRE);

	if (mode != File::MODE_CLOSED)
	{
		bool ok = false;
		if (luax_catchio(L, [&]() { ok = file->open(mode); }))
			return 2;
		// Opening can fail in two ways, by throwing or by returning false, and both reach the
		// script as nil and a message.
		if (!ok)
			return luax_ioError(L, "Could not open file.");
	}

	luax_pushtype(L, FILESYSTEM_FILE_ID, file.get());
	return 1;
}

int w_newFileData(lua_State *L)
{
	// One argument: a file name or a File, read whole.
	if (lua_gettop(L) == 1)
	{
		if (!lua_isstring(L, 1) && !luax_istype(L, 1, FILESYSTEM_FILE_ID))
			return luaL_argerror(L, 1, "filename or File expected");

		StrongRef<File> file(luax_getfile(L, 1), StrongRef<File>::ACQUIRE);
		FileData *data = nullptr;
		if (luax_catchio(L, [&]() { data = file->read(); }))
			return 2;
		luax_pushtype(L, FILESYSTEM_FILE_DATA_ID, data);
		// The Lua object holds its own reference after the push, so the one received from read is
		// given up here.
		data->release();
		return 1;
	}

	size_t length = 0;
	// The explicit length keeps contents with embedded zero bytes whole.
	const char *str = luaL_checklstring(L, 1, &length);
	const char *filename = luaL_checkstring(L, 2);
	const char *decstr = lua_isstring(L, 3) ? lua_tostring(L, 3) : nullptr;

	// FILE, meaning the bytes are taken as they are, applies when no decoder name is given. An
	// unknown name raises an error before any object is created.
	FileData::Decoder decoder = FileData::FILE;
	if (decstr != nullptr && !FileData::getConstant(decstr, decoder))
		return luaL_error(L, "Invalid FileData decoder: %s", decstr);

	FileData *t = nullptr;
	luax_catchexcept(L, [&]() {
		// The pointer type picks the overload: const char * goes to the one used for BASE64 text,
		// and the cast to const void * to the one for raw bytes. Removing the cast would send raw
		// data to the BASE64 overload.
		if (decoder == FileData::BASE64)
			t = instance()->newFileData(str, length, filename);
		else
			t = instance()->newFileData((const void *) str, length, filename);
	});

	luax_pushtype(L, FILESYSTEM_FILE_DATA_ID, t);
	t->release();
	return 1;
}

int w_getWorkingDirectory(lua_State *L)
{
	luax_pushstring(L, instance()->getWorkingDirectory());
	return 1;
}

int w_getUserDirectory(lua_State *L)
{
	luax_pushstring(L, instance()->getUserDirectory());
	return 1;
}

int w_getAppdataDirectory(lua_State *L)
{
	luax_pushstring(L, instance()->getAppdataDirectory());
	return 1;
}

int w_getSaveDirectory(lua_State *L)
{
	luax_pushstring(L, instance()->getSaveDirectory());
	return 1;
}

int w_getSourceBaseDirectory(lua_State *L)
{
	luax_pushstring(L, instance()->getSourceBaseDirectory());
	return 1;
}

int w_getExecutablePath(lua_State *L)
{
	luax_pushstring(L, instance()->getExecutablePath());
	return 1;
}

int w_getRealDirectory(lua_State *L)
{
	const char *filename = luaL_checkstring(L, 1);
	std::string dir;
	// A throwing lookup becomes nil and a message, so scripts can probe for a file without pcall.
	if (luax_catchio(L, [&]() { dir = instance()->getRealDirectory(filename); }))
		return 2;
	luax_pushstring(L, dir);
	return 1;
}

int w_exists(lua_State *L)
{
	luax_pushboolean(L, instance()->exists(luaL_checkstring(L, 1)));
	return 1;
}

int w_isDirectory(lua_State *L)
{
	luax_pushboolean(L, instance()->isDirectory(luaL_checkstring(L, 1)));
	return 1;
}

int w_isFile(lua_State *L)
{
	luax_pushboolean(L, instance()->isFile(luaL_checkstring(L, 1)));
	return 1;
}

int w_isSymlink(lua_State *L)
{
	luax_pushboolean(L, instance()->isSymlink(luaL_checkstring(L, 1)));
	return 1;
}

int w_createDirectory(lua_State *L)
{
	luax_pushboolean(L, instance()->createDirectory(luaL_checkstring(L, 1)));
	return 1;
}

int w_remove(lua_State *L)
{
	luax_pushboolean(L, instance()->remove(luaL_checkstring(L, 1)));
	return 1;
}

// Returns the contents and their length in bytes. The quick path lets the module show its bytes to
// a callback, which copies them straight into a Lua string; if the module declines by returning
// false, the file is read into a FileData first.
int w_read(lua_State *L)
{
	const char *filename = luaL_checkstring(L, 1);
	int64_t size = luax_optint64(L, 2, File::ALL);

	size_t length = 0;
	bool inPlace = false;
	if (luax_catchio(L, [&]() {
		inPlace = instance()->readInPlace(filename, size, [&](const char *bytes, size_t len) {
			// The string is pushed inside the callback, and its length is kept aside because the
			// number must be pushed after it as the second result.
			lua_pushlstring(L, bytes, len);
			length = len;
		});
	}))
		return 2;
	if (inPlace)
	{
		lua_pushnumber(L, (lua_Number) length);
		return 2;
	}

	FileData *data = nullptr;
	if (luax_catchio(L, [&]() { data = instance()->read(filename, size); }))
		return 2;
	if (data == nullptr)
		return luax_ioError(L, "File could not be read.");

	// Holds the FileData until its bytes have been copied into the Lua string, then releases it.
	StrongRef<FileData> ref(data, StrongRef<FileData>::ACQUIRE);
	lua_pushlstring(L, (const char *) data->getData(), data->getSize());
	lua_pushnumber(L, (lua_Number) data->getSize());
	return 2;
}

// write and append: a string or any Data, and at most as many bytes as it holds.
int writeOrAppend(lua_State *L, File::Mode mode)
{
	const char *filename = luaL_checkstring(L, 1);

	const char *input = nullptr;
	size_t len = 0;
	if (lua_isstring(L, 2))
		input = lua_tolstring(L, 2, &len);
	else if (luax_istype(L, 2, DATA_ID))
	{
		Data *data = luax_checktype<Data>(L, 2, DATA_ID);
		input = (const char *) data->getData();
		len = data->getSize();
	}
	else
		return luaL_argerror(L, 2, "string or Data expected");

	// The size defaults to the full length and is capped by it, so the module is not asked to read
	// past the input. With 10 bytes of data, a size of 25 becomes 10 and a size of 4 stays 4.
	int64_t size = luax_optint64(L, 3, (int64_t) len);
	if (size > (int64_t) len)
		size = (int64_t) len;

	if (luax_catchio(L, [&]() {
		if (mode == File::MODE_APPEND)
			instance()->append(filename, input, size);
		else
			instance()->write(filename, input, size);
	}))
		return 2;

	// Reached when nothing was thrown; on failure the script has already been given nil and the
	// message.
	luax_pushboolean(L, true);
	return 1;
}

int w_write(lua_State *L)
{
	return writeOrAppend(L, File::MODE_WRITE);
}

int w_append(lua_State *L)
{
	return writeOrAppend(L, File::MODE_APPEND);
}

int w_getDirectoryItems(lua_State *L)
{
	const char *dir = luaL_checkstring(L, 1);
	std::vector<std::string> items;
	instance()->getDirectoryItems(dir, items);

	// The array part is sized up front, so filling it needs no regrowth. An empty list gives an
	// empty table, not nil.
	lua_createtable(L, (int) items.size(), 0);
	for (int i = 0; i < (int) items.size(); i++)
	{
		luax_pushstring(L, items[i]);
		// Lua arrays start at 1, so items[0] lands at index 1. The table sits at -2 because the
		// string is on top, and lua_rawseti pops that string.
		lua_rawseti(L, -2, i + 1);
	}
	return 1;
}

const int64_t LINES_BUFFER_SIZE = 64 * 1024;

int w_lines(lua_State *L)
{
	// Stricter than lua_isstring: a number is refused here and not converted to a name.
	if (lua_type(L, 1) != LUA_TSTRING)
		return luaL_argerror(L, 1, "expected filename.");

	const char *filename = lua_tostring(L, 1);
	File *t = nullptr;
	luax_catchexcept(L, [&]() { t = instance()->newFile(filename); });
	StrongRef<File> file(t, StrongRef<File>::ACQUIRE);

	bool ok = false;
	// An open that throws and one that returns false both raise an error, since a for loop would
	// otherwise try to call nil as its iterator.
	luax_catchexcept(L, [&]() { ok = file->open(File::MODE_READ); });
	if (!ok)
		return luaL_error(L, "Could not open file.");

	// The iterator reads ahead and seeks back for every line. Unbuffered,
	// each seek back in a compressed archive entry inflates it again from
	// the start, which makes reading a packed game's file by lines take
	// quadratic time; within a buffer the seeks cost nothing. This file is
	// the iterator's own, so its buffer is ours to choose.
	file->setBuffer(File::BUFFER_FULL, LINES_BUFFER_SIZE);

	luax_pushtype(L, FILESYSTEM_FILE_ID, file.get());
	// These are the upvalues w_File_lines_i expects, in its order. The nil says the iterator owns
	// the file's position, so there is none to restore, and the false says the file was not open
	// before the iteration.
	lua_pushnil(L);
	luax_pushboolean(L, false);
	lua_pushcclosure(L, w_File_lines_i, 3);
	return 1;
}

// Compiles a file and returns the chunk as a function without running it. A failed read gives nil
// and a message, while a chunk that does not compile raises an error. loader also calls this
// directly with the path as argument 1.
int w_load(lua_State *L)
{
	std::string filename = luax_checkstring(L, 1);
	// The leading "@" tells Lua that the chunk name is a file name, so error messages show
	// "main.lua:3:" and not a piece of source.
	std::string chunkname = "@" + filename;

	// LuaJIT runs bytecode unverified, so a damaged compiled chunk can crash
	// the process. The game's own files may ship compiled; what lies in the
	// save area was written at run time (or by someone else) and is loaded
	// as source text only.
	bool textOnly = instance()->isInWritableArea(filename.c_str());
	const char *mode = textOnly ? "t" : "bt";

	int status = 0;
	bool inPlace = false;
	if (luax_catchio(L, [&]() {
		inPlace = instance()->readInPlace(filename.c_str(), File::ALL, [&](const char *bytes, size_t len) {
			// Compiling inside the callback uses the bytes where they lie, without a copy. The
			// status is stored for the switch below, which serves both ways of reading.
			status = luaL_loadbufferx(L, bytes, len, chunkname.c_str(), mode);
		});
	}))
		return 2;

	if (!inPlace)
	{
		FileData *data = nullptr;
		if (luax_catchio(L, [&]() { data = instance()->read(filename.c_str()); }))
			return 2;
		StrongRef<FileData> ref(data, StrongRef<FileData>::ACQUIRE);
		// The same chunk name and mode as above, so the way the file was read changes neither
		// error messages nor whether bytecode is accepted.
		status = luaL_loadbufferx(L, (const char *) data->getData(), data->getSize(), chunkname.c_str(), mode);
	}

	switch (status)
	{
	case 0:
		// On success the compiled function is already on top of the stack.
		return 1;
	case LUA_ERRMEM:
		return luaL_error(L, "Memory allocation error: %s\n", lua_tostring(L, -1));
	default:
		// LuaJIT's words for bytecode where text was asked for, and for
		// bytecode behind a "#" first line (which it never loads).
		if (textOnly && (strstr(lua_tostring(L, -1), "wrong mode") != nullptr || strstr(lua_tostring(L, -1), "malformed bytecode") != nullptr))
			return luaL_error(L, "Compiled Lua code is not loaded from the save directory: %s", filename.c_str());
		return luaL_error(L, "Syntax error: %s\n", lua_tostring(L, -1));
	}
}

int w_getLastModified(lua_State *L)
{
	const char *filename = luaL_checkstring(L, 1);
	int64_t time = 0;
	if (luax_catchio(L, [&]() { time = instance()->getLastModified(filename); }))
		return 2;
	lua_pushnumber(L, (lua_Number) time);
	return 1;
}

int w_getSize(lua_State *L)
{
	const char *filename = luaL_checkstring(L, 1);
	// -1 marks an unknown size, so a result left at or set to -1 is reported as a failure while 0
	// is a valid size for an empty file.
	int64_t size = -1;
	if (luax_catchio(L, [&]() { size = instance()->getSize(filename); }))
		return 2;
	if (size == -1)
		return luax_ioError(L, "Could not determine file size.");
	// Lua numbers here are doubles, which hold integers exactly up to 2^53 - 1, the limit tested.
	// A larger size could be rounded silently, so it is refused.
	if (size > 9007199254740991LL)
		return luax_ioError(L, "Size too large to fit into a Lua number!");
	lua_pushnumber(L, (lua_Number) size);
	return 1;
}

int w_setSymlinksEnabled(lua_State *L)
{
	instance()->setSymlinksEnabled(luax_toboolean(L, 1));
	return 0;
}

int w_areSymlinksEnabled(lua_State *L)
{
	luax_pushboolean(L, instance()->areSymlinksEnabled());
	return 1;
}

int w_getRequirePath(lua_State *L)
{
	std::string path;
	// Puts the separator between elements but not before the first: "?.lua" and "?/init.lua"
	// become "?.lua;?/init.lua".
	bool first = true;
	for (const std::string &element : instance()->getRequirePath())
	{
		if (!first)
			path += ';';
		path += element;
		first = false;
	}
	luax_pushstring(L, path);
	return 1;
}

int w_setRequirePath(lua_State *L)
{
	std::string element = luax_checkstring(L, 1);
	// This is a reference to the module's own list, so clearing and refilling it takes effect at
	// the next require, when loader walks it.
	std::vector<std::string> &requirePath = instance()->getRequirePath();
	requirePath.clear();

	// Every ';' separates, so empty pieces are kept.
	size_t start = 0;
	while (true)
	{
		// For "a;;b" the pieces are "a", "" and "b": end is 1, then 2, then npos, which takes the
		// rest and stops. An empty argument gives one empty piece.
		size_t end = element.find(';', start);
		requirePath.push_back(element.substr(start, end == std::string::npos ? std::string::npos : end - start));
		if (end == std::string::npos)
			break;
		start = end + 1;
	}
	return 0;
}

std::string replaceAll(std::string s, char from, char to)
{
	std::replace(s.begin(), s.end(), from, to);
	return s;
}

// Searcher for Lua modules in the game's tree.
int loader(lua_State *L)
{
	// Dots become directory separators, so "game.player" is looked up as "game/player".
	std::string modulename = replaceAll(luax_checkstring(L, 1), '.', '/');

	// The element is copied on purpose: the "?" is replaced in the copy, so the stored template
	// stays usable for the next module.
	for (std::string element : instance()->getRequirePath())
	{
		size_t pos = element.find('?');
		// Just the first "?" is filled in: "?/init.lua" with "game/player" gives
		// "game/player/init.lua". An element without one is tried as it stands.
		if (pos != std::string::npos)
			element.replace(pos, 1, modulename);

		if (instance()->isFile(element.c_str()))
		{
			// w_load reads its path from argument 1, so the module name is cleared away and the
			// path found is pushed in its place.
			lua_settop(L, 0);
			luax_pushstring(L, element);
			return w_load(L);
		}
	}

	// A string result tells require that this searcher found nothing; require goes on to the next
	// one and adds the text to its final error message.
	std::string msg = "\n\tno '" + modulename + "' in ZODE game directories.";
	luax_pushstring(L, msg);
	return 1;
}

// Searcher for native libraries a fused game ships beside itself.
int extloader(lua_State *L)
{
	std::string name = luax_checkstring(L, -1);
	// For "socket.core" the file is "socket/core.so" and the symbol suffix is "socket_core", as
	// dots cannot appear in a C function name.
	std::string filename = replaceAll(name, '.', '/') + ".so";
	std::string symbol = replaceAll(name, '.', '_');

	Filesystem *fs = instance();
	void *handle = nullptr;

	// Only libraries outside the game source and outside the writable save
	// area are loaded: the save directory holds whatever the game wrote or
	// downloaded, and code from there would run unchecked.
	if (fs->isFused())
	{
		std::string realDir;
		// A library that cannot be found is an ordinary outcome for a searcher. The exception is
		// swallowed, realDir stays empty, and the "no file" message below is returned.
		try
		{
			realDir = fs->getRealDirectory(filename.c_str());
		}
		catch (const std::exception &)
		{
		}

		std::string source = fs->getSource();
		std::string appdata = fs->getAppdataDirectory();
		bool inSource = !realDir.empty() && realDir.find(source) != std::string::npos;
		bool inAppdata = !appdata.empty() && realDir.compare(0, appdata.size(), appdata) == 0;
		// dlopen needs a path on the real file system, so the directory found is joined with the
		// relative name. RTLD_LAZY puts off resolving functions until they are first called.
		if (!realDir.empty() && !inSource && !inAppdata)
			handle = dlopen((realDir + "/" + filename).c_str(), RTLD_LAZY);
	}

	if (handle == nullptr)
	{
		std::string msg = "\n\tno file '" + filename + "' in ZODE paths.";
		luax_pushstring(L, msg);
		return 1;
	}

	// The vozeopen_ entry point takes precedence, so a library can offer one for this program
	// beside the usual luaopen_ one.
	void *func = dlsym(handle, ("vozeopen_" + symbol).c_str());
	if (func == nullptr)
		func = dlsym(handle, ("luaopen_" + symbol).c_str());

	if (func == nullptr)
	{
		// No function from the library is in use on this path, so it can be unloaded.
		dlclose(handle);
		std::string msg = "\n\tC library '" + filename + "' is incompatible.";
		luax_pushstring(L, msg);
		return 1;
	}

	// The handle stays open, because the returned function is code inside the library and closing
	// it would leave Lua with a dangling pointer.
	lua_pushcfunction(L, (lua_CFunction) func);
	return 1;
}

// Maps script names to the functions above, ending with a null row. loader and extloader are
// absent because they are installed as searchers.
const luaL_Reg functions[] = {
	{ "init", w_init },
	{ "setFused", w_setFused },
	{ "isFused", w_isFused },
	{ "_setAndroidSaveExternal", w__setAndroidSaveExternal },
	{ "setIdentity", w_setIdentity },
	{ "getIdentity", w_getIdentity },
	{ "setSource", w_setSource },
	{ "getSource", w_getSource },
	{ "mount", w_mount },
	{ "unmount", w_unmount },
	{ "newFile", w_newFile },
	{ "newFileData", w_newFileData },
	{ "getWorkingDirectory", w_getWorkingDirectory },
	{ "getUserDirectory", w_getUserDirectory },
	{ "getAppdataDirectory", w_getAppdataDirectory },
	{ "getSaveDirectory", w_getSaveDirectory },
	{ "getSourceBaseDirectory", w_getSourceBaseDirectory },
	{ "getExecutablePath", w_getExecutablePath },
	{ "getRealDirectory", w_getRealDirectory },
	{ "exists", w_exists },
	{ "isDirectory", w_isDirectory },
	{ "isFile", w_isFile },
	{ "isSymlink", w_isSymlink },
	{ "createDirectory", w_createDirectory },
	{ "remove", w_remove },
	{ "read", w_read },
	{ "write", w_write },
	{ "append", w_append },
	{ "getDirectoryItems", w_getDirectoryItems },
	{ "lines", w_lines },
	{ "load", w_load },
	{ "getLastModified", w_getLastModified },
	{ "getSize", w_getSize },
	{ "setSymlinksEnabled", w_setSymlinksEnabled },
	{ "areSymlinksEnabled", w_areSymlinksEnabled },
	{ "getRequirePath", w_getRequirePath },
	{ "setRequirePath", w_setRequirePath },
	{ nullptr, nullptr }
};

// Openers for the object types scripts receive from this module, ended by a null pointer.
const lua_CFunction types[] = {
	luaopen_file,
	luaopen_droppedfile,
	luaopen_filedata,
	nullptr
};

} // anonymous namespace

} // filesystem
} // voze

extern "C" int luaopen_voze_filesystem(lua_State *L)
{
	using namespace voze;
	using namespace voze::filesystem;

	// The concrete physfs class is named just here; the functions above work through the
	// Filesystem interface.
	Filesystem *instance = luax_instancemodule<Filesystem>(L, Module::M_FILESYSTEM, [] { return new physfs::Filesystem(); });

	// Game modules are found in the game's tree before anywhere else.
	luax_register_searcher(L, loader, 2);
	// Placed right behind loader, so a Lua module in the game's tree wins over a native library of
	// the same name.
	luax_register_searcher(L, extloader, 3);

	return luax_register_module(L, { instance, "filesystem", MODULE_FILESYSTEM_ID, functions, types });
}
