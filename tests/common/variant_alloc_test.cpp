// Counts heap allocations made through operator new.
#include "common/Variant.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// Counts for the whole test binary, the test framework included, so the tests compare differences
// and not totals.
static std::atomic<long> allocations(0);

void *operator new(size_t size)
{
	allocations++;
	// malloc(0) may return null, which would be mistaken for running out of memory.
	void *p = malloc(size ? size : 1);
	if (!p)
		throw std::bad_alloc();
	return p;
}

void operator delete(void *p) noexcept
{
	// Must match the malloc in operator new.
	free(p);
}

void operator delete(void *p, size_t) noexcept
{
	free(p);
}

using voze::Variant;

TEST(VariantAllocation, SmallStringsStayInline)
{
	// Exactly 15 bytes without the terminator, the longest string kept inline.
	const char text[] = "fifteen bytes!!";
	long before = allocations.load();
	for (int i = 0; i < 1000; i++)
	{
		Variant v(text, 15);
		Variant copy = v;
		Variant moved = std::move(copy);
		ASSERT_EQ(moved.getType(), Variant::SMALLSTRING);
	}
	EXPECT_EQ(allocations.load() - before, 0);

	before = allocations.load();
	// One byte over the inline limit, so this string moves to a shared heap block.
	Variant big("sixteen bytes!!!", 16);
	EXPECT_EQ(big.getType(), Variant::STRING);
	EXPECT_GT(allocations.load() - before, 0);
	// Copying a shared string allocates nothing either.
	before = allocations.load();
	for (int i = 0; i < 1000; i++)
	{
		Variant copy = big;
		(void) copy;
	}
	EXPECT_EQ(allocations.load() - before, 0);
}

TEST(VariantAllocation, SmallStringsFromLuaStayInline)
{
	lua_State *L = luaL_newstate();
	lua_pushstring(L, "short string");
	// Read after the state is set up, so only the conversions are measured.
	long before = allocations.load();
	for (int i = 0; i < 1000; i++)
	{
		Variant v = Variant::fromLua(L, -1);
		ASSERT_EQ(v.getType(), Variant::SMALLSTRING);
	}
	EXPECT_EQ(allocations.load() - before, 0);
	lua_close(L);
}
