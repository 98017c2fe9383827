/*
 * Tests Variant, which carries Lua values from one state to another. An expression is evaluated in
 * the fixture's state and captured; round-trip tests push the capture into a second state and
 * compare it there, so nothing can be shared through Lua itself. A value that cannot be carried
 * becomes UNKNOWN instead of raising an error. Longer strings, tables and engine objects are held
 * by reference count.
 */
#include "testobjects.h"
#include "common/Variant.h"

#include <gtest/gtest.h>

using namespace voze;
using vozetest::Counted;

namespace
{

class VariantTest : public testing::Test
{
protected:
	void SetUp() override { L = vozetest::newTestState(); }
	void TearDown() override { lua_close(L); }

	Variant fromCode(const char *expr)
	{
		std::string code = std::string("return ") + expr;
		EXPECT_EQ(luaL_dostring(L, code.c_str()), 0) << lua_tostring(L, -1);
		Variant v = Variant::fromLua(L, -1);
		// The Lua value is dropped here, so the variant has to stand without it.
		lua_pop(L, 1);
		return v;
	}

	// Pushes v into a second state and compares it there with the expression.
	bool roundTrips(const char *expr, const char *compare)
	{
		Variant v = fromCode(expr);
		lua_State *other = vozetest::newTestState();
		v.toLua(other);
		lua_setglobal(other, "v");
		std::string code = std::string("return ") + compare;
		bool ok = luaL_dostring(other, code.c_str()) == 0 && lua_toboolean(other, -1);
		// A string on top is an error message and is reported. A comparison that is merely false
		// is left to the caller's expectation.
		if (!ok && lua_isstring(other, -1))
			ADD_FAILURE() << lua_tostring(other, -1);
		lua_close(other);
		return ok;
	}

	lua_State *L;
};

} // namespace

TEST_F(VariantTest, KindsOfPlainValues)
{
	struct Row
	{
		const char *expr;
		Variant::Type type;
	};
	// Strings switch from inline to shared storage between 15 and 16 bytes. One value that cannot
	// be carried makes the whole table UNKNOWN, however deep it sits.
	const Row rows[] = {
		{ "nil", Variant::NIL },
		{ "true", Variant::BOOLEAN },
		{ "1.5", Variant::NUMBER },
		{ "string.rep('a', 15)", Variant::SMALLSTRING },
		{ "string.rep('a', 16)", Variant::STRING },
		{ "''", Variant::SMALLSTRING },
		{ "{1, 2}", Variant::TABLE },
		{ "print", Variant::UNKNOWN },
		{ "coroutine.create(print)", Variant::UNKNOWN },
		{ "{print}", Variant::UNKNOWN },
		{ "{a = {b = {c = print}}}", Variant::UNKNOWN },
		{ "require('ffi').new('int[1]')", Variant::UNKNOWN },
		{ "io.stdout", Variant::FUSERDATA },
	};
	for (const Row &r : rows)
		EXPECT_EQ(fromCode(r.expr).getType(), r.type) << r.expr;
}

TEST_F(VariantTest, StringsKeepEveryByte)
{
	// The doubled backslash leaves the escape to Lua, which makes the zero byte. The lengths, 15
	// and 16, cover both kinds of string storage.
	EXPECT_TRUE(roundTrips("'abc\\0def\\0ghijklm'", "v == 'abc\\0def\\0ghijklm' and #v == 15"));
	EXPECT_TRUE(roundTrips("'abc\\0def\\0ghijklmn'", "v == 'abc\\0def\\0ghijklmn' and #v == 16"));
	EXPECT_TRUE(roundTrips("string.rep('\\255', 100000)", "v == string.rep('\\255', 100000)"));
}

TEST_F(VariantTest, CopiesShareStringsAndTables)
{
	Variant s = fromCode("string.rep('x', 40)");
	ASSERT_EQ(s.getType(), Variant::STRING);
	// A bare pointer without a reference of its own, valid as long as s lives.
	Variant::SharedString *shared = s.getData().string;
	{
		Variant copy = s;
		EXPECT_EQ(copy.getData().string, shared);
		EXPECT_EQ(shared->getReferenceCount(), 2);
	}
	EXPECT_EQ(shared->getReferenceCount(), 1);

	Variant t = fromCode("{1, 2, 3}");
	Variant t2;
	// Assigns to an existing variant, so this covers operator= and not the copy constructor.
	t2 = t;
	EXPECT_EQ(t.getData().table->getReferenceCount(), 2);
}

TEST_F(VariantTest, TablesRoundTrip)
{
	EXPECT_TRUE(roundTrips("{1, 'two', x = {y = {z = true}}, [false] = 3}",
	                       "v[1] == 1 and v[2] == 'two' and v.x.y.z == true and v[false] == 3"));
	EXPECT_TRUE(roundTrips("{}", "type(v) == 'table' and next(v) == nil"));
	// A table reached twice (not a cycle) is carried twice.
	EXPECT_TRUE(roundTrips("(function() local s = {1} return {s, s} end)()", "v[1][1] == 1 and v[2][1] == 1"));
}

TEST_F(VariantTest, TablesAreNotCarriedWhenNotAllowed)
{
	luaL_dostring(L, "return {1}");
	EXPECT_EQ(Variant::fromLua(L, -1, false).getType(), Variant::UNKNOWN);
	lua_pop(L, 1);
}

TEST_F(VariantTest, CyclesAndDeepNestingAreRefused)
{
	EXPECT_EQ(fromCode("(function() local t = {} t.self = t return t end)()").getType(), Variant::UNKNOWN);
	EXPECT_EQ(fromCode("(function() local a, b = {}, {} a.b = b b.a = a return a end)()").getType(),
	          Variant::UNKNOWN);
	// Here the cycle runs through a key, so keys have to be followed as well as values.
	EXPECT_EQ(fromCode("(function() local t = {} t[t] = 1 return t end)()").getType(), Variant::UNKNOWN);
	// Nesting well past the bound must not exhaust the C stack.
	EXPECT_EQ(fromCode("(function() local t = {} for i = 1, 200000 do t = {t} end return t end)()").getType(),
	          Variant::UNKNOWN);
	char expr[128];
	// The innermost table is level 1 and each pass adds one, so counting from 2 gives exactly
	// MAX_TABLE_DEPTH levels, which is still accepted.
	snprintf(expr, sizeof(expr), "(function() local t = {} for i = 2, %d do t = {t} end return t end)()",
	         Variant::MAX_TABLE_DEPTH);
	EXPECT_EQ(fromCode(expr).getType(), Variant::TABLE);
}

TEST_F(VariantTest, EngineObjectsAreRetainedForeignOnesAreNot)
{
	Counted *c = new Counted();
	luax_pushtype(L, GRAPHICS_FONT_ID, c);
	Variant v = Variant::fromLua(L, -1);
	lua_pop(L, 1);
	EXPECT_EQ(v.getType(), Variant::FUSERDATA);
	EXPECT_EQ(v.getUserdataType(), GRAPHICS_FONT_ID);
	EXPECT_EQ(c->getReferenceCount(), 3); // creator, proxy, variant

	lua_State *other = vozetest::newTestState();
	v.toLua(other);
	Proxy *p = luax_toproxy(other, -1);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ(p->object, c);
	lua_close(other);
	// The object lives on through v and the proxy in L. v goes when the test body ends, the proxy
	// when TearDown closes the state.
	c->release();

	Variant f = fromCode("io.stdout");
	EXPECT_EQ(f.getUserdataType(), INVALID_ID);
	lua_State *third = vozetest::newTestState();
	f.toLua(third);
	// A foreign userdata crosses as its bare address, without a metatable, so the second state
	// cannot finalize the file that the first one owns.
	EXPECT_EQ(lua_type(third, -1), LUA_TLIGHTUSERDATA);
	lua_close(third);
}
