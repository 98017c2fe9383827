/*
 * Tests the layer that shows engine objects to Lua: proxies, type checks, the conversion of C++
 * exceptions, and helpers for arguments, tables, searchers and references. Each fixture test gets
 * a new Lua state. Objects are created in C++ with one reference, the proxy pushed for them adds
 * another, and Lua snippets then probe the result. Snippets go through a helper that returns the
 * error text, or "" on success, so most expectations are plain string comparisons.
 */
#include "testobjects.h"
#include "common/Exception.h"
#include "common/Reference.h"

#include <gtest/gtest.h>

using namespace voze;
using vozetest::Bytes;
using vozetest::Counted;

namespace
{

class Runtime : public testing::Test
{
protected:
	void SetUp() override { L = vozetest::newTestState(); }
	void TearDown() override
	{
		// A test that closes the state itself sets L to null, which prevents a second close here.
		if (L)
			lua_close(L);
	}

	// Runs code; returns "" on success, else the error message. Leaves the
	// chunk's results on the stack.
	std::string run(const char *code, int nresults = 0)
	{
		// Loading and calling each leave one error value on top when they fail, so a single pop
		// restores the stack in both cases.
		if (luaL_loadstring(L, code) != 0 || lua_pcall(L, 0, nresults, 0) != 0)
		{
			std::string err = lua_tostring(L, -1);
			lua_pop(L, 1);
			// Drop the position prefix ([string "..."]:1: ) that errors get.
			size_t at = err.rfind("]:1: ");
			// The marker is five characters long, so [string "f()"]:1: boom becomes boom. An error
			// raised on a later line of a chunk keeps its prefix.
			return at == std::string::npos ? err : err.substr(at + 5);
		}
		return "";
	}

	void setGlobal(const char *name, Type type, Object *o)
	{
		// The proxy takes its own reference. Callers release theirs afterwards, which leaves the
		// global as the owner.
		luax_pushtype(L, type, o);
		lua_setglobal(L, name);
	}

	lua_State *L = nullptr;
};

int checkTexture(lua_State *L)
{
	// The check goes by type id alone, so the template argument can be Object and the tests can
	// push a Counted under any id.
	luax_checktype<Object>(L, 1, GRAPHICS_TEXTURE_ID);
	return 0;
}

int throwsException(lua_State *L)
{
	// The exception is caught inside this call and raised again as a Lua error, so it does not
	// unwind through Lua's own C frames.
	return luax_catchexcept(L, [&]() { throw Exception("Could not read file %s.", "x.png"); });
}

int throwsStd(lua_State *L)
{
	return luax_catchexcept(L, [&]() { throw std::runtime_error("bad things"); });
}

} // namespace

TEST_F(Runtime, SameObjectSameProxyOneReference)
{
	Counted *c = new Counted();
	luax_pushtype(L, GRAPHICS_FONT_ID, c);
	luax_pushtype(L, GRAPHICS_FONT_ID, c);
	EXPECT_TRUE(lua_rawequal(L, -1, -2));
	// One reference for the creator and one for the shared proxy; the second push adds none.
	EXPECT_EQ(c->getReferenceCount(), 2);
	lua_pop(L, 2);
	// The first full collection finalizes the unreachable proxy, the second frees its memory.
	lua_gc(L, LUA_GCCOLLECT, 0);
	lua_gc(L, LUA_GCCOLLECT, 0);
	EXPECT_EQ(c->getReferenceCount(), 1);
	// After the proxy was collected a new one is made and retains again.
	luax_pushtype(L, GRAPHICS_FONT_ID, c);
	EXPECT_EQ(c->getReferenceCount(), 2);
	lua_pop(L, 1);
	// Closing the state finalizes the popped proxy as well. The creator's reference keeps c valid
	// for the count check.
	lua_close(L);
	L = nullptr;
	EXPECT_EQ(c->getReferenceCount(), 1);
	c->release();
}

TEST_F(Runtime, PushingANullObjectPushesNil)
{
	luax_pushtype(L, GRAPHICS_FONT_ID, nullptr);
	EXPECT_TRUE(lua_isnil(L, -1));
}

TEST_F(Runtime, TypeAndTypeOf)
{
	Bytes *b = new Bytes("hi");
	Counted *img = new Counted();
	setGlobal("fd", FILESYSTEM_FILE_DATA_ID, b);
	setGlobal("img", GRAPHICS_IMAGE_ID, img);
	b->release();
	img->release();
	// Seen from Lua, typeOf("Object") is false even though typeFlags lists Object as an ancestor.
	// An unknown name or nil gives false rather than an error.
	EXPECT_EQ(run(R"(
		assert(fd:type() == "FileData")
		assert(fd:typeOf("Data"))
		assert(fd:typeOf("FileData"))
		assert(not fd:typeOf("Object"))
		assert(not fd:typeOf("NoSuchType"))
		assert(not fd:typeOf(nil))
		assert(img:typeOf("Drawable") and img:typeOf("Texture"))
		assert(not img:typeOf("Canvas"))
		assert(fd:getString() == "hi" and fd:getSize() == 2)
		assert(type(fd:getPointer()) == "userdata")
		assert(tostring(fd):match("^FileData: 0x%x+$"), tostring(fd))
	)"), "");
}

TEST_F(Runtime, CheckTypeAcceptsSubtypesAndNamesTheWrongOne)
{
	lua_register(L, "checkTexture", checkTexture);
	Counted *canvas = new Counted();
	Counted *font = new Counted();
	setGlobal("canvas", GRAPHICS_CANVAS_ID, canvas);
	setGlobal("font", GRAPHICS_FONT_ID, font);
	canvas->release();
	font->release();
	// Canvas descends from Texture in the ancestry table and Font does not, though both are pushed
	// as the same C++ class.
	EXPECT_EQ(run("checkTexture(canvas)"), "");
	EXPECT_EQ(run("checkTexture(font)"), "bad argument #1 to 'checkTexture' (Texture expected, got Font)");
	EXPECT_EQ(run("checkTexture(3)"), "bad argument #1 to 'checkTexture' (Texture expected, got number)");
	EXPECT_EQ(run("checkTexture()"), "bad argument #1 to 'checkTexture' (Texture expected, got no value)");
}

TEST_F(Runtime, ForeignUserdataIsNeverTakenForAProxy)
{
	lua_register(L, "checkTexture", checkTexture);
	// An io file and a socket are full userdata with metatables of their own.
	EXPECT_EQ(run("checkTexture(io.stdout)"), "bad argument #1 to 'checkTexture' (Texture expected, got userdata)");
	// The socket is closed before the assert, so a failed check does not leave it open. The last
	// argument of find turns off patterns and matches the text literally.
	EXPECT_EQ(run("local s = require('socket').udp(); local ok, e = pcall(checkTexture, s); s:close(); "
	              "assert(not ok and e:find('Texture expected, got userdata', 1, true), e)"),
	          "");
	// A userdata whose metatable claims an engine type name is still foreign.
	EXPECT_EQ(run("local u = newproxy(true); getmetatable(u).type = function() return 'Canvas' end; "
	              "checkTexture(u)"),
	          "bad argument #1 to 'checkTexture' (Texture expected, got Canvas)");
	// The globals table is not a userdata at all, and the check has to answer false for it too.
	lua_pushvalue(L, LUA_GLOBALSINDEX);
	EXPECT_FALSE(luax_istype(L, -1, GRAPHICS_TEXTURE_ID));
	lua_pop(L, 1);
	EXPECT_EQ(run("u = newproxy(true)", 0), "");
	lua_getglobal(L, "u");
	EXPECT_EQ(luax_toproxy(L, -1), nullptr);
	lua_pop(L, 1);
}

TEST_F(Runtime, EqualityComparesObjects)
{
	Counted *c = new Counted();
	// luax_rawnewtype skips the lookup of an existing proxy, so the same object gets two different
	// userdata. Rawequal tells them apart, while == compares the objects behind them.
	luax_rawnewtype(L, GRAPHICS_FONT_ID, c);
	lua_setglobal(L, "a");
	luax_rawnewtype(L, GRAPHICS_FONT_ID, c);
	lua_setglobal(L, "b");
	Counted *d = new Counted();
	setGlobal("d", GRAPHICS_FONT_ID, d);
	c->release();
	d->release();
	EXPECT_EQ(run("assert(not rawequal(a, b)); assert(a == b); assert(a ~= d)"), "");
}

TEST_F(Runtime, ExceptionsBecomeLuaErrors)
{
	lua_register(L, "throwsException", throwsException);
	lua_register(L, "throwsStd", throwsStd);
	EXPECT_EQ(run("throwsException()"), "Could not read file x.png.");
	EXPECT_EQ(run("throwsStd()"), "bad things");
	// And they can be caught from Lua like any error.
	EXPECT_EQ(run("local ok, e = pcall(throwsException); assert(not ok and e == 'Could not read file x.png.')"), "");
}

TEST_F(Runtime, PushingAnExistingProxyAllocatesNothing)
{
	Counted *c = new Counted();
	luax_pushtype(L, GRAPHICS_FONT_ID, c);
	// The global keeps the proxy alive, so every push in the loop finds it again.
	lua_setglobal(L, "keep");
	// With the collector stopped, freed memory cannot hide what the loop allocates.
	lua_gc(L, LUA_GCSTOP, 0);
	// Lua reports whole kilobytes and the remaining bytes separately: 50 and 200 make 51400 bytes.
	int before = lua_gc(L, LUA_GCCOUNTB, 0) + 1024 * lua_gc(L, LUA_GCCOUNT, 0);
	for (int i = 0; i < 10000; i++)
	{
		luax_pushtype(L, GRAPHICS_FONT_ID, c);
		lua_pop(L, 1);
	}
	int after = lua_gc(L, LUA_GCCOUNTB, 0) + 1024 * lua_gc(L, LUA_GCCOUNT, 0);
	EXPECT_EQ(after, before);
	lua_gc(L, LUA_GCRESTART, 0);
	c->release();
}

TEST_F(Runtime, AssertHelpers)
{
	lua_register(L, "argc13", [](lua_State *L) { return luax_assert_argc(L, 1, 3); });
	lua_register(L, "argc2", [](lua_State *L) { return luax_assert_argc(L, 2); });
	lua_register(L, "fn", [](lua_State *L) { return luax_assert_function(L, 1); });
	lua_register(L, "nilerr", [](lua_State *L) { return luax_assert_nilerror(L, 1); });
	struct Row
	{
		const char *code, *error;
	};
	// For luax_assert_nilerror only nil is a failure: false passes, and a second argument replaces
	// the default message. Without an upper limit the count message says "at least".
	const Row rows[] = {
		{ "argc13()", "Incorrect number of arguments. Got [0], expected [1-3]" },
		{ "argc13(1,2,3,4)", "Incorrect number of arguments. Got [4], expected [1-3]" },
		{ "argc13(1)", "" },
		{ "argc2(1)", "Incorrect number of arguments. Got [1], expected at least [2]" },
		{ "fn(1)", "Argument must be of type \"function\"." },
		{ "fn(print)", "" },
		{ "nilerr(nil, 'why not')", "why not" },
		{ "nilerr(nil)", "assertion failed!" },
		{ "nilerr(false)", "" },
	};
	for (const Row &r : rows)
		EXPECT_EQ(run(r.code), r.error) << r.code;
}

TEST_F(Runtime, FlagsAndOptionalBooleans)
{
	EXPECT_EQ(run("return {a = true, b = false, n = 7, s = '12', x = 'no'}, 1, 'str', nil, false", 5), "");
	// Turns the position of the first result into an absolute index: with five values on the stack
	// it is 5 - 4 = 1. The other four follow at t + 1 to t + 4.
	int t = lua_gettop(L) - 4;
	EXPECT_TRUE(luax_boolflag(L, t, "a", false));
	// A field that is present wins over the default even when it is false.
	EXPECT_FALSE(luax_boolflag(L, t, "b", true));
	EXPECT_TRUE(luax_boolflag(L, t, "missing", true));
	EXPECT_EQ(luax_intflag(L, t, "n", 0), 7);
	// A numeric string is converted, while one that is no number yields the default.
	EXPECT_EQ(luax_intflag(L, t, "s", 0), 12);
	EXPECT_EQ(luax_intflag(L, t, "x", 5), 5);
	EXPECT_TRUE(luax_optboolean(L, t + 1, true));   // number: default
	EXPECT_TRUE(luax_optboolean(L, t + 2, true));   // string: default
	EXPECT_TRUE(luax_optboolean(L, t + 3, true));   // nil: default
	EXPECT_FALSE(luax_optboolean(L, t + 4, true));  // a boolean counts
}

TEST_F(Runtime, TableInsertPositions)
{
	struct Row
	{
		int pos;
		const char *expect;
	};
	// -1 is a case of its own and appends. The formula for the other negative positions would give
	// 3 + 1 - 1 = 3, which is a,b,X,c.
	const Row rows[] = {
		{ -1, "a,b,c,X" },
		{ 1, "X,a,b,c" },
		{ 2, "a,X,b,c" },
		{ -2, "a,X,b,c" }, // counted from the end: len + 1 + pos
		{ 4, "a,b,c,X" },
	};
	for (const Row &r : rows)
	{
		EXPECT_EQ(run("return {'a','b','c'}, 'X'", 2), "");
		luax_table_insert(L, -2, -1, r.pos);
		// The insert leaves the value on the stack, so it is dropped to bring the table to the
		// top.
		lua_pop(L, 1);
		lua_setglobal(L, "tbl");
		EXPECT_EQ(run("return table.concat(tbl, ',')", 1), "");
		EXPECT_STREQ(lua_tostring(L, -1), r.expect) << r.pos;
		lua_pop(L, 1);
	}
}

TEST_F(Runtime, SearcherGoesWhereAsked)
{
	luax_register_searcher(L, [](lua_State *L) -> int {
		// Returning nothing lets require go on to the next searcher. On a match the searcher
		// returns a loader, and require hands out what that loader returns.
		if (strcmp(lua_tostring(L, 1), "virtual.mod") != 0)
			return 0;
		lua_pushcfunction(L, [](lua_State *L) -> int {
			lua_pushstring(L, "from searcher");
			return 1;
		});
		return 1;
	}, 2);
	EXPECT_EQ(run("assert(require('virtual.mod') == 'from searcher')"), "");
	// Lua 5.1 starts with four searchers, so five or more show that the new one was inserted and
	// replaced none.
	EXPECT_EQ(run("assert(package.loaders[1] ~= nil and #package.loaders >= 5)"), "");
}

TEST_F(Runtime, ConvObjReplacesTheArgument)
{
	EXPECT_EQ(run("voze.conv = { twice = function(x) if x == 'bad' then return nil, 'no good' end return x .. x end }"), "");
	lua_pushstring(L, "ab");
	// Calls voze.conv.twice with the value at the index and puts the result in its place, so "ab"
	// becomes "abab".
	luax_convobj(L, -1, "conv", "twice");
	EXPECT_STREQ(lua_tostring(L, -1), "abab");
	lua_pop(L, 1);

	EXPECT_EQ(run("voze.conv.boom = function() error('boom') end"), "");
	lua_pushstring(L, "kept");
	// The protected variant reports a failure by a nonzero result instead of raising it, and
	// leaves no message above the argument.
	EXPECT_NE(luax_pconvobj(L, -1, "conv", "boom"), 0);
	EXPECT_STREQ(lua_tostring(L, -1), "kept"); // unchanged on failure
	lua_pop(L, 1);

	// Wrapped in a function because the nil result is raised as a Lua error, which needs the
	// protected call in run.
	lua_register(L, "conv", [](lua_State *L) -> int {
		luax_convobj(L, 1, "conv", "twice");
		return 1;
	});
	EXPECT_EQ(run("conv('bad')"), "no good");
	EXPECT_EQ(run("voze.nothing = {}"), "");
	lua_register(L, "missing", [](lua_State *L) -> int { return luax_getfunction(L, "nothing", "here"); });
	EXPECT_EQ(run("missing()"), "Could not find voze.nothing.here!");
}

TEST_F(Runtime, ReferencesWorkFromCoroutines)
{
	luax_insistpinnedthread(L);
	Reference *ref = nullptr;
	// A Lua C function cannot capture locals, so the address of ref travels as an upvalue.
	lua_pushlightuserdata(L, &ref);
	lua_pushcclosure(L, [](lua_State *co) -> int {
		Reference **slot = (Reference **) lua_touserdata(co, lua_upvalueindex(1));
		lua_pushstring(co, "kept");
		*slot = new Reference(co);
		return 0;
	}, 1);
	lua_setglobal(L, "keep");
	EXPECT_EQ(run("local co = coroutine.create(function() keep() end); assert(coroutine.resume(co))"), "");
	ASSERT_NE(ref, nullptr);
	// The finished coroutine is unreachable by now and may be collected. The reference has to work
	// without the thread it was made on.
	lua_gc(L, LUA_GCCOLLECT, 0);
	ref->push(L);
	EXPECT_STREQ(lua_tostring(L, -1), "kept");
	lua_pop(L, 1);
	// Deleted while the state it belongs to is still open.
	delete ref;
}

TEST_F(Runtime, ModuleLookupErrors)
{
	lua_register(L, "getfs", [](lua_State *L) -> int {
		luax_getmodule<Object>(L, MODULE_FILESYSTEM_ID);
		return 0;
	});
	// The error message takes the module's name from here, as nothing else in this test registers
	// it.
	addTypeName(MODULE_FILESYSTEM_ID, "filesystem");
	EXPECT_EQ(run("getfs()"), "Tried to get nonexistant module filesystem.");
	// An entry that exists but is not a proxy gives a different error from a missing one.
	EXPECT_EQ(run("voze._modules = { filesystem = io.stdout }; getfs()"), "Incorrect module filesystem");
}

// A state that never registered a type (a worker that did not load the
// module) still releases objects of that type pushed into it.
TEST(RuntimeState, ObjectOfAnUnloadedModuleIsReleasedWithItsState)
{
	addTypeName(GRAPHICS_QUAD_ID, "Quad");
	int live = 0;
	Counted *c = new Counted(&live);
	// A bare state, without the voze table or the types that newTestState registers.
	lua_State *L = luaL_newstate();
	luaL_openlibs(L);
	luax_pushtype(L, GRAPHICS_QUAD_ID, c);
	lua_setglobal(L, "q");
	c->release();
	EXPECT_EQ(live, 1);
	lua_close(L);
	EXPECT_EQ(live, 0);
}

TEST_F(Runtime, ReleasedProxyRaisesTheOneError)
{
	Counted *c = new Counted();
	setGlobal("q", GRAPHICS_QUAD_ID, c);
	c->release();
	lua_pushcfunction(L, checkTexture);
	lua_setglobal(L, "checkTexture");
	// Running __gc by hand releases the object but leaves the proxy reachable. Quad is no Texture
	// either, yet the release is what gets reported. The finalizer runs again when the state
	// closes and must not release twice.
	EXPECT_EQ(run("getmetatable(q).__gc(q) checkTexture(q)"), "Cannot use object after it has been released.");
}
