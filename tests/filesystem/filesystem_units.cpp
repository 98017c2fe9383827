// Pieces of the filesystem that other modules use directly from C++.
#include "modules/filesystem/b64.h"
#include "modules/filesystem/FileData.h"
#include "modules/filesystem/physfs/Filesystem.h"
#include "modules/filesystem/wrap_Filesystem.h"
#include "voze/voze.h"
#include "common/Exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace voze;
using namespace voze::filesystem;

TEST(Base64, DecodesAndSkipsOutsideCharacters)
{
	struct Case
	{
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
	EXPECT_EQ(physfs::normalizePath("//a///b/c//"), "/a/b/c/");
	EXPECT_EQ(physfs::normalizePath("a"), "a");
	EXPECT_EQ(physfs::normalizePath(""), "");
}

TEST(FileData, HoldsSizeNameAndExtension)
{
	StrongRef<FileData> empty(new FileData(0, "none"), StrongRef<FileData>::ACQUIRE);
	EXPECT_EQ(empty->getSize(), 0u);
	EXPECT_NE(empty->getData(), nullptr);
	EXPECT_EQ(empty->getExtension(), "");

	StrongRef<FileData> d(new FileData(5, "levels.old/map"), StrongRef<FileData>::ACQUIRE);
	EXPECT_EQ(d->getSize(), 5u);
	EXPECT_EQ(d->getFilename(), "levels.old/map");
	EXPECT_EQ(d->getExtension(), "old/map");
}

TEST(FileData, HugeSizeIsAnErrorNotACrash)
{
	EXPECT_THROW(FileData((uint64_t) 1 << 62, "huge"), Exception);
}

namespace
{

// Calls luax_getfiledata on argument 1 and returns the data's string.
int getFileDataString(lua_State *L)
{
	FileData *data = luax_getfiledata(L, 1);
	lua_pushlstring(L, (const char *) data->getData(), data->getSize());
	lua_pushstring(L, data->getFilename().c_str());
	data->release();
	return 2;
}

class FileDataHelpers : public ::testing::Test
{
protected:
	void SetUp() override
	{
		L = luaL_newstate();
		luaL_openlibs(L);
		luax_preload(L, luaopen_voze, "voze");
		ASSERT_EQ(luaL_dostring(L,
			"require('voze') fs = require('voze.filesystem') fs.init('x') "
			"fs.setSource('" VOZE_FIXTURES "/game')"), 0) << lua_tostring(L, -1);
	}
	void TearDown() override { lua_close(L); }

	// Runs getFileDataString on the value the Lua expression gives.
	int call(const char *expr)
	{
		lua_pushcfunction(L, getFileDataString);
		std::string code = std::string("return ") + expr;
		EXPECT_EQ(luaL_dostring(L, code.c_str()), 0);
		return lua_pcall(L, 1, 2, 0);
	}

	lua_State *L = nullptr;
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

	ASSERT_NE(call("'nope.png'"), 0);
	EXPECT_NE(std::string(lua_tostring(L, -1)).find("Could not open file nope.png. Does not exist."), std::string::npos);
	lua_pop(L, 1);

	lua_pushnumber(L, 1);
	EXPECT_TRUE(luax_cangetfiledata(L, -1)); // numbers convert to names in Lua
	lua_pop(L, 1);
	lua_pushboolean(L, 1);
	EXPECT_FALSE(luax_cangetfiledata(L, -1));
	lua_pop(L, 1);
}
