// Pieces of the filesystem that other modules use directly from C++.
#include "modules/filesystem/b64.h"
#include "modules/filesystem/DroppedFile.h"
#include "modules/filesystem/FileData.h"
#include "modules/filesystem/physfs/Filesystem.h"
#include "modules/filesystem/wrap_Filesystem.h"
#include "voze/voze.h"
#include "common/Exception.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

using namespace voze;
using namespace voze::filesystem;

// The size is asked for first and the buffer has exactly that length, so both functions must agree
// on it. Three symbols such as "TWE" carry 18 bits and give two whole bytes; a lone "T" carries 6
// and gives none.
TEST(Base64, DecodesAndSkipsOutsideCharacters)
{
	struct Case
	{
		// Strings rather than char pointers, so the case with an embedded NUL keeps its full
		// length of 5.
		std::string in, out;
	} cases[] = {
		{ "", "" },
		{ "TWFu", "Man" },
		{ "TWE=", "Ma" },
		{ "TQ==", "M" },
		{ "TWE", "Ma" },
		{ "T", "" },
		{ "TW\r\nFu\n", "Man" },
		{ "=T=W=F=u=", "Man" },
		{ "////", "\xff\xff\xff" },
		{ std::string("TW\0Fu", 5), "Man" },
	};
	for (const Case &c : cases)
	{
		size_t size = b64_decoded_size(c.in.data(), c.in.size());
		EXPECT_EQ(size, c.out.size()) << c.in;
		std::string out(size, '\0');
		EXPECT_EQ(b64_decode(c.in.data(), c.in.size(), &out[0]), size) << c.in;
		EXPECT_EQ(out, c.out) << c.in;
	}
}

// Dots are refused just where "." or ".." is a whole component: "..a" and "b.." pass, while the
// empty component in "a//.." does not hide the ".." after it. A null path is refused too.
TEST(SandboxPath, RefusesDotComponents)
{
	struct Case
	{
		const char *path;
		bool ok;
	} cases[] = {
		{ "a/b.txt", true },
		{ "", true },
		{ "..a/b..", true },
		{ ".hidden", true },
		{ "a/.hidden/b", true },
		{ "..", false },
		{ ".", false },
		{ "a/..", false },
		{ "a/.", false },
		{ "../a", false },
		{ "a/../b", false },
		{ "a//..", false },
		{ nullptr, false },
	};
	for (const Case &c : cases)
		EXPECT_EQ(physfs::isSandboxPath(c.path), c.ok) << (c.path ? c.path : "(null)");
}

TEST(SandboxPath, NormalizeCollapsesSeparators)
{
	// A run of slashes becomes one, and a leading or trailing slash survives.
	EXPECT_EQ(physfs::normalizePath("//a///b/c//"), "/a/b/c/");
	EXPECT_EQ(physfs::normalizePath("a"), "a");
	EXPECT_EQ(physfs::normalizePath(""), "");
}

TEST(FileData, HoldsSizeNameAndExtension)
{
	StrongRef<FileData> empty(new FileData(0, "none"), StrongRef<FileData>::ACQUIRE);
	EXPECT_EQ(empty->getSize(), 0u);
	// Callers get a pointer they can pass on with length 0, without a special case for empty data.
	EXPECT_NE(empty->getData(), nullptr);
	EXPECT_EQ(empty->getExtension(), "");

	// The extension is what follows the dot in the whole name, even across a slash, so a dotted
	// directory counts: "old/map".
	StrongRef<FileData> d(new FileData(5, "levels.old/map"), StrongRef<FileData>::ACQUIRE);
	EXPECT_EQ(d->getSize(), 5u);
	EXPECT_EQ(d->getFilename(), "levels.old/map");
	EXPECT_EQ(d->getExtension(), "old/map");
}

TEST(FileData, HugeSizeIsAnErrorNotACrash)
{
#if defined(__SANITIZE_ADDRESS__)
	GTEST_SKIP() << "the address sanitizer aborts on such requests instead of failing them";
#endif
	// 2^62 fits in the 64-bit size, so nothing overflows, but no allocator can serve it; the
	// failure has to arrive as an Exception.
	EXPECT_THROW(FileData((uint64_t) 1 << 62, "huge"), Exception);
}

namespace
{

// A Lua state with voze.filesystem started on the fixture game; `fs` is the
// module table. Lua chunks run with check().
class LuaFilesystem : public ::testing::Test
{
protected:
	// The order matters: the preload lets require find voze, the require creates the module, and
	// getInstance can find it after that. The chunk leaves `fs` as a global for all later chunks.
	void SetUp() override
	{
		L = luaL_newstate();
		luaL_openlibs(L);
		luax_preload(L, luaopen_voze, "voze");
		check("require('voze') fs = require('voze.filesystem') fs.init('x')");
		fs = Module::getInstance<Filesystem>(Module::M_FILESYSTEM);
		ASSERT_NE(fs, nullptr);
	}
	void TearDown() override { lua_close(L); }

	// Runs code; a Lua error fails the test with its message.
	void check(const std::string &code)
	{
		// Nonzero covers both syntax and runtime errors, with the message on top of the stack. The
		// failure is not fatal, so the test goes on to its cleanup.
		if (luaL_dostring(L, code.c_str()) != 0)
		{
			ADD_FAILURE() << lua_tostring(L, -1);
			lua_pop(L, 1);
		}
	}

	// Runs code and returns the error it raised ("" when none).
	std::string error(const std::string &code)
	{
		if (luaL_dostring(L, code.c_str()) == 0)
			return "";
		// Copied before the pop, because Lua may free the characters once the value has left the
		// stack.
		std::string msg = lua_tostring(L, -1);
		lua_pop(L, 1);
		return msg;
	}

	// mkdtemp fills in the X characters in place, hence the writable array. The caller removes the
	// files and then the directory, as rmdir takes only an empty one.
	std::string tempDir()
	{
		char tmpl[] = "/tmp/voze-fs-test-XXXXXX";
		EXPECT_NE(mkdtemp(tmpl), nullptr);
		return tmpl;
	}

	// Writes with plain stdio, past the module, and in binary mode so that "\r\n" and bytecode
	// reach the disk unchanged.
	void writeReal(const std::string &path, const std::string &bytes)
	{
		FILE *f = fopen(path.c_str(), "wb");
		ASSERT_NE(f, nullptr);
		fwrite(bytes.data(), 1, bytes.size(), f);
		fclose(f);
	}

	lua_State *L = nullptr;
	// The same module that Lua knows as `fs`, for calls that tests make from C++. The fixture does
	// not release it.
	Filesystem *fs = nullptr;
};

} // anonymous namespace

namespace
{

// Calls luax_getfiledata on argument 1 and returns the data's string.
int getFileDataString(lua_State *L)
{
	// A value it cannot use leaves through a Lua error here, before there is any data to release.
	FileData *data = luax_getfiledata(L, 1);
	lua_pushlstring(L, (const char *) data->getData(), data->getSize());
	lua_pushstring(L, data->getFilename().c_str());
	// Released after both pushes: they read from the data, and Lua has its own copies by now.
	data->release();
	return 2;
}

class FileDataHelpers : public LuaFilesystem
{
protected:
	void SetUp() override
	{
		// The base goes first, since check needs the Lua state and the `fs` global.
		LuaFilesystem::SetUp();
		check("fs.setSource('" VOZE_FIXTURES "/game')");
	}

	// Runs getFileDataString on the value the Lua expression gives.
	int call(const char *expr)
	{
		// The function is pushed before the chunk runs, and the chunk leaves its result above it,
		// which is the layout lua_pcall expects. Success leaves two values for the caller to pop,
		// an error one message.
		lua_pushcfunction(L, getFileDataString);
		std::string code = std::string("return ") + expr;
		EXPECT_EQ(luaL_dostring(L, code.c_str()), 0);
		return lua_pcall(L, 1, 2, 0);
	}
};

} // anonymous namespace

TEST_F(FileDataHelpers, AcceptsNameFileAndFileData)
{
	const char *inputs[] = { "'digits.txt'", "fs.newFile('digits.txt')", "fs.newFileData('0123456789', 'digits.txt')" };
	for (const char *in : inputs)
	{
		ASSERT_EQ(call(in), 0) << in << ": " << lua_tostring(L, -1);
		EXPECT_STREQ(lua_tostring(L, -2), "0123456789") << in;
		EXPECT_STREQ(lua_tostring(L, -1), "digits.txt") << in;
		lua_pop(L, 2);
	}
}

TEST_F(FileDataHelpers, RefusesOtherValuesAndRaisesReadErrors)
{
	ASSERT_NE(call("{}"), 0);
	EXPECT_NE(std::string(lua_tostring(L, -1)).find("filename, File, or FileData expected"), std::string::npos);
	lua_pop(L, 1);

	// A string passes the type check, so this error comes from the read itself.
	ASSERT_NE(call("'nope.png'"), 0);
	EXPECT_NE(std::string(lua_tostring(L, -1)).find("Could not open file nope.png. Does not exist."), std::string::npos);
	lua_pop(L, 1);

	// The two checks below run outside any protected call, so luax_cangetfiledata has to answer
	// without raising.
	lua_pushnumber(L, 1);
	EXPECT_TRUE(luax_cangetfiledata(L, -1)); // numbers convert to names in Lua
	lua_pop(L, 1);
	lua_pushboolean(L, 1);
	EXPECT_FALSE(luax_cangetfiledata(L, -1));
	lua_pop(L, 1);
}


TEST_F(LuaFilesystem, DroppedFileReadsAndWritesTheRealFile)
{
	std::string dir = tempDir();
	std::string path = dir + "/drop.txt";
	writeReal(path, "line1\r\nline2\n");

	StrongRef<DroppedFile> file(new DroppedFile(path), StrongRef<DroppedFile>::ACQUIRE);
	luax_pushtype(L, FILESYSTEM_DROPPED_FILE_ID, file.get());
	lua_setglobal(L, "dropped");

	// The file holds 5 + 2 + 5 + 1 = 13 bytes. Reading a closed file opens it for that call and
	// leaves it closed, mode 'c'. A second open returns false. lines() strips "\r\n" as well as
	// "\n", while read() keeps both. seek(7) lands just behind the first "\r\n". Asking to write
	// 100 bytes of 'line3' writes its 5, as the last assert shows. Buffer mode 'none' reports size
	// 0 whatever was passed.
	check("local d = dropped "
		"assert(d:type() == 'DroppedFile' and d:typeOf('File'))"
		"assert(d:getFilename() == '" + path + "' and d:getExtension() == 'txt')"
		"assert(d:getSize() == 13)"
		"assert(d:read() == 'line1\\r\\nline2\\n' and d:getMode() == 'c')"
		"local lines = {} for l in d:lines() do lines[#lines + 1] = l end "
		"assert(#lines == 2 and lines[1] == 'line1' and lines[2] == 'line2')"
		"assert(d:open('r')) assert(d:open('r') == false)"
		"assert(d:read(5) == 'line1' and d:tell() == 5 and not d:isEOF())"
		"assert(d:seek(7) and d:read() == 'line2\\n' and d:isEOF())"
		"assert(d:close())"
		"assert(d:open('a') and d:write('line3', 100) and d:close())"
		"assert(d:setBuffer('full', 64) and select(2, d:getBuffer()) == 64)"
		"assert(d:setBuffer('none', 64) and select(2, d:getBuffer()) == 0)"
		"assert(fs.newFileData(d):getString() == 'line1\\r\\nline2\\nline3')");

	StrongRef<DroppedFile> missing(new DroppedFile(dir + "/missing.txt"), StrongRef<DroppedFile>::ACQUIRE);
	luax_pushtype(L, FILESYSTEM_DROPPED_FILE_ID, missing.get());
	lua_setglobal(L, "missing");
	// A file that is not there gives nil and a message, or plain nil for the size, instead of a
	// raised error.
	check("local ok, err = missing:open('r') "
		"assert(ok == nil and err == 'Could not open file " + dir + "/missing.txt. Does not exist.', err)"
		"assert(missing:getSize() == nil)");

	unlink(path.c_str());
	rmdir(dir.c_str());
}

TEST_F(LuaFilesystem, AndroidSaveSwitchIsStoredAndDefaultsToOff)
{
	// Nothing in Lua reads the switch back; the module keeps it for the host.
	EXPECT_FALSE(fs->isAndroidSaveExternal());
	check("fs._setAndroidSaveExternal(true)");
	EXPECT_TRUE(fs->isAndroidSaveExternal());
	// A missing argument counts as false.
	check("fs._setAndroidSaveExternal()");
	EXPECT_FALSE(fs->isAndroidSaveExternal());
}

TEST_F(LuaFilesystem, OnlyAllowedOutsidePathsMount)
{
	std::string zip = std::string(VOZE_FIXTURES) + "/pack.zip";
	StrongRef<DroppedFile> file(new DroppedFile(zip), StrongRef<DroppedFile>::ACQUIRE);
	luax_pushtype(L, FILESYSTEM_DROPPED_FILE_ID, file.get());
	lua_setglobal(L, "dropped");

	// Being dropped is not enough: the real path must first be allowed by the host.
	check("assert(fs.mount(dropped, 'dz') == false)");
	fs->allowMountingForPath(zip);
	// Allowing a path twice must do no harm.
	fs->allowMountingForPath(zip);
	// The permission belongs to the path and outlasts the unmount, so the last mount succeeds with
	// a plain string in place of the dropped file.
	check("assert(fs.mount(dropped, 'dz') == true)"
		"assert(fs.read('dz/packed/hello.txt') == 'from zip')"
		"assert(fs.unmount(dropped) == true and not fs.exists('dz/packed/hello.txt'))"
		"assert(fs.mount('" + zip + "', 'dz2') == true)");
}

TEST_F(LuaFilesystem, FusedGamesLoadNativeModulesFromOutsideTheSaveArea)
{
	std::string native = VOZE_NATIVE_DIR;
	// The identity gives the game a save directory, which the write further down needs.
	check("fs.setFused(true) fs.setSource('" VOZE_FIXTURES "/game') fs.setIdentity('fsnative')");
	fs->allowMountingForPath(native);
	// Mounted at the root, so that require finds fsnative.so under its bare name.
	check("assert(fs.mount('" + native + "', '/'))");
	check("assert(require('fsnative') == 'native')");
	// fsbad is found and opened but has no luaopen_fsbad, which is a different error from not
	// being found.
	EXPECT_NE(error("require('fsbad')").find("C library 'fsbad.so' is incompatible."), std::string::npos);

	// A library written into the save directory is never loaded: the searcher
	// does not even look at it.
	FILE *f = fopen((native + "/fsnative.so").c_str(), "rb");
	ASSERT_NE(f, nullptr);
	std::string bytes;
	char buf[4096];
	size_t n;
	// Appended by length, since a library contains NUL bytes.
	while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
		bytes.append(buf, n);
	fclose(f);
	lua_pushlstring(L, bytes.data(), bytes.size());
	lua_setglobal(L, "bytes");
	// The second assert proves that the file is visible and comes from the save directory, so the
	// refusal below is not a plain miss.
	check("assert(fs.write('fsnative2.so', bytes)) assert(fs.getRealDirectory('fsnative2.so') == fs.getSaveDirectory())");
	std::string err = error("require('fsnative2')");
	EXPECT_NE(err.find("no file 'fsnative2.so' in ZODE paths."), std::string::npos) << err;
	// The copy exports luaopen_fsnative, not luaopen_fsnative2. Had the searcher opened it, the
	// error would say "incompatible"; its absence shows that the file was passed over.
	EXPECT_EQ(err.find("incompatible"), std::string::npos) << err;
}

TEST_F(LuaFilesystem, UnfusedGamesLoadNoNativeModules)
{
	std::string native = VOZE_NATIVE_DIR;
	check("fs.setSource('" VOZE_FIXTURES "/game')");
	fs->allowMountingForPath(native);
	check("assert(fs.mount('" + native + "', '/'))");
	// The library and mount of the fused test, without setFused: now the file is not found at all.
	EXPECT_NE(error("require('fsnative')").find("no file 'fsnative.so' in ZODE paths."), std::string::npos);
}

TEST(FileDataHelpersWithoutModule, NameTheMissingModule)
{
	lua_State *L = luaL_newstate();
	luaL_openlibs(L);
	lua_pushcfunction(L, getFileDataString);
	lua_pushstring(L, "main.lua");
	ASSERT_NE(lua_pcall(L, 1, 2, 0), 0);
	// Compared whole: the failing caller is a C function, so no chunk name or line number comes
	// before the text.
	EXPECT_STREQ(lua_tostring(L, -1), "The filesystem module is not loaded.");
	lua_close(L);
}

// A game file rewritten from outside while the game reads it (an editor
// saving during development, a worker truncating it): every read returns
// some prefix of what the file held, never a fault. Reading through a memory
// map died with SIGBUS here within a few hundred reads.
TEST_F(LuaFilesystem, ReadingAFileThatShrinksMeanwhileIsNeverAFault)
{
	std::string dir = tempDir();
	std::string path = dir + "/big.bin";
	// 4 MiB, the upper bound in the Lua loop below. With one repeated letter, any byte that was
	// not in the file shows up.
	const size_t size = 4 << 20;
	std::string bytes(size, 'x');
	writeReal(path, bytes);
	check("fs.setSource('" + dir + "') fs.setIdentity('shrink')");

	std::atomic<bool> stop(false);
	// The thread borrows stop, path and bytes by reference, so it must be joined before they go
	// out of scope.
	std::thread writer([&]() {
		int fd = open(path.c_str(), O_WRONLY);
		while (!stop)
		{
			// The length swings between 0 and 4 MiB, so a read may meet any size in between. A
			// failed or short write ends the loop.
			if (ftruncate(fd, 0) != 0 || pwrite(fd, bytes.data(), size, 0) != (ssize_t) size)
				break;
		}
		close(fd);
	});

	check("for i = 1, 400 do "
		"  local s, n = fs.read('big.bin') "
		"  assert(type(s) == 'string' and #s == n and n <= 4 * 1024 * 1024) "
		"  assert(not s:find('[^x]')) "
		"  local d = fs.newFileData('big.bin') "
		"end");
	// Set before the join, which would otherwise wait forever.
	stop = true;
	writer.join();

	unlink(path.c_str());
	rmdir(dir.c_str());
}

// LuaJIT runs bytecode unverified: the game's own compiled chunks load, but
// compiled code found in the save directory is refused with a clear error
// (a damaged one used to crash the process), while source text there loads.
TEST_F(LuaFilesystem, CompiledChunksLoadOnlyFromTheGame)
{
	std::string dir = tempDir();
	check("bc = string.dump(function() return 42 end)");
	lua_getglobal(L, "bc");
	size_t len = 0;
	const char *bc = lua_tolstring(L, -1, &len);
	// Built with the length, because bytecode contains NUL bytes.
	std::string dump(bc, len);
	lua_pop(L, 1);
	writeReal(dir + "/own.lua", dump);
	writeReal(dir + "/main.lua", "return 1");

	check("fs.setSource('" + dir + "') fs.setIdentity('bytecode')");
	check("assert(fs.load('own.lua')() == 42) assert(require('own') == 42)");

	std::string damaged = dump;
	// The first five bytes stay intact so that the chunk is still recognised as compiled. After
	// that, bytes 5, 8, 11 and so on change.
	for (size_t i = 5; i < damaged.size(); i += 3)
		damaged[i] = (char) (damaged[i] ^ 0x5a);
	// The last case puts a "#" line in front, which Lua's loaders skip, so looking at the first
	// byte of the file alone would miss the bytecode.
	struct Case
	{
		const char *name;
		std::string bytes;
	} refused[] = {
		{ "saved", dump },
		{ "damaged", damaged },
		{ "shebang", "#!/usr/bin/lua\n" + dump },
	};
	for (const Case &c : refused)
	{
		lua_pushlstring(L, c.bytes.data(), c.bytes.size());
		lua_setglobal(L, "bytes");
		check(std::string("assert(fs.write('") + c.name + ".lua', bytes))");
		std::string expected = std::string("Compiled Lua code is not loaded from the save directory: ") + c.name + ".lua";
		// The refusal comes when loading, before the chunk could run, and both routes, fs.load and
		// require, must give it.
		std::string loadErr = error(std::string("fs.load('") + c.name + ".lua')");
		EXPECT_NE(loadErr.find(expected), std::string::npos) << c.name << ": " << loadErr;
		std::string requireErr = error(std::string("require('") + c.name + "')");
		EXPECT_NE(requireErr.find(expected), std::string::npos) << c.name << ": " << requireErr;
	}

	check("assert(fs.write('text.lua', 'return 7')) assert(fs.load('text.lua')() == 7) assert(require('text') == 7)");
	// A save file shadowing a game file of the same name is still the save's.
	check("assert(fs.write('own.lua', bc))");
	// These are the bytes that loaded from the game above; now the save directory's copy is found
	// first, so the place decides, not the content.
	EXPECT_NE(error("fs.load('own.lua')").find("not loaded from the save directory"), std::string::npos);

	unlink((dir + "/own.lua").c_str());
	unlink((dir + "/main.lua").c_str());
	rmdir(dir.c_str());
}
